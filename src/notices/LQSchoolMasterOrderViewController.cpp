/*
 * Runs the director's list of school-affair notices: loading pages, filling rows, and publishing,
 * acknowledging and deleting notices. The rows share their records with m_dataSource, so a change
 * to a record shows once its row is reloaded. A new notice goes from sendOrder into the Outbox, is
 * sent by publishLetter, and whenPublished then refreshes the list. The side panel works only
 * after makeContainer or presentSelfWithSuperViewController has linked list, panel and container.
 */
#include "notices/LQSchoolMasterOrderViewController.h"

#include "notices/LQSchoolMasterOrderKnownDetailViewController.h"
#include "notices/LQSendSchoolOrderViewController.h"
#include "notices/NoticeEmptyView.h"
#include "notices/NoticePhotoViewer.h"
#include "notices/NoticeSupport.h"
#include "ui/ScreenRequest.h"
#include "ui/StatusBarBanner.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "service/LQHttpDownload.h"
#include "ui/BarItemButton.h"
#include "ui/HSActionSheet.h"
#include "ui/ScreenShowing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

// Joins the letter's text and the two picture lists into one content field and sends it. Replies
// and errors alike are turned into an outcome and handed to done.
void publishLetter(const Outbox::Letter &letter, const QStringList &images, const QStringList &thumbnails,
                   std::function<void(const Outbox::Outcome &)> done)
{
    // The school id comes from the stored letter and is not looked up again, so a letter sent
    // later still goes to the school it was written for. The digest is the text cut with a limit
    // of 20.
    LQHttpDownload::download(QStringLiteral("schoolAffair_publishSchoolAffair.action"),
                             {{QStringLiteral("content"), NoticeSupport::composeContent(letter.text(), images, thumbnails)},
                              {QStringLiteral("schoolId"), letter.fields.value(QStringLiteral("schoolId")).toString()},
                              {QStringLiteral("title"), LQSchoolMasterOrderViewController::kTitle},
                              {QStringLiteral("digest"), NoticeSupport::cut(letter.text(), 20)}},
                             [done](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 done(Outbox::outcomeOfPublish(json, error));
                             });
}

void editLetter(const Outbox::Letter &letter, platform::ViewController *list)
{
    // The Outbox passes a general controller, so a screen of another type is ignored.
    if (auto *orders = qobject_cast<LQSchoolMasterOrderViewController *>(list))
        orders->openComposer(letter);
}

// Posting a letter and offering unsent ones both build their kind here, which keeps the name and
// the publish and edit steps the same for both.
Outbox::Kind outboxKind()
{
    Outbox::Kind kind;
    kind.name = QStringLiteral("schoolAffair");
    kind.title = LQSchoolMasterOrderViewController::kTitle;
    kind.running = LQSchoolMasterOrderViewController::kPublishing;
    kind.pictureServer = Outbox::PictureServer::Image;
    kind.pictureFailedBanner = LQSchoolMasterOrderViewController::kUploadFailed;
    kind.publish = publishLetter;
    kind.edit = editLetter;
    return kind;
}

} // namespace

LQSchoolMasterOrderViewController::LQSchoolMasterOrderViewController(QWidget *parent)
    : CommonViewController(parent)
{
    ScreenShowing::logPageView(this, QStringLiteral("校务通知"));
}

LQSchoolMasterOrderViewController::~LQSchoolMasterOrderViewController() = default;

// Builds list and panel as a pair and links them both ways: the list needs the panel to give it a
// notice id and the container to show it, while the panel needs the container to hide itself. The
// caller gets the container, which is the controller to push in place of the bare list.
SidePanelContainer *LQSchoolMasterOrderViewController::makeContainer()
{
    auto *list = new LQSchoolMasterOrderViewController;
    auto *panel = new LQSchoolMasterOrderKnownDetailViewController;
    auto *container = new SidePanelContainer(list, panel);
    container->setPanelWidth(280);
    container->setDelegate(list);
    container->setHidesBottomBarWhenPushed(true);
    panel->setSidePanelContainer(container);
    list->m_knownDetailVC = panel;
    list->m_sidePanelContainer = container;
    return container;
}

