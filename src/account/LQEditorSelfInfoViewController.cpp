/*
 * Edits a user's profile in a table of two sections: the head photo, then nickname, sex and
 * signature. The input widgets belong to the screen and are placed into cells when the table asks
 * for them, so save() reads the widgets and never the cells. The stored record fills the fields on
 * the first appearance. Text fields are sent together by save(), while a photo is uploaded as soon
 * as it is picked. Callbacks test a guarded pointer first, because the screen may be closed before
 * they run.
 */
#include "account/LQEditorSelfInfoViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "account/HeadPhotoPicker.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerWheel.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// The default geometry suits a row 44 high. The taller signature row keeps it, which leaves its
// title level with the first line; the photo row sets its own.
QLabel *rowTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #333333; font-size: 15px;"));
    label->setGeometry(15, 0, 70, 44);
    return label;
}

// A row whose widget follows the row's width on every layout: rows are made
// before the table has its final width.
class EditorCell final : public platform::TableViewCell
{
public:
    EditorCell(const QString &identifier, std::function<void(int width)> place)
        : platform::TableViewCell(Style::Default, identifier)
        , m_place(std::move(place))
    {
    }

protected:
    void layoutSubviews() override
    {
        // The base class lays out first, so the placement made here is the one that stands.
        platform::TableViewCell::layoutSubviews();
        if (m_place)
            m_place(width());
    }

private:
    std::function<void(int)> m_place;
};

} // namespace

LQEditorSelfInfoViewController::LQEditorSelfInfoViewController(QWidget *parent)
    : BaseTableViewController(platform::TableView::Style::Grouped, parent)
    , m_photoRow(new QWidget)
    , m_headImageView(new platform::ImageView(m_photoRow))
    , m_nickTextField(new QLineEdit)
    , m_sexTextFiled(new QLineEdit)
    , m_signTextView(new QTextEdit)
    , m_sexPicker(new platform::PickerWheel(this))
    , m_sexArray{QStringLiteral("男"), QStringLiteral("女")}
{
    setHidesBottomBarWhenPushed(true);
    // The row widgets live as long as the screen, whatever the table does with its cells.
    for (QWidget *widget : {m_photoRow, static_cast<QWidget *>(m_nickTextField), static_cast<QWidget *>(m_sexTextFiled),
                            static_cast<QWidget *>(m_signTextView)}) {
        widget->setParent(this);
        // Without this the widgets would show up in the screen's corner before a cell takes them
        // in, since children appear together with their parent.
        widget->hide();
    }
    m_headImageView->setCornerRadius(26);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    for (QWidget *field : {static_cast<QWidget *>(m_nickTextField), static_cast<QWidget *>(m_sexTextFiled),
                           static_cast<QWidget *>(m_signTextView)}) {
        QFont font = field->font();
        font.setPixelSize(15);
        field->setFont(font);
    }
    m_nickTextField->setFrame(false);
    m_sexTextFiled->setFrame(false);
    // The sex is picked on a one-column wheel in place of the keyboard.
    m_sexTextFiled->setReadOnly(true);
    m_sexPicker->addItems(m_sexArray);
    connect(m_sexPicker, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseSex(m_sexPicker->row(item)); });
    platform::InputView::attach(m_sexTextFiled, m_sexPicker);
    m_signTextView->setFrameShape(QFrame::NoFrame);
    // Pasted text loses its formatting, which matches save(), where only plain text is sent.
    m_signTextView->setAcceptRichText(false);
}

void LQEditorSelfInfoViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("修改资料"));
    setLeftItemWithWithTitle(QStringLiteral("返回"));
    QPointer<LQEditorSelfInfoViewController> self(this);
    m_saveItem = new platform::BarButtonItem(QStringLiteral("修改"), [self] {
        if (self)
            self->save();
    });
    m_saveItem->setFontSize(17);
    m_saveItem->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(m_saveItem);
    tableView()->reloadData();
}

void LQEditorSelfInfoViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    // Filled on the first appearance only: coming back from the photo
    // picker must not throw away what the teacher typed.
    if (!m_filled)
        fillFields();
}

void LQEditorSelfInfoViewController::fillFields()
{
    m_filled = true;
    // Without a stored record an empty model is used and the fields start blank.
    m_model = UserModel::restoreMyself().value_or(UserModel{});
    m_headImageView->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_model.picturePath)),
                                     platform::imageNamed(QStringLiteral("teacherholderImage")));
    m_nickTextField->setText(m_model.nick);
    m_sexTextFiled->setText(m_model.sex);
    // Clearing drops an earlier choice before the stored one is looked up. indexOf gives 0 or 1
    // for the two listed values and -1 for other text, an empty one included.
    m_sexPicker->clearSelection();
    m_sexPicker->selectRow(int(m_sexArray.indexOf(m_model.sex)));
    m_signTextView->setPlainText(m_model.sign);
}

