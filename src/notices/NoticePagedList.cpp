/*
 * Turns header and footer pulls into paged requests and hands good replies to the screen through
 * its hooks. Both pulls end in load, which numbers the request and notes the generation and rows
 * version it starts under. The reply handler compares those notes with the current members to
 * decide which indicators to end and whether the rows may change. The rows themselves stay with
 * the screen and are reached through count, clear and append.
 */
#include "notices/NoticePagedList.h"

#include "notices/NoticeEmptyView.h"

#include "notices/NoticeSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "service/LQHttpDownload.h"

NoticePagedList::NoticePagedList(QObject *owner, platform::TableView *tableView, Hooks hooks)
    : m_owner(owner)
    , m_tableView(tableView)
    , m_hooks(std::move(hooks))
{
    // The list lives inside its owner, so a live owner means a live list.
    QPointer<QObject> guard(owner);
    m_tableView->setRefreshHeader([guard, this] {
        if (guard)
            loadNew();
    });
    m_tableView->setRefreshFooter([guard, this] {
        if (guard)
            loadMore();
    });
}

void NoticePagedList::loadNew()
{
    resetFooter(m_tableView);
    load(0, false);
}

void NoticePagedList::resetFooter(platform::TableView *tableView)
{
    if (auto *footer = tableView->refreshFooter())
        footer->resetNoMoreData();
}

void NoticePagedList::loadMore()
{
    // The next page starts after the rows held now: with 20 rows it asks for start 20 and limit
    // 10.
    load(m_hooks.count(), true);
}

void NoticePagedList::load(qsizetype start, bool isLoadMore)
{
    // Without a request the method leaves before a counter moves, so replies already under way
    // keep their standing.
    const auto request = m_hooks.request();
    if (!request)
        return;
    // A refresh (or a change of what the list shows) makes replies to earlier
    // requests stale.
    if (!isLoadMore)
        ++m_generation;
    // The reply handler needs the values as they are now, because later requests may change the
    // members before it runs.
    const int generation = m_generation;
    const int rowsVersion = m_rowsVersion;
    const int serial = ++m_requests;
    if (isLoadMore)
        m_latestMore = serial;
    // One loading indicator serves both kinds of request. If a refresh is request 1 and a
    // load-more request 2, reply 1 finds m_requests at 2 and leaves the indicator on; reply 2
    // turns it off.
    m_hooks.setLoading(true);
    auto params = request->params;
    params.insert(QStringLiteral("start"), QString::number(start));
    params.insert(QStringLiteral("limit"), QString::number(kLimit));
    QPointer<QObject> guard(m_owner);
    LQHttpDownload::download(
        request->action, params,
        [guard, this, generation, rowsVersion, serial, isLoadMore](const QByteArray &, const QJsonDocument &json,
                                                      const std::optional<platform::Error> &error) {
            if (!guard)
                return;
            // Every reply, kept or dropped, ends the indicator its request
            // started, unless a later request of the same kind took it over.
            if (serial == m_requests)
                m_hooks.setLoading(false);
            auto *footer = m_tableView->refreshFooter();
            // The footer ends even when the page is about to be dropped, since nothing later would
            // end it; the header of an overtaken refresh is left to the newer refresh.
            if (isLoadMore) {
                if (serial == m_latestMore && footer && footer->isRefreshing())
                    footer->endRefreshing();
            } else if (generation == m_generation) {
                if (auto *header = m_tableView->refreshHeader())
                    header->endRefreshing();
            }
            // The generation alone misses a load-more sent after a refresh but before its reply,
            // as both carry the same one. Say both run in generation 5 and the load-more asks from
            // row 20 under rows version 2: if the refresh lands first, the version becomes 3 and
            // the page is dropped. If the page lands first, it joins the old rows and the refresh
            // then clears them all.
            if (generation != m_generation || (isLoadMore && rowsVersion != m_rowsVersion))
                return;
            if (!isLoadMore) {
                m_hooks.clear();
                ++m_rowsVersion;
            }
            // A failed reply says so; it is no end of the list.
            const auto reply = LQHttpDownload::acceptedReply(json, error, [this](const platform::Error &failure) {
                m_hooks.showError(failure.domain);
                if (auto *empty = qobject_cast<NoticeEmptyView *>(m_tableView->emptyView()))
                    empty->setFailure(failure.domain);
            });
            if (reply) {
                // The append has to come before the count, so that the end-of-list test sees the
                // rows of this page too.
                const auto page = m_hooks.append(*reply);
                if (footer && NoticeSupport::pageEnded(m_hooks.count(), page.received, page.total))
                    footer->endRefreshingWithNoMoreData();
            }
            // Failed replies reload as well, because a failed refresh has already emptied the
            // rows.
            m_tableView->reloadData();
        });
}

void NoticePagedList::setDelayedPulls(platform::TableView *tableView, QObject *context, int delayMs,
                                      const std::function<void()> &refresh, const std::function<void()> &more)
{
    // The handlers keep their own copies of the two functions, so the caller's need not outlive
    // this call.
    QPointer<QObject> guard(context);
    tableView->setRefreshHeader([guard, delayMs, refresh] { platform::after(delayMs, guard, refresh); });
    tableView->setRefreshFooter([guard, delayMs, more] { platform::after(delayMs, guard, more); });
}

void NoticePagedList::endFooterWithNoMoreData(platform::TableView *tableView)
{
    if (auto *footer = tableView->refreshFooter())
        footer->endRefreshingWithNoMoreData();
}
