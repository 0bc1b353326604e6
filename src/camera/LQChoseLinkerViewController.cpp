/*
 * Lists the school's teachers, ticks the present contact and saves a changed choice on the way
 * out. viewDidLoad remembers the contact it was opened with and starts the download; the cells
 * find the matching row as they are built, and a tap moves the tick. goBack compares the ticked
 * teacher with the remembered one and either pops at once or runs saveCurrent, which ends in
 * leave. The name, the phone and m_currentRow describe the same choice and must change together.
 */
#include "camera/LQChoseLinkerViewController.h"

#include "camera/LQMonitorVideoService.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "ui/ScreenLook.h"

#include <QLabel>
#include <QPointer>

namespace {

// The whole list is asked for in one request, from record 0 with a limit of 100; this screen never
// asks for a second page.
const QString kStart = QStringLiteral("0");
const QString kLimit = QStringLiteral("100");

} // namespace

LQChoseLinkerViewController::LQChoseLinkerViewController(QWidget *parent)
    : CommonViewController(parent), m_choseLinkerTableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
}

void LQChoseLinkerViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    m_reSetNum = kRetries;
    // Kept apart from m_linkerName and m_linkerPhoneNum, which follow each tap. goBack needs the
    // original pair to tell whether anything changed.
    m_openedName = m_linkerName;
    m_openedPhone = m_linkerPhoneNum;
    m_choseLinkerTableView->setDataSource(this);
    m_choseLinkerTableView->setDelegate(this);
    m_choseLinkerTableView->setTableFooterView(new QWidget);
    downLoadLinker();
}

void LQChoseLinkerViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_choseLinkerTableView->setGeometry(rect());
    // The table fills the whole screen, and the top inset keeps its first row from starting
    // underneath the bar.
    m_choseLinkerTableView->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
}

void LQChoseLinkerViewController::downLoadLinker()
{
    // The reply may come after the screen is gone; the QPointer is then null and both callbacks
    // return without touching it.
    QPointer<LQChoseLinkerViewController> self(this);
    LQMonitorVideoService::getLinkerListWithSchoolId(
        platform::UserDefaults::standard().string(LQMonitorVideoService::kSchoolIdKey), kStart, kLimit,
        [self](qint64, const QList<LQLinkerModel> &teachers) {
            if (!self)
                return;
            self->m_modelArray = teachers;
            self->m_choseLinkerTableView->reloadData();
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            // A failed download leaves m_modelArray as it was, so the table shows the earlier
            // rows, or none after a first failure.
            self->m_choseLinkerTableView->reloadData();
            self->showMessageWithHUD(error.domain);
        });
}

int LQChoseLinkerViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_modelArray.size());
}

platform::TableViewCell *LQChoseLinkerViewController::cellForRowAtIndexPath(platform::TableView *,
                                                                           const platform::IndexPath &indexPath)
{
    auto *cell = new platform::TableViewCell(platform::TableViewCell::Style::Subtitle, kCellIdentifier);
    // A row outside the list gets a blank cell instead of an out-of-range read.
    if (indexPath.row < 0 || indexPath.row >= m_modelArray.size())
        return cell;
    const auto &teacher = m_modelArray.at(indexPath.row);
    cell->textLabel()->setTextFormat(Qt::PlainText);
    cell->textLabel()->setText(teacher.userName);
    cell->detailTextLabel()->setTextFormat(Qt::PlainText);
    cell->detailTextLabel()->setText(teacher.telephone);
    // This is where the contact passed in by name and phone becomes a row number. Until the cell
    // of that teacher is built, m_currentRow stays at -1. Both values are compared, so a namesake
    // with another phone isn't ticked. After a tap the pair holds the new teacher, so cells built
    // later agree with the moved tick.
    if (teacher.userName == m_linkerName && teacher.telephone == m_linkerPhoneNum)
        m_currentRow = indexPath.row;
    // Scaled to 70 by 70 pixels, twice the 35 of the view's side, and used both while a picture
    // loads and for a teacher without one.
    const QImage placeholder = platform::imageNamed(QStringLiteral("teacherholderImage"))
                                   .scaled(kPictureSide * 2, kPictureSide * 2, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
    cell->imageView()->setFixedSize(kPictureSide, kPictureSide);
    cell->imageView()->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    if (!teacher.userPictrurePath.isEmpty())
        cell->imageView()->setImageWithURL(QUrl(LQMonitorVideoService::pictureUrl(teacher.userPictrurePath)),
                                           placeholder);
    else
        cell->imageView()->setImage(placeholder);
    cell->setAccessoryType(indexPath.row == m_currentRow ? platform::TableViewCell::AccessoryType::Checkmark
                                                         : platform::TableViewCell::AccessoryType::None);
    return cell;
}

qreal LQChoseLinkerViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return kRowHeight;
}

void LQChoseLinkerViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                          const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    // A tap on the ticked row changes nothing: a contact can be replaced here but not unticked.
    if (indexPath.row == m_currentRow || indexPath.row < 0 || indexPath.row >= m_modelArray.size())
        return;
    // Saved before m_currentRow is overwritten, as the old row still has to lose its tick.
    const int previous = m_currentRow;
    m_currentRow = indexPath.row;
    m_linkerName = m_modelArray.at(indexPath.row).userName;
    m_linkerPhoneNum = m_modelArray.at(indexPath.row).telephone;
    // The two cells are changed in place without a reload. The table may have no cell for a row,
    // hence the null checks; such a row gets the right mark when cellForRowAtIndexPath builds it.
    if (auto *cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(platform::TableViewCell::AccessoryType::Checkmark);
    if (previous >= 0) {
        if (auto *cell = tableView->cellForRowAtIndexPath(platform::IndexPath::forRow(previous, 0)))
            cell->setAccessoryType(platform::TableViewCell::AccessoryType::None);
    }
}

void LQChoseLinkerViewController::goBack()
{
    // A save is already on its way and will close the screen itself, so a second tap on back must
    // not start another.
    if (m_saving)
        return;
    // False while no row is ticked, for example before the list arrives or when the contact isn't
    // in it. The range check must come before the at() calls below.
    const bool chosen = m_currentRow >= 0 && m_currentRow < m_modelArray.size();
    // Compared by value with the opening contact, not by taps: opening with A, ticking B and then
    // A again counts as unchanged and saves nothing.
    const bool changed = chosen
        && (m_modelArray.at(m_currentRow).userName != m_openedName
            || m_modelArray.at(m_currentRow).telephone != m_openedPhone);
    // Going back without a new choice leaves the school's contact alone.
    if (!changed) {
        CommonViewController::goBack();
        return;
    }
    m_saving = true;
    m_reSetNum = kRetries;
    saveCurrent();
}

void LQChoseLinkerViewController::saveCurrent()
{
    // Needs a valid m_currentRow, which goBack has checked. The teacher is copied out of the list
    // for this request.
    const auto teacher = m_modelArray.at(m_currentRow);
    QPointer<LQChoseLinkerViewController> self(this);
    LQMonitorVideoService::saveLinkerWithNick(
        teacher.userName, platform::UserDefaults::standard().string(LQMonitorVideoService::kSchoolIdKey),
        teacher.telephone, teacher.userPictrurePath, teacher.userId,
        [self] {
            if (self)
                self->leave(kSaved);
        },
        [self](const platform::Error &error) {
            if (!self)
                return;
            // Each failure lowers the counter and sends the request again at once, without telling
            // the user. From 3 it goes to 2, 1, 0 and -1, so the fifth failure in a row is the one
            // that leaves with the error text.
            if (self->m_reSetNum >= 0) {
                --self->m_reSetNum;
                self->saveCurrent();
                return;
            }
            self->leave(error.domain);
        });
}

// The common end of a save, reached with the success text or with the last error; the screen
// closes in both cases.
void LQChoseLinkerViewController::leave(const QString &message)
{
    m_saving = false;
    // The toast outlives this screen on the screen below it.
    auto *navigation = navigationController();
    ScreenLook::showToast(navigation ? static_cast<QWidget *>(navigation) : static_cast<QWidget *>(this), message);
    // The base version is called on purpose. This class's own goBack would still see a changed
    // contact and, with m_saving now false, would start the save over.
    CommonViewController::goBack();
}
