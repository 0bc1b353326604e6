#include "notices/LQGradeNoticeTViewController.h"

#include "notices/ClassNoticePublishing.h"
#include "notices/LQGetInformNum.h"
#include "notices/LQSendNoticeViewController.h"
#include "notices/NoticeCell.h"
#include "notices/NoticePhotoViewer.h"
#include "notices/NoticePagedList.h"
#include "notices/NoticeSupport.h"
#include "ui/ScreenRequest.h"
#include "ui/StatusBarBanner.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PhoneWindow.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/PopView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "ui/ListPulls.h"
#include "ui/ScreenShowing.h"

#include <QApplication>
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <memory>

namespace {

constexpr int kTeacherRefreshDelayMs = 2000;
const QString kListAction = QStringLiteral("notice_findTeacherNoticeByClassId.action");
const QString kPushAction = QStringLiteral("notice_pushClassNotice.action");
const QString kDeleteAction = QStringLiteral("notice_deleteByNoticeId.action");

// The title label opens the class picker when tapped.
class TitleLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onTap && rect().contains(event->position().toPoint()))
            onTap();
    }
};

} // namespace

LQGradeNoticeTViewController::LQGradeNoticeTViewController(QWidget *parent)
    : CommonViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    ScreenShowing::logPageView(this, QStringLiteral("班级通知"));
}

LQGradeNoticeTViewController::~LQGradeNoticeTViewController() = default;

void LQGradeNoticeTViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    // The class notices are read here: their unread counter goes back to zero.
    LQGetInformNum::resetInformNumWith(QStringLiteral("7"));
    platform::NotificationCenter::defaultCenter().post(LQGetInformNum::kCounterChangedNotification,
                                                       QStringLiteral("7"));
    setupTitleView();
    setShowLeft(true);
    QPointer<LQGradeNoticeTViewController> self(this);
    auto *publish = new platform::BarButtonItem(QStringLiteral("发布"), [self] {
        if (self)
            self->openComposer();
    });
    publish->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(publish);
    // Notices that did not go are offered once the list is up.
    QTimer::singleShot(0, this, [this] { ClassNoticePublishing::offerUnsent(this, publishing(), whenPublished()); });

    m_tableView = NoticeSupport::noticeTable(this, this, this);
    m_tableView->registerCellFactory(NoticeFirstCell::kIdentifier, [] { return new NoticeFirstCell; });
    m_tableView->registerCellFactory(NoticeCell::kIdentifier, [] { return new NoticeCell; });

    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    if (classes.isEmpty()) {
        showMessageWithHUD(QStringLiteral("你还没有加入任何班级!"));
        m_titleLabel->setText(kTitle);
        m_titleLabel->setGeometry(0, 0, 120, 40);
        showPlaceholder(true);
        resizeEvent(nullptr);
        return;
    }
    m_classID.reset();
    loadHttpDataWithClassId(m_classID);
    NoticePagedList::setDelayedPulls(
        m_tableView, this, kTeacherRefreshDelayMs, [this] { refresh(); }, [this] { loadMore(); });
    resizeEvent(nullptr);
}

void LQGradeNoticeTViewController::setupTitleView()
{
    auto *titleView = new QWidget;
    titleView->setFixedSize(140, 40);
    auto *label = new TitleLabel(titleView);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setFont(NoticeSupport::systemFont(18));
    m_titleLabel = label;
    const auto names = platform::UserDefaults::standard().stringList(ClassModel::kClassNameArrayKey);
    m_classList = names;
    m_classCount = int(names.size());
    if (names.size() >= 2) {
        m_classList.append(kAllClasses);
        label->setText(kAllClasses);
        label->setGeometry(0, 0, 120, 40);
        QPointer<LQGradeNoticeTViewController> self(this);
        label->onTap = [self] {
            if (self)
                self->openClassPicker();
        };
        auto *arrow = new QLabel(titleView);
        arrow->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("btn_down"))).scaled(20, 20));
        arrow->setGeometry(120, 10, 20, 20);
    } else if (names.size() == 1) {
        label->setText(names.first());
        label->setGeometry(0, 0, 140, 40);
    } else {
        label->setText(kTitle);
        label->setGeometry(0, 0, 140, 40);
    }
    navigationItem()->setTitleView(titleView);
}

void LQGradeNoticeTViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
}

void LQGradeNoticeTViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
}

void LQGradeNoticeTViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    NoticeSupport::layoutContent(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()), m_tableView,
                                 m_emptyPromptView);
}

bool LQGradeNoticeTViewController::canRequest() const
{
    const auto classId = platform::UserDefaults::standard().string(NoticeSupport::kClassIdKey);
    return !classId.isEmpty() && !NoticeSupport::firstSchoolId().isEmpty();
}

void LQGradeNoticeTViewController::showPlaceholder(bool shown, const QString &text)
{
    if (shown && !m_emptyPromptView) {
        auto *prompt = new LQEmptyPromptView(this);
        prompt->resetFrame(QRect(0, topLayoutGuide(), width(), height() - topLayoutGuide()));
        m_emptyPromptView = prompt;
    }
    if (auto *prompt = qobject_cast<LQEmptyPromptView *>(m_emptyPromptView); prompt && shown)
        prompt->setPromptContent(text.isEmpty() ? kPlaceholder : text);
    if (m_emptyPromptView) {
        m_emptyPromptView->setVisible(shown);
        m_emptyPromptView->raise();
    }
}

bool LQGradeNoticeTViewController::isPlaceholderShown() const
{
    return m_emptyPromptView && m_emptyPromptView->isVisible();
}

int LQGradeNoticeTViewController::noticeCount() const
{
    int count = 0;
    for (const auto &row : m_noticeList)
        count += std::holds_alternative<std::shared_ptr<NoticeModel>>(row) ? 1 : 0;
    return count;
}

void LQGradeNoticeTViewController::loadHttpDataWithClassId(const std::optional<QString> &classId)
{
    request(ListPulls::Page::First, classId);
}

void LQGradeNoticeTViewController::refresh()
{
    request(ListPulls::Page::Refresh, m_classID);
}

void LQGradeNoticeTViewController::loadMore()
{
    request(ListPulls::Page::More, m_classID);
}

void LQGradeNoticeTViewController::request(ListPulls::Page page, const std::optional<QString> &classId)
{
    platform::ProgressHUD *hud = nullptr;
    if (page == ListPulls::Page::First) {
        hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
        hud->setLabelText(kLoading);
        hud->setLabelFont(NoticeSupport::systemFont(15));
        hud->setDimBackground(true);
        startLoading();
    }
    QPointer<platform::ProgressHUD> hudGuard(hud);
    auto endHud = [this, hudGuard] {
        if (hudGuard)
            hudGuard->hide(true);
        stopLoading();
    };
    if (!canRequest()) {
        endHud();
        showPlaceholder(true);
        ListPulls::endPulls(m_tableView);
        return;
    }
    // A first page or a refresh makes every earlier list reply stale.
    if (page != ListPulls::Page::More)
        ++m_generation;
    const int generation = m_generation;
    const int rowsVersion = m_rowsVersion;
    QVariantMap form{{QStringLiteral("start"), page == ListPulls::Page::More ? QString::number(noticeCount()) : QStringLiteral("0")},
                     {QStringLiteral("limit"), QStringLiteral("6")},
                     {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()}};
    if (classId)
        form.insert(QStringLiteral("classId"), *classId);
    QPointer<LQGradeNoticeTViewController> self(this);
    LQHttpDownload::download(kListAction, form,
                             [self, page, generation, rowsVersion, endHud](const QByteArray &, const QJsonDocument &json,
                                                                           const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 if (page == ListPulls::Page::First)
                                     endHud();
                                 if (generation != self->m_generation
                                     || (page == ListPulls::Page::More && rowsVersion != self->m_rowsVersion))
                                     return;
                                 // A refused first page says why, in the placeholder too:
                                 // its own text is for a class without notices.
                                 if (!error && page == ListPulls::Page::First && LQHttpDownload::statusOf(json) != 1) {
                                     const auto why = OCServiceStatusCode::descriptionWithCode(LQHttpDownload::statusOf(json));
                                     self->showPlaceholder(true, why);
                                     self->showMessageWithHUD(why);
                                     return;
                                 }
                                 // A failed refresh or page says it failed: it is
                                 // neither "nothing new" nor the end of the list.
                                 if (!LQHttpDownload::acceptedReply(json, error, [&self](const platform::Error &failure) {
                                         self->showMessageWithHUD(failure.domain);
                                     }))
                                     return;
                                 const auto notices = json.object().value(QStringLiteral("notices")).toArray();
                                 QList<Row> rows;
                                 for (const auto &value : notices) {
                                     if (value.isObject())
                                         rows.append(std::make_shared<NoticeModel>(
                                             NoticeModel::noticeWithDict(value.toObject())));
                                 }
                                 if (page == ListPulls::Page::Refresh && notices.isEmpty())
                                     self->showMessageWithHUD(kNoData);
                                 if (NoticePagedList::landPage(self->m_tableView, page == ListPulls::Page::More, notices.size(),
                                                               self->m_noticeList, rows))
                                     ++self->m_rowsVersion;
                                 self->m_tableView->reloadData();
                             });
    // The pull's indicators end once the request is on its way.
    ListPulls::endPulls(m_tableView, page == ListPulls::Page::Refresh, page == ListPulls::Page::More);
}

