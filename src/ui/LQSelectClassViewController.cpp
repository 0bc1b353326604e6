/*
 * Lets the user tick several classes or choose the row that stands for none, then reports the
 * choice and pops itself. The ticks live in the records of m_classArray and the other choice in
 * m_isChooseOnly. Tapping a class or selecting all clears that flag, while choosing the single row
 * clears the ticks. Confirming looks at the flag first and picks the matching delegate method.
 */
#include "ui/LQSelectClassViewController.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "ui/ClassPickerLook.h"
#include "ui/LQSelectClassCell.h"
#include "ui/UIScreenBounds.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

const QString LQSelectClassViewController::kOnlySelf = QStringLiteral("仅自己可见");
const QString LQSelectClassViewController::kSelectAll = QStringLiteral("全选");
const QString LQSelectClassViewController::kConfirm = QStringLiteral("确定");

LQSelectClassViewController *LQSelectClassViewController::pushOver(platform::ViewController *screen,
                                                                   LQSelectClassViewControllerDelegate *delegate,
                                                                   const QList<ClassModel> &selected)
{
    auto *navigation = screen->navigationController();
    if (!navigation)
        return nullptr;
    auto *picker = new LQSelectClassViewController;
    picker->setDelegate(delegate);
    // Handed over before the push, so that startsTicked() has the earlier choice to compare with
    // when the rows are set up.
    picker->setSelectedClassArray(selected);
    navigation->pushViewController(picker, true);
    return picker;
}

LQSelectClassViewController::LQSelectClassViewController(QWidget *parent)
    : ClassPickerViewController(parent)
{
}

// Keeps the label and button from the shared header so that this class can reach them later, and
// connects the button to selectedAllButtonClicked().
QWidget *LQSelectClassViewController::makeHeader()
{
    const auto header = ClassPickerLook::headerView(true);
    m_headerLabel = header.label;
    m_selectAllButton = header.selectAll;
    connect(m_selectAllButton, &QPushButton::clicked, this, [this] { selectedAllButtonClicked(); });
    return header.view;
}

QWidget *LQSelectClassViewController::makeFooter()
{
    // With no footer m_selectedOnlyButton stays null, which is why the other methods test it
    // before use.
    if (!m_isShowFootView)
        return nullptr;
    const int w = UIScreenBounds::width();
    m_footView = new QWidget;
    m_footView->setAttribute(Qt::WA_StyledBackground, true);
    m_footView->setStyleSheet(QStringLiteral("background: white;"));
    m_footView->resize(w, 44);
    auto *label = new QLabel(kOnlySelf, m_footView);
    label->setFont(UIScreenBounds::systemFont(16));
    label->setGeometry(12, 0, 200, 44);
    m_selectedOnlyButton = new QPushButton(m_footView);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("addGrade_normal"))), QIcon::Normal,
                   QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("addGrade_light"))), QIcon::Normal,
                   QIcon::On);
    m_selectedOnlyButton->setIcon(icon);
    m_selectedOnlyButton->setIconSize(QSize(22, 22));
    m_selectedOnlyButton->setCheckable(true);
    m_selectedOnlyButton->setFlat(true);
    m_selectedOnlyButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_selectedOnlyButton->setGeometry(w - 55, 9, 45, 25);
    // Shows the preset choice; the flag below is set to match, so confirming without a tap reports
    // what is seen.
    m_selectedOnlyButton->setChecked(m_isChoose);
    // Spans the whole row and is created after the check box, so it lies on top and takes the
    // taps. The box underneath only shows the state.
    auto *cover = new QPushButton(m_footView);
    cover->setObjectName(QStringLiteral("onlySelfRow"));
    cover->setFlat(true);
    cover->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    cover->setGeometry(0, 0, w, 44);
    connect(cover, &QPushButton::clicked, this, [this] { selectedOnlyButtonClicked(); });
    // The row that shows chosen is what "确定" reports.
    if (m_isChoose)
        m_isChooseOnly = true;
    return m_footView;
}

// Compares by classId alone, so a record whose other fields have changed since the earlier choice
// still starts ticked.
bool LQSelectClassViewController::startsTicked(const ClassModel &record) const
{
    return std::any_of(m_selectedClassArray.cbegin(), m_selectedClassArray.cend(),
                       [&record](const ClassModel &chosen) { return chosen.classId == record.classId; });
}

void LQSelectClassViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_classArray.size())
        return;
    if (m_selectedOnlyButton)
        m_selectedOnlyButton->setChecked(false);
    m_isChooseOnly = false;
    // A reference, so the toggle lands in the list that enterBtnClicked() reads and not in a copy.
    auto &record = m_classArray[indexPath.row];
    ClassPickerLook::setTicked(record, !ClassPickerLook::isTicked(record));
    // Updates just the tapped row. Without a matching cell the cast gives null and only the record
    // changes.
    if (auto *cell = qobject_cast<LQSelectClassCell *>(tableView->cellForRowAtIndexPath(indexPath)))
        cell->setIsChecked(ClassPickerLook::isTicked(record));
}

// Ticks every class, and does not untick on a second press. The records change before the reload
// so that the redrawn rows can show the new ticks.
void LQSelectClassViewController::selectedAllButtonClicked()
{
    for (auto &record : m_classArray)
        ClassPickerLook::setTicked(record, true);
    m_tableView->reloadData();
    if (m_selectedOnlyButton)
        m_selectedOnlyButton->setChecked(false);
    m_isChooseOnly = false;
}

// Unticks all classes and sets the flag. Pressing again leaves the row chosen; only ticking a
// class or selecting all takes it back.
void LQSelectClassViewController::selectedOnlyButtonClicked()
{
    for (auto &record : m_classArray)
        ClassPickerLook::setTicked(record, false);
    m_tableView->reloadData();
    if (m_selectedOnlyButton)
        m_selectedOnlyButton->setChecked(true);
    m_isChooseOnly = true;
}

void LQSelectClassViewController::enterBtnClicked()
{
    // The delegate may destroy this picker during its call, so the pointer is tested before any
    // member is used again.
    QPointer<LQSelectClassViewController> self(this);
    if (auto *delegate = m_delegate.get()) {
        // The flag decides, not the ticks: with it set, the overload without a list is called even
        // if some records started ticked.
        if (m_isChooseOnly) {
            delegate->selectClassViewController(this);
        } else {
            // Collected in list order, not in tap order: ticking the third class and then the
            // first reports first, third. With nothing ticked the delegate gets an empty list.
            QList<ClassModel> ticked;
            for (const auto &record : std::as_const(m_classArray)) {
                if (ClassPickerLook::isTicked(record))
                    ticked.append(record);
            }
            delegate->selectClassViewController(this, ticked);
        }
    }
    // Pops even when no delegate is set.
    if (self && navigationController())
        navigationController()->popViewController(true);
}