platform::TableViewCell *LQEditorSelfInfoViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                               const platform::IndexPath &indexPath)
{
    // Every position has its own identifier, for example "edit1-2" for the signature. A dequeued
    // cell therefore already holds the right widget and title and can be returned untouched.
    const QString identifier = QStringLiteral("edit%1-%2").arg(indexPath.section).arg(indexPath.row);
    if (auto *cell = tableView->dequeueReusableCell(identifier))
        return cell;
    QWidget *content = nullptr;
    std::function<void(int)> place;
    if (indexPath.section == 0) {
        content = m_photoRow;
        // Keeps the 52 pixel photo near the right edge with 35 left over beside it for the
        // disclosure arrow: in a row 375 wide it starts at 288 and ends at 340. A top of 9 centres
        // it in the height of 70.
        place = [photo = QPointer<QWidget>(m_photoRow)](int w) {
            if (photo)
                photo->setGeometry(w - 15 - 52 - 20, 9, 52, 52);
        };
    } else {
        content = indexPath.row == 0 ? static_cast<QWidget *>(m_nickTextField)
                  : indexPath.row == 1 ? static_cast<QWidget *>(m_sexTextFiled)
                                       : static_cast<QWidget *>(m_signTextView);
        const bool sign = indexPath.row == 2;
        // The field starts right of the title and stops 15 before the edge: at width 375 it runs
        // from 90 to 360. The signature is 76 high from y 6, leaving 6 above and below in its row
        // of 88. The guarded pointer matters because the cell keeps this function and calls it on
        // later layouts.
        place = [field = QPointer<QWidget>(content), sign](int w) {
            if (field)
                field->setGeometry(90, sign ? 6 : 0, w - 105, sign ? 88 - 12 : 44);
        };
    }
    auto *cell = new EditorCell(identifier, place);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    if (indexPath.section == 0) {
        rowTitle(QStringLiteral("头像"), cell)->setGeometry(15, 0, 70, 70);
        m_headImageView->setGeometry(0, 0, 52, 52);
        cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
    } else {
        static const char *const titles[] = {"昵称", "性别", "个性签名"};
        // The clamp keeps the index inside the three titles. A row above 2 would be titled as the
        // signature, in line with the choice of `content` above.
        rowTitle(QString::fromUtf8(titles[std::clamp(indexPath.row, 0, 2)]), cell);
    }
    // setParent hides a widget, and the constructor hid these too, so show() has to come after it.
    // The call to place() gives a first position from the table's width; later layouts repeat it
    // with the row's own width.
    content->setParent(cell);
    place(tableView->width());
    content->show();
    return cell;
}

qreal LQEditorSelfInfoViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    if (indexPath.section == 0)
        return 70;
    return indexPath.row == 2 ? 88 : 44;
}

void LQEditorSelfInfoViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        changePhoto();
        return;
    }
    switch (indexPath.row) {
    case 0: m_nickTextField->setFocus(); break;
    // Focusing the sex field brings up the attached picker instead of a keyboard.
    case 1: m_sexTextFiled->setFocus(); break;
    case 2: m_signTextView->setFocus(); break;
    default: break;
    }
}

void LQEditorSelfInfoViewController::scrollViewWillBeginDragging(platform::ScrollView *)
{
    // Dragging the table ends editing. The focus is taken from whichever widget of the application
    // has it, not just from these fields.
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
}

void LQEditorSelfInfoViewController::chooseSex(int row)
{
    // An index outside the list, such as the -1 that QListWidget::row gives for an unknown item,
    // leaves the field unchanged.
    if (row >= 0 && row < m_sexArray.size())
        m_sexTextFiled->setText(m_sexArray.at(row));
}

void LQEditorSelfInfoViewController::save()
{
    // The disabled item marks a request under way, so a second call is dropped even when it
    // doesn't come from the button.
    if (!m_saveItem->isEnabled())
        return;
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
    m_saveItem->setEnabled(false);
    const QVariantMap form{{QStringLiteral("nick"), m_nickTextField->text()},
                           {QStringLiteral("sex"), m_sexTextFiled->text()},
                           {QStringLiteral("sign"), m_signTextView->toPlainText()}};
    QPointer<LQEditorSelfInfoViewController> self(this);
    LQHttpDownload::download(kSetInfoAction, form, [self](const QByteArray &, const QJsonDocument &json,
                                                          const std::optional<platform::Error> &error) {
        if (!self)
            return;
        // Enabled again before the result is examined, so a failed save can be repeated.
        self->m_saveItem->setEnabled(true);
        if (error || LQHttpDownload::statusOf(json) != 1) {
            self->showMessageWithHUD(kNotSavedText);
            return;
        }
        // The server holds the new values: say so, and bring the stored
        // record up to date behind the toast.
        self->showMessageWithHUD(kSavedText);
        // Only m_model takes the refreshed record; the fields are not refilled, so text typed
        // since the save survives. A failed refresh is ignored because the save itself has already
        // succeeded.
        UserModel::getCurrentUserInfo(
            [self](const UserModel &user) {
                if (self)
                    self->m_model = user;
            },
            [](const platform::Error &) {});
    });
}

void LQEditorSelfInfoViewController::changePhoto()
{
    QPointer<LQEditorSelfInfoViewController> self(this);
    HeadPhotoPicker::askAndPresent(this, [self](const QImage &picture) {
        if (self)
            self->uploadPhoto(picture);
    });
}

void LQEditorSelfInfoViewController::uploadPhoto(const QImage &picture)
{
    QPointer<LQEditorSelfInfoViewController> self(this);
    UserModel::setCurrentUserHeadImage(
        picture,
        [self, picture](const UserModel &) {
            if (!self)
                return;
            // The displayed photo is read back after the upload. A null image is skipped, so the
            // previous picture stays instead of a blank one.
            UserModel::getCurrentUserHeadImage([self](const QImage &image) {
                if (self && !image.isNull())
                    self->m_headImageView->setImage(image);
            });
            // Observers receive the picture that was uploaded, whether or not reading it back
            // works.
            platform::NotificationCenter::defaultCenter().post(
                kHeadImageChangeNotification, {}, {{QStringLiteral("imageKey"), picture}});
        },
        [self](const platform::Error &) {
            if (self)
                self->showMessageWithHUD(kUploadFailedText);
        });
}