void LQGradeNoticeTViewController::openClassPicker()
{
    ListPulls::endPulls(m_tableView);
    QPointF anchor(70, 54);
    if (auto *titleView = navigationItem()->titleView()) {
        const auto *window = platform::PhoneWindow::keyWindow();
        const QPoint bottomCentre(titleView->width() / 2, titleView->height() + 14);
        anchor = window ? QPointF(window->mapFromGlobal(titleView->mapToGlobal(bottomCentre))) : QPointF(bottomCentre);
    }
    QPointer<LQGradeNoticeTViewController> self(this);
    auto *pop = new PopView(anchor, m_classList);
    pop->setSelectRowAtIndex([self](int index) {
        if (self)
            self->chooseClass(index);
    });
    pop->show();
}

void LQGradeNoticeTViewController::chooseClass(int row)
{
    if (row < 0 || row >= m_classList.size())
        return;
    m_titleLabel->setText(m_classList.at(row));
    if (row == m_classCount) {
        m_classID.reset();
        m_selectedClass.reset();
    } else {
        const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
        if (row < classes.size()) {
            m_classID = classes.at(row).classId;
            m_selectedClass = classes.at(row);
        }
    }
    if (m_tableView->refreshFooter())
        m_tableView->refreshFooter()->resetNoMoreData();
    showPlaceholder(false);
    m_noticeList.clear();
    ++m_rowsVersion;
    m_tableView->reloadData();
    loadHttpDataWithClassId(m_classID);
}

int LQGradeNoticeTViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_noticeList.size());
}

platform::TableViewCell *LQGradeNoticeTViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                             const platform::IndexPath &indexPath)
{
    const auto &row = m_noticeList.at(indexPath.row);
    if (const auto *notice = std::get_if<std::shared_ptr<NoticeModel>>(&row)) {
        auto *cell = static_cast<NoticeFirstCell *>(tableView->dequeueReusableCell(NoticeFirstCell::kIdentifier, indexPath));
        cell->setDelegate(this);
        cell->setNoticeModel(*notice);
        return cell;
    }
    auto *cell = static_cast<NoticeCell *>(tableView->dequeueReusableCell(NoticeCell::kIdentifier, indexPath));
    const auto noticeId = std::get<NoticeSendStatuModel>(row).noticeId;
    std::shared_ptr<NoticeModel> notice;
    for (const auto &candidate : m_noticeList) {
        if (const auto *model = std::get_if<std::shared_ptr<NoticeModel>>(&candidate); model && (*model)->noticeId == noticeId)
            notice = *model;
    }
    QPointer<LQGradeNoticeTViewController> self(this);
    cell->onRepeat = [self](const std::shared_ptr<NoticeModel> &model) {
        if (self)
            self->resend(model);
    };
    cell->onCall = [self](const QString &name, const QString &phone) {
        if (self)
            self->call(name, phone);
    };
    cell->setNoticeModel(notice);
    return cell;
}

