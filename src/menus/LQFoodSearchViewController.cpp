/*
 * Lets the user find a dish by name and reports the choice to a delegate. loadCatalogue() fills
 * m_recipesList with the entries and m_dishList with their names; typing filters the names into
 * m_dishNamesList, which the table shows. Pressing Return or tapping a row both end in finish(),
 * which looks up the catalogue photo, calls the delegate and pops the screen. m_finished makes
 * sure the delegate hears at most one result.
 */
#include "menus/LQFoodSearchViewController.h"

#include "menus/MenuSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "ui/UIScreenBounds.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

LQFoodSearchViewController::LQFoodSearchViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

// Keeps names that contain the text anywhere, in catalogue order and ignoring case: "an" picks
// "Banana" and "Mango" but not "Rice". Repeated names are kept.
QStringList LQFoodSearchViewController::matches(const QStringList &names, const QString &text)
{
    QStringList found;
    for (const auto &name : names) {
        if (name.contains(text, Qt::CaseInsensitive))
            found.append(name);
    }
    return found;
}

// Wants the exact name, case included. The loop runs to the end, so among entries with the same
// name the last one decides. An unknown name gives an empty path, which finish() takes as the sign
// to use the image.
QString LQFoodSearchViewController::photoPathOf(const QString &name) const
{
    QString path;
    for (const auto &entry : m_recipesList) {
        if (entry.dishName == name)
            path = entry.photoPath;
    }
    return path;
}

void LQFoodSearchViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // The request can start before the views exist because its reply writes only to the lists.
    loadCatalogue();
    m_textField = new QLineEdit;
    m_textField->setFixedSize(UIScreenBounds::width() - 70, 32);
    m_textField->setFont(UIScreenBounds::systemFont(15));
    m_textField->setPlaceholderText(QStringLiteral("请输入菜品名称"));
    m_textField->setStyleSheet(QStringLiteral("QLineEdit{color:#333333;background:white;border:1px solid #cccccc;"
                                              "border-radius:5px;padding:0 6px;}"));
    // setText() does not emit textEdited, so the preset name starts no search and the table stays
    // empty until the user types.
    if (!m_dishString.isEmpty())
        m_textField->setText(m_dishString);
    connect(m_textField, &QLineEdit::textEdited, this, &LQFoodSearchViewController::textChanged);
    connect(m_textField, &QLineEdit::returnPressed, this, &LQFoodSearchViewController::doneTapped);
    // The text field takes the place of the back button, so the screen is left through a choice,
    // Return or the cancel item.
    navigationItem()->setLeftBarButtonItem(new platform::BarButtonItem(m_textField));
    navigationItem()->setHidesBackButton(true);
    auto *cancel = new platform::BarButtonItem(QStringLiteral("取消"), [this] { cancelTapped(); });
    cancel->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(cancel);

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setRowHeight(40);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(kIdentifier, [] {
        auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Default, kIdentifier);
        cell->textLabel()->setFont(UIScreenBounds::systemFont(15));
        cell->textLabel()->setTextFormat(Qt::PlainText);
        return cell;
    });
    // Resizes that came before the table existed were skipped, so it gets its geometry here.
    resizeEvent(nullptr);
}

void LQFoodSearchViewController::viewDidAppear(bool animated)
{
    CommonViewController::viewDidAppear(animated);
    // Focus is given once the screen has appeared, so the user can type without tapping the field.
    if (m_textField)
        m_textField->setFocus();
}

void LQFoodSearchViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
}

void LQFoodSearchViewController::loadCatalogue()
{
    m_dishList.clear();
    // The reply may come after the screen is closed; the QPointer is then null and the reply is
    // dropped.
    QPointer<LQFoodSearchViewController> self(this);
    LQHttpDownload::download(QStringLiteral("cycleRecipesRel_findDishesBySchoolId.action"),
                             {{QStringLiteral("schoolId"), MenuSupport::storedSchoolId()}},
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 // On a failure the lists stay empty. A typed name can still be
                                 // finished, only without matches or a catalogue photo.
                                 if (!self || error || LQHttpDownload::statusOf(json) != 1)
                                     return;
                                 self->m_recipesList.clear();
                                 // Both lists are emptied again on arrival, so a second reply
                                 // replaces the first instead of adding to it.
                                 self->m_dishList.clear();
                                 for (const auto &value : json.object().value(QStringLiteral("schoolRecipes")).toArray()) {
                                     if (!value.isObject())
                                         continue;
                                     const auto entry = LQFoodSchoolRecipesModel::recipesWithDict(value.toObject());
                                     self->m_recipesList.append(entry);
                                     // Entries without a name stay out of the filter list, as they
                                     // would be blank rows.
                                     if (!entry.dishName.isEmpty())
                                         self->m_dishList.append(entry.dishName);
                                 }
                             });
}

void LQFoodSearchViewController::textChanged(const QString &text)
{
    if (text.isEmpty())
        return;
    const QStringList found = matches(m_dishList, text);
    // Without a match the table is only hidden; m_dishNamesList keeps the former result until the
    // next match replaces it.
    if (found.isEmpty()) {
        m_tableView->hide();
        return;
    }
    // Must be set before reloadData(), which reads its row count and texts from this list.
    m_dishNamesList = found;
    m_tableView->show();
    m_tableView->reloadData();
}

void LQFoodSearchViewController::finish(const QString &name)
{
    // Return, a row tap and cancel can follow each other while the screen is being popped; only
    // the first one counts.
    if (m_finished)
        return;
    m_finished = true;
    m_photoPath = photoPathOf(name);
    if (m_delegate && m_delegateOwner) {
        // A catalogue photo wins: its path goes out with a null image. Otherwise the path is empty
        // and m_foodImage goes along, so the receiver gets one source or the other.
        if (!m_photoPath.isEmpty())
            m_delegate->foodSearchViewController(this, name, m_photoPath, QImage());
        else
            m_delegate->foodSearchViewController(this, name, QString(), m_foodImage);
    }
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

void LQFoodSearchViewController::doneTapped()
{
    // The text is used as typed and need not be in the catalogue.
    finish(m_textField->text());
}

void LQFoodSearchViewController::cancelTapped()
{
    // Marks the search as done without a result, so a later finish() does not call the delegate.
    m_finished = true;
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
}

int LQFoodSearchViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dishNamesList.size());
}

platform::TableViewCell *LQFoodSearchViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                           const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kIdentifier, indexPath);
    // Cells are reused, so the text is set on each request.
    cell->textLabel()->setText(m_dishNamesList.at(indexPath.row));
    return cell;
}

void LQFoodSearchViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                         const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // value() gives an empty string for a row outside the list, where at() would assert.
    const QString name = m_dishNamesList.value(indexPath.row);
    // Set from code, so textChanged() does not run and the list is not filtered again.
    m_textField->setText(name);
    finish(name);
    m_tableView->hide();
}