// Does the same wiring as makeContainer, but around this existing list, and pushes the container
// rather than the list itself. Settings changed in one of the two usually belong in the other as
// well.
void LQSchoolMasterOrderViewController::presentSelfWithSuperViewController(platform::ViewController *superViewController)
{
    auto *panel = new LQSchoolMasterOrderKnownDetailViewController;
    auto *container = new SidePanelContainer(this, panel);
    container->setPanelWidth(280);
    container->setDelegate(this);
    container->setHidesBottomBarWhenPushed(true);
    panel->setSidePanelContainer(container);
    m_knownDetailVC = panel;
    m_sidePanelContainer = container;
    if (auto *navigation = superViewController ? superViewController->navigationController() : nullptr)
        navigation->pushViewController(container, true);
}

void LQSchoolMasterOrderViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setThc_navBarColor(QColor::fromRgbF(0.3f, 0.5f, 0.17f));
    setThc_navTitle(kTitle);
    setThc_navLeftItemTitle(QStringLiteral("返回"));
    auto *holder = new QWidget;
    holder->setFixedSize(80, 44);
    // The icon alone on the bar, dimmed while pressed, like the other bar items.
    BarItemButton::Look look;
    look.image = platform::imageNamed(QStringLiteral("school_notice_publish_icon"));
    // Without the icon the button would be blank, so a glyph takes its place.
    if (look.image.isNull())
        look.title = QStringLiteral("✎");
    auto *publish = new BarItemButton(look, holder);
    publish->setObjectName(QStringLiteral("publishButton"));
    // The button is 50 wide and starts at 30, so it ends at the right edge of the 80 wide holder.
    publish->setGeometry(30, 0, 70 - 20, 44);
    connect(publish, &QAbstractButton::clicked, this, &LQSchoolMasterOrderViewController::publicItemAction);
    thc_navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(holder));
    pushThc_navigationItem();

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(QColor(234, 234, 234));
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(LQSchoolMasterOrderCell::kIdentifier, [] { return new LQSchoolMasterOrderCell; });
    m_pages = std::make_unique<NoticePagedList>(
        this, m_tableView,
        NoticePagedList::screenHooks(
            this, &LQSchoolMasterOrderViewController::setIsLoading, m_dataSource,
            [] {
                return std::optional<NoticePagedList::Request>(
                    {QStringLiteral("schoolAffair_findSchoolAffairs.action"), {}});
            },
            NoticePagedList::schoolAffairs(m_dataSource)));
    m_emptyView = new NoticeEmptyView(m_tableView, {QStringLiteral("正在加载..."), QStringLiteral("暂时没有校务通知哦"),
                                                    QStringLiteral("empty_list_common_icon")});
    // Both the paging helper and the empty view have to exist by now: loadNewData uses the first
    // and setIsLoading the second, neither with a null check.
    loadNewData();
    // Lays the table out by hand, because size events before its creation were skipped. The event
    // is null and must not be read.
    resizeEvent(nullptr);
    // Notices that did not go are offered once the list is up.
    QTimer::singleShot(0, this, [this] { Outbox::offerUnsent(outboxKind(), this, whenPublished()); });
}

void LQSchoolMasterOrderViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // The top 64 points are left to the navigation bar.
    if (m_tableView)
        m_tableView->setGeometry(0, 64, width(), height() - 64);
}


void LQSchoolMasterOrderViewController::setIsLoading(bool loading)
{
    m_isLoading = loading;
    m_emptyView->setLoading(loading);
}

void LQSchoolMasterOrderViewController::loadNewData()
{
    m_pages->loadNew();
}

void LQSchoolMasterOrderViewController::loadMoreData()
{
    m_pages->loadMore();
}

int LQSchoolMasterOrderViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_dataSource.size());
}

platform::TableViewCell *LQSchoolMasterOrderViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                                  const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQSchoolMasterOrderCell *>(
        tableView->dequeueReusableCell(LQSchoolMasterOrderCell::kIdentifier, indexPath));
    // Rows are reused, so both delegate and record are set on each use.
    cell->setDelegate(this);
    cell->setSchoolmasterModel(m_dataSource.at(indexPath.row));
    return cell;
}