qreal LQGradeNoticeTViewController::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    const auto &row = m_noticeList.at(indexPath.row);
    if (const auto *notice = std::get_if<std::shared_ptr<NoticeModel>>(&row))
        return (*notice)->cellHeight + 10;
    const auto noticeId = std::get<NoticeSendStatuModel>(row).noticeId;
    for (const auto &candidate : m_noticeList) {
        if (const auto *model = std::get_if<std::shared_ptr<NoticeModel>>(&candidate); model && (*model)->noticeId == noticeId) {
            const int n = (*model)->studentCount;
            return n <= 0 ? 0 : 40 * std::ceil(n / 4.0) + 48;
        }
    }
    return 0;
}

void LQGradeNoticeTViewController::noticeFirstCellLookBtnClicked(NoticeFirstCell *cell, bool isExpand)
{
    const auto notice = cell->noticeModel();
    if (!notice)
        return;
    // The row is found by the record, not by where the cell was shown.
    qsizetype r = -1;
    for (qsizetype i = 0; i < m_noticeList.size(); ++i) {
        if (const auto *model = std::get_if<std::shared_ptr<NoticeModel>>(&m_noticeList.at(i)); model && *model == notice)
            r = i;
    }
    if (r < 0)
        return;
    const bool statusBelow = r + 1 < m_noticeList.size() && std::holds_alternative<NoticeSendStatuModel>(m_noticeList.at(r + 1));
    if (isExpand && !statusBelow)
        m_noticeList.insert(r + 1, NoticeSendStatuModel{notice->noticeId});
    else if (!isExpand && statusBelow)
        m_noticeList.removeAt(r + 1);
    m_tableView->reloadData();
}

void LQGradeNoticeTViewController::noticeFirstCellImageViewTapedWithIndex(
    NoticeFirstCell *cell, qint64 index, const QList<platform::ImageView *> &imageViewArray)
{
    const auto notice = cell->noticeModel();
    if (!notice)
        return;
    QList<NoticePhotoViewer::Photo> photos;
    for (int i = 0; i < notice->contentImageArray.size() && i < 3; ++i) {
        const auto url = NoticeSupport::fullUrl(notice->contentImageArray.at(i));
        photos.append({url, url, i < imageViewArray.size() ? imageViewArray.at(i) : nullptr});
    }
    NoticePhotoViewer::present(this, photos, int(index));
}

void LQGradeNoticeTViewController::noticeFirstCellNoticeId(NoticeFirstCell *, quint64 noticeId)
{
    confirmDelete(noticeId);
}

void LQGradeNoticeTViewController::confirmDelete(quint64 noticeId)
{
    m_noticeId = noticeId;
    QPointer<LQGradeNoticeTViewController> self(this);
    auto *alert = new platform::AlertView(QStringLiteral("提 示"), QStringLiteral("删除后不可恢复"), QStringLiteral("确定删除"),
                                          {QStringLiteral("取消删除")},
                                          [self, noticeId](platform::AlertView *, int index) {
                                              if (self && index == 0 && noticeId == self->m_noticeId)
                                                  self->deleteNotice(noticeId);
                                          });
    alert->setTag(int(noticeId));
    alert->show();
}

