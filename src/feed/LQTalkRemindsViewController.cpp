/*
 * Lists the reminders about a user's posts in one of two ways, chosen by m_isForList when the view
 * loads. The list form asks for pages and has pulls for refreshing and loading more; the other
 * form sends the ids of the reminders it was given and fills the list once. Both pass the reply
 * through sortedPage into m_dataSource and reload the table, and both put a failure's reason in
 * the empty view. Tapping a row opens the post it is about.
 */
#include "feed/LQTalkRemindsViewController.h"

#include "feed/FeedSupport.h"
#include "feed/FriendDetailViewController.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewCell.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"
#include "ui/EmptyListState.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/UIScreenBounds.h"
#include "util/TimeAgo.h"
#include "ui/ListPulls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

// One reminder: avatar, name, what they did, when, and the post's picture or words.
class LQTalkRemindsCell final : public platform::TableViewCell
{
public:
    // The labels are made in the initializer list by label(), which needs nothing but
    // contentView(). That works because the base class is built before the members.
    LQTalkRemindsCell()
        : platform::TableViewCell(Style::Default, QStringLiteral("LQTalkRemindsCell"))
        , m_photo(new platform::ImageView(contentView()))
        , m_nick(label(14, "rgb(77,128,43)"))
        , m_action(label(14, "rgb(51,51,51)"))
        , m_time(label(12, "rgb(153,153,153)"))
        , m_talkImage(new platform::ImageView(contentView()))
        , m_talkText(label(12, "rgb(102,102,102)"))
    {
        setSelectionStyle(SelectionStyle::None);
        setSeparatorInset(0);
        const int width = UIScreenBounds::width();
        m_photo->setCornerRadius(5);
        m_photo->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        m_photo->setGeometry(10, 12, 50, 50);
        // The text column ends 10 pixels before the square on the right: at width 375 it runs from
        // 70 to 295, and the square starts at 305.
        m_nick->setGeometry(70, 10, width - 150, 18);
        m_action->setGeometry(70, 30, width - 150, 20);
        m_time->setGeometry(70, 52, width - 150, 14);
        m_talkImage->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        // The picture and the words share this square; setRemind shows one of them and hides the
        // other.
        m_talkImage->setGeometry(width - 70, 7, 60, 60);
        m_talkText->setGeometry(width - 70, 7, 60, 60);
        m_talkText->setWordWrap(true);
    }

    void setRemind(const LQTalkReminds &remind)
    {
        m_photo->setImageWithURL(QUrl(ServiceConfig::pictureUrl(remind.picturePath)),
                                 platform::imageNamed(QStringLiteral("teacherholderImage")));
        m_nick->setText(remind.nick);
        m_time->setText(timeAgoText(remind.dateTime));
        // A like has a fixed sentence and a comment shows its own words. Other types clear the
        // line, so a reused row does not keep the last one's.
        if (remind.pushType == QLatin1String("PRAISE"))
            m_action->setText(QStringLiteral("给您点了个赞"));
        else if (remind.pushType == QLatin1String("DISCUSS"))
            m_action->setText(remind.disContent);
        else
            m_action->clear();
        // The post's first thumbnail comes first, then the clip's thumbnail. With neither, the
        // post's words are shown, or nothing when the content could not be read.
        const auto &content = remind.contentModel;
        QString picture;
        if (content && !content->thumbnailArray().isEmpty())
            picture = content->thumbnailArray().first();
        else if (content && !content->videoThumbnail().isEmpty())
            picture = content->videoThumbnail();
        m_talkImage->setVisible(!picture.isEmpty());
        m_talkText->setVisible(picture.isEmpty());
        if (!picture.isEmpty())
            m_talkImage->setImageWithURL(QUrl(ServiceConfig::pictureUrl(picture)));
        else
            m_talkText->setText(content ? content->text() : QString());
    }

    void prepareForReuse() override
    {
        // Empties the texts so that a reused row does not carry the words of its last reminder.
        platform::TableViewCell::prepareForReuse();
        m_nick->clear();
        m_action->clear();
        m_time->clear();
        m_talkText->clear();
    }

private:
    QLabel *label(int pixels, const char *color)
    {
        auto *label = new QLabel(contentView());
        label->setTextFormat(Qt::PlainText);
        label->setFont(UIScreenBounds::systemFont(pixels));
        label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(QLatin1String(color)));
        return label;
    }

    platform::ImageView *const m_photo;
    QLabel *const m_nick;
    QLabel *const m_action;
    QLabel *const m_time;
    platform::ImageView *const m_talkImage;
    QLabel *const m_talkText;
};

} // namespace

LQTalkRemindsViewController::LQTalkRemindsViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
{
    setHidesBottomBarWhenPushed(true);
}

void LQTalkRemindsViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    setShowLeft(true);
    // Every row has this height, which leaves 12 pixels above and below the 50 pixel avatar.
    m_tableView->setRowHeight(74);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->registerCellFactory(QStringLiteral("LQTalkRemindsCell"), [] { return new LQTalkRemindsCell; });
    m_tableView->setTableFooterView(new QWidget);
    m_emptyView = new LQEmptyPromptView;
    // Gives the empty view its usual text before the table takes it, so there is something to show
    // before the first reply.
    EmptyListState::show(m_emptyView, false, kEmptyText);
    m_tableView->setEmptyView(m_emptyView);
    resizeEvent(nullptr);
    // Read once, here, so the caller has to set it before the view loads. Without it there are no
    // pulls, just the single request by ids.
    if (m_isForList) {
        m_tableView->setRefreshHeader([this] { reloadTalkRecordRemindList(); });
        m_tableView->setRefreshFooter([this] { loadTalkRecordRemindMore(); });
        reloadTalkRecordRemindList();
    } else {
        requestTalkRecordRemind();
    }
}

void LQTalkRemindsViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

QList<LQTalkReminds> LQTalkRemindsViewController::sortedPage(const QJsonValue &array)
{
    QList<LQTalkReminds> page;
    for (const auto &entry : array.toArray()) {
        // Elements that are not objects are skipped, so the page can be shorter than the array in
        // the reply.
        if (auto remind = LQTalkReminds::initWithDictionary(entry))
            page.append(*remind);
    }
    // Oldest first; the text form sorts like the time it writes.
    std::stable_sort(page.begin(), page.end(),
                     [](const LQTalkReminds &a, const LQTalkReminds &b) { return a.dateTime < b.dateTime; });
    // The order holds within this page. requestList adds later pages to the end without sorting
    // the whole list again.
    return page;
}

void LQTalkRemindsViewController::requestTalkRecordRemind()
{
    QVariantMap form;
    // The key carries the position in m_remindArray: if the second of three reminders has no id,
    // the form holds remindIds[0] and remindIds[2].
    for (qsizetype i = 0; i < m_remindArray.size(); ++i) {
        // A reminder without an id is left out and keeps its number.
        if (LQTalkReminds::hasNumber(m_remindArray.at(i).remindId))
            form.insert(QStringLiteral("remindIds[%1]").arg(i),
                        QString::number(LQTalkReminds::number(m_remindArray.at(i).remindId)));
    }
    // With no reminders given nothing is sent, and the empty view keeps its usual text.
    if (m_remindArray.isEmpty())
        return;
    // The screen may be deleted before the reply arrives.
    QPointer<LQTalkRemindsViewController> self(this);
    LQHttpDownload::download(kByIdsAction, form,
                             [self](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                                 if (!self)
                                     return;
                                 // On a failure the callback shows the reason twice, as a passing
                                 // message and in the empty view, and the list stays as it was.
                                 const auto reply = LQHttpDownload::acceptedReply(
                                     json, error, [&self](const platform::Error &failure) {
                                         self->showMessageWithHUD(failure.domain);
                                         EmptyListState::showFailure(self->m_emptyView, failure.domain);
                                     });
                                 if (!reply)
                                     return;
                                 // This form has no pages, so the reply replaces the whole list.
                                 self->m_dataSource = sortedPage(reply->value(QLatin1String("recordReminds")));
                                 self->m_tableView->reloadData();
                             });
}

void LQTalkRemindsViewController::reloadTalkRecordRemindList()
{
    // An earlier short page may have closed the footer; a fresh list starts with it open.
    if (auto *footer = m_tableView->refreshFooter())
        footer->resetNoMoreData();
    requestList(0);
}

void LQTalkRemindsViewController::loadTalkRecordRemindMore()
{
    // The number of reminders held is the next offset: with 20 loaded the request starts at 20.
    requestList(m_dataSource.size());
}

void LQTalkRemindsViewController::setLoading(bool loading)
{
    m_isLoading = loading;
    // The empty list says it is loading while a page is on its way.
    EmptyListState::show(m_emptyView, loading, kEmptyText);
}

void LQTalkRemindsViewController::requestList(qsizetype start)
{
    // A refresh opens a new generation and later pages keep the one they were asked in, so a page
    // asked before a refresh can be told apart when it comes in late.
    if (start == 0)
        ++m_generation;
    const int generation = m_generation;
    setLoading(true);
    QPointer<LQTalkRemindsViewController> self(this);
    LQHttpDownload::download(
        kListAction, {{QStringLiteral("start"), QString::number(start)}, {QStringLiteral("limit"), QString::number(kPageSize)}},
        [self, start, generation](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // Has to run before the failure callback below. It puts the usual text in the empty
            // view, and if it ran later it would wipe out the reason that showFailure writes
            // there.
            self->setLoading(false);
            // The spinners stop on every reply.
            ListPulls::endPulls(self->m_tableView);
            auto *footer = self->m_tableView->refreshFooter();
            // A reply from before the latest refresh is dropped; its rows would otherwise be mixed
            // into the new list.
            if (generation != self->m_generation)
                return;
            // A failed list says why, in the empty list too: "no messages" is
            // for an answer without any.
            const auto reply = LQHttpDownload::acceptedReply(json, error, [&self](const platform::Error &failure) {
                self->showMessageWithHUD(failure.domain);
                EmptyListState::showFailure(self->m_emptyView, failure.domain);
            });
            if (!reply)
                return;
            const auto page = sortedPage(reply->value(QLatin1String("recordReminds")));
            // Done after the reply was accepted, so a failed refresh leaves the old rows in place.
            if (start == 0)
                self->m_dataSource.clear();
            // Fewer usable reminders than kPageSize is taken as the end of the list, and the
            // footer stops offering more.
            if (footer && page.size() < kPageSize)
                footer->endRefreshingWithNoMoreData();
            self->m_dataSource.append(page);
            self->m_tableView->reloadData();
        });
}

platform::TableViewCell *LQTalkRemindsViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                          const platform::IndexPath &indexPath)
{
    // The cast holds because the one factory registered under this name makes LQTalkRemindsCell.
    auto *cell = static_cast<LQTalkRemindsCell *>(tableView->dequeueReusableCell(QStringLiteral("LQTalkRemindsCell"), indexPath));
    cell->setRemind(m_dataSource.at(indexPath.row));
    return cell;
}

void LQTalkRemindsViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    auto *detail = new FriendDetailViewController;
    // The id may come as text or as a number; "57" and 57 both give 57. It is set before the push
    // so the detail screen has it when it loads.
    detail->setTalkRecordId(LQTalkReminds::number(m_dataSource.at(indexPath.row).talkRecordId));
    FeedSupport::push(this, detail);
}