qreal LQSchoolMasterOrderViewController::heightForRowAtIndexPath(platform::TableView *,
                                                                 const platform::IndexPath &indexPath)
{
    // Returns the height stored in the record and measures nothing, so a change that affects the
    // height needs calcCellHeight before the row is reloaded.
    return m_dataSource.at(indexPath.row)->cellHeight;
}

void LQSchoolMasterOrderViewController::publicItemAction()
{
    // No letter means a blank composer.
    openComposer(std::nullopt);
}

// Opens the composer, filled from a letter when one is given. The Outbox comes through here by way
// of editLetter, and the bar button through publicItemAction.
void LQSchoolMasterOrderViewController::openComposer(const std::optional<Outbox::Letter> &letter)
{
    auto *composer = new LQSendSchoolOrderViewController;
    composer->setDelegate(this);
    if (letter)
        composer->setLetter(*letter);
    // Inside a container it is the container that was pushed, so the navigation controller is
    // taken from there; a list used alone asks for its own.
    auto *navigation = m_sidePanelContainer ? m_sidePanelContainer->navigationController() : navigationController();
    if (navigation)
        navigation->pushViewController(composer, true);
}

void LQSchoolMasterOrderViewController::schoolMasterOrderCellMoreButtonClicked(
    LQSchoolMasterOrderCell *, const std::shared_ptr<LQSchoolMasterModel> &model)
{
    m_selectedModel = model;
    // The sheet can outlast this screen, hence the guarded pointer. The record is captured as a
    // shared pointer and stays alive even if a refresh replaces the list meanwhile.
    QPointer<LQSchoolMasterOrderViewController> self(this);
    auto *sheet = new HSActionSheet({}, QStringLiteral("取消"), {},
                                    {model->isSelf ? QStringLiteral("删除") : QStringLiteral("知晓")},
                                    [self, model](int index, bool cancelled) {
                                        // The sheet has a single action at index 0, and cancelling
                                        // is reported by its own argument. Whether that action
                                        // deletes or acknowledges is decided in menuChosen.
                                        if (self && !cancelled && index == 0)
                                            self->menuChosen(model);
                                    });
    sheet->setTag(1002);
    sheet->show();
}

void LQSchoolMasterOrderViewController::menuChosen(const std::shared_ptr<LQSchoolMasterModel> &model)
{
    // Deleting asks a second time, while acknowledging goes ahead at once.
    if (model->isSelf) {
        QPointer<LQSchoolMasterOrderViewController> self(this);
        // Here "删除" is passed first and "取消" second, so index 0 is the one that deletes. The call
        // question in LQSchoolAffairKnownCell has its confirming button at index 1, so the two
        // checks are not interchangeable.
        auto *alert = new platform::AlertView(QStringLiteral("删除此条校务通知"), {}, QStringLiteral("删除"),
                                              {QStringLiteral("取消")}, [self, model](platform::AlertView *, int index) {
                                                  if (self && index == 0 && model->isSelf)
                                                      self->deleteSchoolAffairsByAffairId(model->schoolAffairId);
                                              });
        alert->setTag(1001);
        alert->show();
        return;
    }
    // A notice already acknowledged gets a message and no request.
    if (model->flag) {
        showMessageWithHUD(QStringLiteral("您已知晓"));
        return;
    }
    knownSchoolAffair(model);
}

void LQSchoolMasterOrderViewController::knownSchoolAffair(const std::shared_ptr<LQSchoolMasterModel> &model)
{
    NoticeSupport::acknowledgeSchoolAffair(this, model->schoolAffairId, [this, model] {
        // The record changes only in the callback, not when the tap is made, so the row keeps its
        // old state while the request is running.
        model->flag = true;
        // Shared pointers compare by address. If a refresh has replaced the records meanwhile, the
        // old one is not found, the index is -1 and no row is reloaded.
        const auto row = m_dataSource.indexOf(model);
        if (row >= 0) {
            // Acknowledging another person's notice changes the bottom part from 12 to 50, so the
            // row grows by 38 to make room for the mark. The new height has to be stored before
            // the reload, because the table reads it from the record.
            model->calcCellHeight();
            m_tableView->reloadRowsAtIndexPaths({platform::IndexPath{0, int(row)}}, platform::TableViewRowAnimation::Fade);
        }
        showMessageWithHUD(QStringLiteral("已知晓"));
    });
}

