/*
 * Drives a paged table of class notices. Appearing, pulling and publishing lead to request(),
 * which reads the class and school ids, asks the server for up to ten notices and hands the parsed
 * rows to NoticePagedList before the table reloads. The row methods then read m_noticeList, so
 * list and table must change together. m_generation ties each reply to the load it belongs to, so
 * that late replies are dropped. A row can push its notice again to unread pupils, and a new
 * notice comes back from the composer through SendNotice.
 */
#include "notices/LQGradeNoticeViewController.h"


#include "notices/ClassNoticePublishing.h"
#include "notices/LQNoticeCell.h"
#include "notices/LQSendNoticeViewController.h"
#include "notices/NoticePagedList.h"
#include "notices/NoticeSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/ListPulls.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

constexpr int kRefreshDelayMs = 2000;

} // namespace

LQGradeNoticeViewController::LQGradeNoticeViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("班级通知"));
}

void LQGradeNoticeViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    QPointer<LQGradeNoticeViewController> self(this);
    // The button's action may run when the controller is already gone, so it holds a QPointer,
    // which turns null on destruction, instead of a bare this.
    auto *publish = new platform::BarButtonItem(QStringLiteral("发表"), [self] {
        if (self)
            self->compose();
    });
    publish->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(publish);
    m_tableView = NoticeSupport::noticeTable(this, this, this);
    // Cells made under this identifier must be LQNoticeCell, because cellForRowAtIndexPath casts
    // the dequeued cell without a check.
    m_tableView->registerCellFactory(LQNoticeCell::kIdentifier, [] { return new LQNoticeCell; });
    NoticePagedList::setDelayedPulls(
        m_tableView, this, kRefreshDelayMs, [this] { refresh(); }, [this] { loadMore(); });
    // The table did not exist for earlier resizes, so it is placed now. The null event means that
    // code in resizeEvent must not read the event without a check.
    resizeEvent(nullptr);
}

// Loads from the top on every appearance, so coming back from the composer also asks for the
// newest notices.
void LQGradeNoticeViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    loadFirstPage();
}

void LQGradeNoticeViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    NoticeSupport::layoutContent(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()), m_tableView,
                                 m_emptyPromptView);
}

// Creates the prompt at most once, since later calls find m_emptyPromptView set. request() calls
// it when the class or school id is missing, not when the server returns an empty list.
void LQGradeNoticeViewController::showPlaceholder()
{
    if (m_emptyPromptView)
        return;
    auto *prompt = new LQEmptyPromptView(this);
    prompt->setPromptContent(kPlaceholder);
    prompt->resetFrame(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()));
    prompt->show();
    m_emptyPromptView = prompt;
}

bool LQGradeNoticeViewController::isPlaceholderShown() const
{
    return m_emptyPromptView && m_emptyPromptView->isVisible();
}

void LQGradeNoticeViewController::loadFirstPage()
{
    request(ListPulls::Page::First);
}

void LQGradeNoticeViewController::refresh()
{
    request(ListPulls::Page::Refresh);
}

void LQGradeNoticeViewController::loadMore()
{
    request(ListPulls::Page::More);
}