void LQGradeNoticeTViewController::deleteNotice(quint64 noticeId)
{
    ScreenRequest::sendForm(this, kDeleteAction, {{QStringLiteral("noticeIds"), QString::number(noticeId)}},
             QStringLiteral("删除失败，请稍后重试!"), [this](const QJsonDocument &) {
                 platform::StatusHUD::showSuccessWithStatus(QStringLiteral("删除成功"));
                 loadHttpDataWithClassId(m_classID);
             });
}

void LQGradeNoticeTViewController::resend(const std::shared_ptr<NoticeModel> &notice)
{
    QList<NoticeStudentsModel> unread;
    for (const auto &pupil : notice->students) {
        if (!pupil.flag)
            unread.append(pupil);
    }
    if (unread.isEmpty())
        return;
    // Every reply counts: success only when all went through.
    struct Tally
    {
        int total = 0;
        int replies = 0;
        int failed = 0;
    };
    auto tally = std::make_shared<Tally>();
    tally->total = int(unread.size());
    QPointer<LQGradeNoticeTViewController> self(this);
    for (const auto &pupil : unread) {
        LQHttpDownload::download(kPushAction,
                                 {{QStringLiteral("studentIds"), QString::number(pupil.studentId)},
                                  {QStringLiteral("noticeId"), QString::number(notice->noticeId)}},
                                 [self, tally](const QByteArray &, const QJsonDocument &json,
                                               const std::optional<platform::Error> &error) {
                                     ++tally->replies;
                                     if (error || LQHttpDownload::statusOf(json) != 1)
                                         ++tally->failed;
                                     if (tally->replies < tally->total || !self)
                                         return;
                                     if (tally->failed == 0)
                                         platform::StatusHUD::showSuccessWithStatus(kResent);
                                     else
                                         platform::StatusHUD::showErrorWithStatus(
                                             QStringLiteral("%1/%2 人重发失败").arg(tally->failed).arg(tally->total));
                                 });
    }
}

void LQGradeNoticeTViewController::call(const QString &, const QString &tellPhone)
{
    QString shown = tellPhone;
    if (tellPhone.size() == 11)
        shown = QStringLiteral("%1-%2-%3").arg(tellPhone.mid(0, 3), tellPhone.mid(3, 4), tellPhone.mid(7, 4));
    if (NoticeSupport::dialableNumber(tellPhone).isEmpty()) {
        showMessageWithHUD(QStringLiteral("无效手机号码"));
        return;
    }
    auto *alert = new platform::AlertView(QStringLiteral("呼叫"), shown, QStringLiteral("呼叫"), {QStringLiteral("取消")},
                                          [tellPhone](platform::AlertView *, int index) {
                                              if (index == 0)
                                                  NoticeSupport::call(tellPhone);
                                          });
    alert->show();
}

void LQGradeNoticeTViewController::openComposer()
{
    auto *composer = new LQSendNoticeViewController;
    composer->setDelegate(this);
    composer->setSelectedClass(m_selectedClass);
    if (auto *navigation = navigationController())
        navigation->pushViewController(composer, true);
    if (auto *focused = QApplication::focusWidget())
        focused->clearFocus();
}

ClassNoticePublishing::Options LQGradeNoticeTViewController::publishing() const
{
    return {QStringLiteral("正在发布班级通知请稍后..."), true};
}

ClassNoticePublishing::Published LQGradeNoticeTViewController::whenPublished()
{
    QPointer<LQGradeNoticeTViewController> self(this);
    return [self](bool severalClasses) {
        if (!self || severalClasses)
            return;
        self->showPlaceholder(false);
        // The new notice comes first: the list shows its top for it.
        self->m_tableView->setContentOffset(self->m_tableView->minimumContentOffset());
        self->loadHttpDataWithClassId(self->m_classID);
    };
}

QString LQGradeNoticeTViewController::SendNotice(const QString &text, const QVariantList &images,
                                                 const QList<ClassModel> &classArray, const QString &replacing)
{
    m_remark = text;
    return ClassNoticePublishing::publish(this, text, images, classArray, publishing(), whenPublished(), replacing);
}
