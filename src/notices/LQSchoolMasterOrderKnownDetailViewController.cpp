/*
 * Runs the side panel that lists who has acknowledged one notice. viewDidLoad builds the widgets
 * and the paging helper and starts the first load; pageRequest then supplies the query, and
 * appendPage takes in each reply, orders the teachers and updates the count on the bottom bar.
 * Each appearance empties the list and asks again, using whatever schoolAffairId is set by then. A
 * tap on the bottom bar sends the notice out again, one request at a time.
 */
#include "notices/LQSchoolMasterOrderKnownDetailViewController.h"

#include "notices/LQSchoolAffairKnownCell.h"
#include "notices/NoticeEmptyView.h"
#include "notices/NoticeSupport.h"
#include "notices/SidePanelContainer.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "ui/ScreenLook.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// The bar's contents start at y = 20 and are 44 high, which adds up to this height.
constexpr int kBarHeight = 64;
constexpr int kBottomHeight = 49;

} // namespace

LQSchoolMasterOrderKnownDetailViewController::LQSchoolMasterOrderKnownDetailViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQSchoolMasterOrderKnownDetailViewController::~LQSchoolMasterOrderKnownDetailViewController() = default;

void LQSchoolMasterOrderKnownDetailViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_topBar = new QWidget(this);
    m_topBar->setStyleSheet(QStringLiteral("background: rgb(76,128,43);"));
    auto *back = new QPushButton(QStringLiteral("‹ 返回"), m_topBar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setStyleSheet(QStringLiteral("color: white; font-size: 16px; border: 0;"));
    back->setGeometry(4, 20, 70, 44);
    connect(back, &QPushButton::clicked, this, &LQSchoolMasterOrderKnownDetailViewController::backButton);
    auto *title = new QLabel(QStringLiteral("知晓情况"), m_topBar);
    title->setObjectName(QStringLiteral("panelTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    // Fits the row's fixed layout, where the photo runs from 7 to 47.
    m_tableView->setRowHeight(55);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->registerCellFactory(LQSchoolAffairKnownCell::kIdentifier, [] { return new LQSchoolAffairKnownCell; });
    // A reply for a notice shown before is not applied to this one.
    m_pages = std::make_unique<NoticePagedList>(
        this, m_tableView,
        NoticePagedList::screenHooks(
            this, &LQSchoolMasterOrderKnownDetailViewController::setIsLoading, m_dataSource,
            [this] { return pageRequest(); }, [this](const QJsonObject &reply) { return appendPage(reply); }));
    m_emptyView = new NoticeEmptyView(m_tableView, {QStringLiteral("正在加载..."), QStringLiteral("暂时没有校务通知哦"), {}});

    m_bottomBarView = new QWidget(this);
    m_bottomBarView->setStyleSheet(QStringLiteral("background: rgb(76,128,43);"));
    // A plain QWidget has no clicked signal, so the tap is caught as a mouse release in
    // eventFilter.
    m_bottomBarView->installEventFilter(this);
    m_titleLabel = new QLabel(m_bottomBarView);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    // The label covers the whole bar, so it has to let the release through to the bar that the
    // filter watches.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->setText(kResendTitle.arg(0));
    setIsLoading(true);
    // The paging helper must exist by now, because loadNewData uses it without a check.
    loadNewData();
    // Size events that came before the table existed were skipped, so the layout is run once by
    // hand. The event is null here, so this handler must not read it.
    resizeEvent(nullptr);
}

void LQSchoolMasterOrderKnownDetailViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // The panel is kept and reused for different notices, so the teachers of the previous one are
    // dropped when it appears.
    reloadData();
}

void LQSchoolMasterOrderKnownDetailViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // The widgets are created in viewDidLoad, and a resize can arrive before that.
    if (!m_tableView)
        return;
    m_topBar->setGeometry(0, 0, width(), kBarHeight);
    if (auto *title = m_topBar->findChild<QLabel *>(QStringLiteral("panelTitle")))
        title->setGeometry(70, 20, width() - 140, 44);
    m_tableView->setGeometry(0, kBarHeight, width(), height() - kBarHeight - kBottomHeight);
    m_bottomBarView->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
    m_titleLabel->setGeometry(0, 0, width(), kBottomHeight);
}

bool LQSchoolMasterOrderKnownDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The release is consumed here; every other event goes on to the base class.
    if (watched == m_bottomBarView && event->type() == QEvent::MouseButtonRelease) {
        resendSchoolAffairaction();
        return true;
    }
    return CommonViewController::eventFilter(watched, event);
}

void LQSchoolMasterOrderKnownDetailViewController::setUnKnownCount(qint64 count)
{
    m_unKnownCount = count;
    // The count can be set before the bar is built, so the label is optional here.
    if (m_titleLabel)
        m_titleLabel->setText(kResendTitle.arg(count));
}

void LQSchoolMasterOrderKnownDetailViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    if (m_emptyView)
        m_emptyView->setLoading(loading);
}

void LQSchoolMasterOrderKnownDetailViewController::reloadData()
{
    // Without a table the view has not loaded, and then there is no paging helper either.
    // viewDidLoad starts the first load itself.
    if (!m_tableView)
        return;
    m_dataSource.clear();
    // The table has to learn of the empty list at once, or it could ask cellForRowAtIndexPath for
    // a row that is no longer there.
    m_tableView->reloadData();
    loadNewData();
}

void LQSchoolMasterOrderKnownDetailViewController::loadNewData()
{
    m_pages->loadNew();
}

void LQSchoolMasterOrderKnownDetailViewController::loadMoreData()
{
    m_pages->loadMore();
}

std::optional<NoticePagedList::Request> LQSchoolMasterOrderKnownDetailViewController::pageRequest() const
{
    // An empty or non-numeric school id fails the conversion, and then no request is described at
    // all.
    bool isNumber = false;
    const auto schoolId = NoticeSupport::firstSchoolId().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return NoticePagedList::Request{QStringLiteral("schoolAffair_knowSchoolAffairs.action"),
                                    {{QStringLiteral("schoolAffairId"), QString::number(m_schoolAffairId)},
                                     {QStringLiteral("schoolId"), QString::number(schoolId)}}};
}

NoticePagedList::Page LQSchoolMasterOrderKnownDetailViewController::appendPage(const QJsonObject &reply)
{
    const auto teachers = reply.value(QStringLiteral("teachers")).toArray();
    m_dataSource.append(platform::RecordMapper::listFromJson<LQSchoolAffairKnownModel>(teachers));
    // The whole list is sorted again after each page, so unacknowledged teachers from a later page
    // move ahead of acknowledged ones from an earlier page. The stable sort keeps the existing
    // order within both groups: A known, B not, C not, D known becomes B, C, A, D.
    std::stable_sort(m_dataSource.begin(), m_dataSource.end(),
                     [](const LQSchoolAffairKnownModel &a, const LQSchoolAffairKnownModel &b) {
                         return !a.flag && b.flag;
                     });
    // A reply without this key reads as 0.
    setUnKnownCount(reply.value(QStringLiteral("unKnownCount")).toInteger());
    // The first number is the size of this reply's array, not of the list so far; the second is
    // the total the server reports.
    return {teachers.size(), reply.value(QStringLiteral("teacherCount")).toInteger()};
}

void LQSchoolMasterOrderKnownDetailViewController::resendSchoolAffairaction()
{
    // With no teachers loaded there is nobody to tell again, and a second tap while a request is
    // running would send the notice twice.
    if (m_dataSource.isEmpty() || m_isSendingNotices)
        return;
    m_isSendingNotices = true;
    // The reply can arrive after the panel is gone; the guarded pointer is null by then and the
    // reply is ignored.
    QPointer<LQSchoolMasterOrderKnownDetailViewController> self(this);
    LQHttpDownload::download(QStringLiteral("schoolAffair_resendSchoolAffair.action"),
                             {{QStringLiteral("schoolAffairId"), QString::number(m_schoolAffairId)}},
                             [self](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 // A transport error is checked first, because the status is read
                                 // from the JSON and means something only when a reply arrived.
                                 if (error)
                                     self->showMessageWithHUD(error->domain);
                                 else if (const auto status = LQHttpDownload::statusOf(json); status == 1)
                                     self->showMessageWithHUD(kResent);
                                 else
                                     self->showMessageWithHUD(OCServiceStatusCode::descriptionWithCode(status));
                                 // Cleared on failure as well as success, so the director can try
                                 // again.
                                 self->m_isSendingNotices = false;
                             });
}

void LQSchoolMasterOrderKnownDetailViewController::backButton()
{
    if (m_sidePanelContainer)
        m_sidePanelContainer->hidePanel(true);
}

void LQSchoolMasterOrderKnownDetailViewController::showMessageWithHUD(const QString &message)
{
    // Falls back to the panel's own view when there is no key window.
    auto *window = platform::PhoneWindow::keyWindow();
    ScreenLook::showToast(window ? static_cast<QWidget *>(window) : view(), message);
}

int LQSchoolMasterOrderKnownDetailViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *LQSchoolMasterOrderKnownDetailViewController::cellForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQSchoolAffairKnownCell *>(
        tableView->dequeueReusableCell(LQSchoolAffairKnownCell::kIdentifier, indexPath));
    // The row copies the record, so later sorting of the list does not affect what it holds.
    cell->setModel(m_dataSource.at(indexPath.row));
    return cell;
}

void LQSchoolMasterOrderKnownDetailViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                                          const platform::IndexPath &indexPath)
{
    // Drops the highlight at once, as a tapped row has no selected state to show.
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (m_sidePanelContainer)
        m_sidePanelContainer->showPanel(true);
}