// Common path of the three loads. First and Refresh both start at 0 and differ in the message for
// an empty reply; More continues after the rows already held.
void LQGradeNoticeViewController::request(ListPulls::Page page)
{
    // Both ids are read again for each request, so a changed class takes effect at the next load.
    // Either one being empty stops the request, and the pull controls are still released.
    const auto classId = platform::UserDefaults::standard().string(NoticeSupport::kClassIdKey);
    const auto schoolId = NoticeSupport::firstSchoolId();
    if (classId.isEmpty() || schoolId.isEmpty()) {
        showPlaceholder();
        ListPulls::endPulls(m_tableView);
        return;
    }
    // A load from the top makes earlier requests stale, while a further page belongs to the
    // current list and keeps its number. With generation 3, a refresh moves to 4, and a page still
    // under way from 3 is then ignored.
    if (page != ListPulls::Page::More)
        ++m_generation;
    const int generation = m_generation;
    QPointer<LQGradeNoticeViewController> self(this);
    LQHttpDownload::download(
        QStringLiteral("notice_findTeacherNoticeByClassId.action"),
        {{QStringLiteral("start"), page == ListPulls::Page::More ? QString::number(m_noticeList.size()) : QStringLiteral("0")},
         {QStringLiteral("limit"), QStringLiteral("10")},
         {QStringLiteral("schoolId"), schoolId},
         {QStringLiteral("classId"), classId}},
        [self, page, generation](const QByteArray &, const QJsonDocument &json,
                                 const std::optional<platform::Error> &error) {
            // This check comes before the error check, so a stale request neither changes the list
            // nor shows its failure.
            if (!self || generation != self->m_generation)
                return;
            // A failed refresh or page says it failed: it is neither "nothing
            // new" nor the end of the list.
            if (!LQHttpDownload::acceptedReply(json, error, [&self](const platform::Error &failure) {
                    self->showMessageWithHUD(failure.domain);
                }))
                return;
            // A missing "notices" value, or one that is not an array, gives an empty array here
            // and so counts as an empty page.
            const auto notices = json.object().value(QStringLiteral("notices")).toArray();
            QList<std::shared_ptr<LQNoticeModel>> rows;
            for (const auto &value : notices) {
                // Values that are not objects are skipped, but landPage also gets the raw count:
                // ten values with one bad entry give nine rows and a count of 10.
                if (value.isObject())
                    rows.append(std::make_shared<LQNoticeModel>(LQNoticeModel::noticeWithDict(value.toObject())));
            }
            // Only a pull to refresh reports an empty reply; a first load or a further page stays
            // silent.
            if (page == ListPulls::Page::Refresh && notices.isEmpty())
                self->showMessageWithHUD(QStringLiteral("暂无新数据"));
            NoticePagedList::landPage(self->m_tableView, page == ListPulls::Page::More, notices.size(), self->m_noticeList, rows);
            self->m_tableView->reloadData();
        });
    // Runs once the request has been handed over, not in its reply. The two flags tell which pull
    // started it, and a first load passes false for both.
    ListPulls::endPulls(m_tableView, page == ListPulls::Page::Refresh, page == ListPulls::Page::More);
}

// Sends one request for each pupil whose flag is not set, so three pupils with one flag set cause
// two requests. The replies are ignored and the notice is not changed. The notice must not be
// null.
void LQGradeNoticeViewController::resend(const std::shared_ptr<LQNoticeModel> &notice)
{
    for (const auto &pupil : notice->students) {
        if (pupil.flag)
            continue;
        LQHttpDownload::download(QStringLiteral("notice_pushClassNotice.action"),
                                 {{QStringLiteral("studentIds"), QString::number(pupil.studentId)},
                                  {QStringLiteral("noticeId"), QString::number(notice->noticeId)}},
                                 [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
    }
}

void LQGradeNoticeViewController::compose()
{
    auto *composer = new LQSendNoticeViewController;
    // As the composer's delegate, this controller receives the finished notice in SendNotice.
    composer->setDelegate(this);
    if (auto *navigation = navigationController())
        navigation->pushViewController(composer, true);
}

ClassNoticePublishing::Options LQGradeNoticeViewController::publishing() const
{
    return {QStringLiteral("正在发表班级通知请稍后..."), false};
}

// Builds the callback that publish() receives. It ignores its bool argument, so the list goes to
// the top and reloads for either value.
ClassNoticePublishing::Published LQGradeNoticeViewController::whenPublished()
{
    QPointer<LQGradeNoticeViewController> self(this);
    return [self](bool) {
        if (!self)
            return;
        // The new notice comes first: the list shows its top for it.
        self->m_tableView->setContentOffset(self->m_tableView->minimumContentOffset());
        self->loadFirstPage();
    };
}

QString LQGradeNoticeViewController::SendNotice(const QString &text, const QVariantList &images,
                                                const QList<ClassModel> &classArray, const QString &replacing)
{
    return ClassNoticePublishing::publish(this, text, images, classArray, publishing(), whenPublished(), replacing);
}

int LQGradeNoticeViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_noticeList.size());
}

platform::TableViewCell *LQGradeNoticeViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                            const platform::IndexPath &indexPath)
{
    // The cast relies on the factory registered in viewDidLoad. A reused cell gets both its resend
    // action and its notice anew, so nothing stays bound to the earlier row.
    auto *cell = static_cast<LQNoticeCell *>(tableView->dequeueReusableCell(LQNoticeCell::kIdentifier, indexPath));
    QPointer<LQGradeNoticeViewController> self(this);
    cell->onResend = [self](const std::shared_ptr<LQNoticeModel> &notice) {
        if (self)
            self->resend(notice);
    };
    cell->setNotice(m_noticeList.at(indexPath.row));
    return cell;
}

qreal LQGradeNoticeViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The height is stored in the model and not measured here. LQNoticeCell places its parts from
    // other heights in the same model, so these values have to agree.
    return m_noticeList.at(indexPath.row)->cellHeight;
}