void LQSchoolMasterOrderViewController::deleteSchoolAffairsByAffairId(qint64 schoolAffairId)
{
    // The server takes a list of ids; the [0] in the key makes this a list of one.
    ScreenRequest::sendForm(this, QStringLiteral("schoolAffair_deleteBySchoolAffairIds.action"),
             {{QStringLiteral("schoolAffairIds[0]"), QString::number(schoolAffairId)}}, QStringLiteral("无法删除哦"),
             [this, schoolAffairId](const QJsonDocument &) {
                 showMessageWithHUD(QStringLiteral("删除成功"));
                 // The row goes by its record's id, wherever it is now.
                 for (qsizetype i = 0; i < m_dataSource.size(); ++i) {
                     if (m_dataSource.at(i)->schoolAffairId != schoolAffairId)
                         continue;
                     // The record is removed before the table is told, so that
                     // numberOfRowsInSection already gives the smaller count when the row is
                     // deleted. The loop then stops, since the later indexes have shifted.
                     m_dataSource.removeAt(i);
                     m_tableView->deleteRowsAtIndexPaths({platform::IndexPath{0, int(i)}},
                                                         platform::TableViewRowAnimation::Fade);
                     break;
                 }
             });
}

void LQSchoolMasterOrderViewController::schoolMasterOrderCellImageViewTapedWithIndex(
    LQSchoolMasterOrderCell *cell, int index, const QList<platform::ImageView *> &views)
{
    // The record comes from the row itself and not from an index, so it is right even if rows have
    // moved since they were filled.
    const auto model = cell->schoolmasterModel();
    if (!model)
        return;
    NoticePhotoViewer::presentContent(this, model->contentModel, index, views);
}

void LQSchoolMasterOrderViewController::knownImageViewTapedInSchoolMasterOrderCell(LQSchoolMasterOrderCell *cell)
{
    const auto model = cell->schoolmasterModel();
    // Only own notices have heads to tap, and the panel can open only when list and container have
    // been linked.
    if (!model || !model->isSelf || !m_knownDetailVC || !m_sidePanelContainer)
        return;
    // The id has to be set before the panel is shown, because the panel builds its request from it
    // when it appears.
    m_knownDetailVC->setSchoolAffairId(model->schoolAffairId);
    m_sidePanelContainer->showPanel(true);
}

// Returns an empty string when the Outbox has taken the letter, otherwise the message to show.
// Success does not mean the notice is published yet; whenPublished reports that later.
QString LQSchoolMasterOrderViewController::sendOrder(const QString &text, const QVariantList &images,
                                                    const QString &replacing)
{
    // Refused before anything is stored, since publishLetter needs a school id in the letter.
    if (NoticeSupport::firstSchoolId().isEmpty())
        return kNoSchool;
    // These keys are part of the stored letter, and publishLetter reads "schoolId" back by the
    // same name, so they have to change together.
    const QJsonObject fields{{QStringLiteral("text"), text}, {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()}};
    if (!Outbox::post(outboxKind(), fields, images, {}, {}, replacing, this, whenPublished()))
        return Outbox::kSaveFailed;
    return {};
}

// Makes the callback used both for new letters and for unsent ones offered again. Publishing may
// finish after this screen has closed, so the guarded pointer decides whether there is still a
// list to refresh.
Outbox::Sent LQSchoolMasterOrderViewController::whenPublished()
{
    QPointer<LQSchoolMasterOrderViewController> self(this);
    return [self](const Outbox::Letter &, const QJsonObject &) {
        if (self)
            self->loadNewData();
    };
}
