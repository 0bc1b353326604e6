/*
 * Fetches a list page by page and hands each reply to the screen through hooks; the rows
 * themselves stay with the screen, which is asked for their count before a next page. The three
 * public loads share one send, where a generation number decides whether a reply still counts. The
 * static functions attach the table's pull gestures, which run callbacks given by the screen after
 * a delay.
 */
#include "live/LiveListPager.h"

#include "ui/EmptyListState.h"
#include "ui/LQEmptyPromptView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "service/LQHttpDownload.h"

#include <QJsonDocument>
#include <QJsonObject>

// count, take, reload and showError are called unchecked and must be set; the other hooks may be
// empty.
LiveListPager::LiveListPager(QObject *owner, platform::TableView *tableView, QString action, QString listKey,
                             Hooks hooks, Options options)
    : m_owner(owner)
    , m_tableView(tableView)
    , m_action(std::move(action))
    , m_listKey(std::move(listKey))
    , m_hooks(std::move(hooks))
    , m_options(options)
{
}

void LiveListPager::loadFirst()
{
    send(Kind::First);
}

void LiveListPager::refresh()
{
    // The header's spinner ends as soon as the request is sent, not when the reply comes.
    send(Kind::Refresh);
    if (auto *header = m_tableView->refreshHeader())
        header->endRefreshing();
}

void LiveListPager::loadMore()
{
    send(Kind::More);
    if (auto *footer = m_tableView->refreshFooter(); footer && footer->isRefreshing())
        footer->endRefreshing();
}

void LiveListPager::send(Kind kind)
{
    // A next page keeps the current generation: sent in generation 1 and answered after a refresh
    // has raised it to 2, it is dropped.
    if (kind != Kind::More)
        ++m_generation;
    const int generation = m_generation;
    const bool loading = kind == Kind::First || (kind == Kind::Refresh && m_options.refreshSetsLoading);
    if (loading && m_hooks.setLoading)
        m_hooks.setLoading(true);
    // With 10 records held the next page asks for start 10, limit 10.
    const qsizetype start = kind == Kind::More ? m_hooks.count() : 0;
    QPointer<QObject> guard(m_owner);
    LQHttpDownload::eduDownload(
        m_action, {{QStringLiteral("start"), QString::number(start)}, {QStringLiteral("limit"), QString::number(kLimit)}},
        [this, guard, kind, generation, loading](const QByteArray &, const QJsonDocument &json,
                                                  const std::optional<platform::Error> &error) {
            // The owner stands in for the pager, captured as a bare `this`, so the pager must live
            // as long as its owner.
            if (!guard)
                return;
            // Runs before the generation check, so even an outdated refresh is reported as
            // answered.
            if (kind == Kind::Refresh && m_hooks.refreshAnswered)
                m_hooks.refreshAnswered();
            if (generation != m_generation)
                return;
            if (loading && m_hooks.setLoading)
                m_hooks.setLoading(false);
            auto *footer = m_tableView->refreshFooter();
            // A failed or refused page says why and is no end of the list: the rows stay and a
            // later pull asks again.
            const auto reply = LQHttpDownload::acceptedReply(json, error, [this](const platform::Error &failure) {
                m_hooks.showError(failure.domain);
                // The empty list says why: its empty text is for an answer without rows.
                if (auto *empty = qobject_cast<LQEmptyPromptView *>(m_tableView->emptyView()))
                    EmptyListState::showFailure(empty, failure.domain);
            });
            if (!reply) {
                m_hooks.reload();
                return;
            }
            const auto items = reply->value(m_listKey).toArray();
            if (kind == Kind::More) {
                // Only an empty page ends the list; a short one does not.
                if (items.isEmpty() && footer)
                    footer->endRefreshingWithNoMoreData();
                m_hooks.take(items, false);
            } else {
                m_hooks.take(items, true);
                if (kind == Kind::Refresh && footer)
                    footer->resetNoMoreData();
                // With the default limit of 1, no records hide the footer and a single one shows
                // it.
                if (m_hooks.setFooterShown)
                    m_hooks.setFooterShown(items.size() >= m_options.footerHiddenBelow);
            }
            m_hooks.reload();
        });
}

void LiveListPager::installPulls(platform::TableView *tableView, QObject *context, std::function<void()> pulled,
                                 std::function<void()> refresh, std::function<void()> more)
{
    QPointer<QObject> guard(context);
    tableView->setRefreshHeader([guard, pulled, refresh] {
        if (!guard)
            return;
        if (pulled)
            pulled();
        platform::after(kPullDelayMs, guard, refresh);
    });
    showFooter(tableView, context, std::move(more), true);
}

void LiveListPager::showFooter(platform::TableView *tableView, QObject *context, std::function<void()> more, bool shown)
{
    if (!shown) {
        tableView->removeRefreshFooter();
        return;
    }
    // A footer already in place is kept, along with its state and its earlier `more`.
    if (tableView->refreshFooter())
        return;
    QPointer<QObject> guard(context);
    tableView->setRefreshFooter([guard, more] {
        if (guard)
            platform::after(kPullDelayMs, guard, more);
    });
}
