#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform {
class TableView;
} // namespace platform

// The paging the notices lists share: pull to refresh, the next ten at the
// foot, and replies to requests that a later refresh overtook dropped.
class NoticePagedList final
{
public:
    static constexpr int kLimit = 10;

    struct Request
    {
        QString action;
        QVariantMap params;
    };
    // What a good reply brought: the rows of this page and the server's total.
    struct Page
    {
        qsizetype received = 0;
        qint64 total = 0;
    };
    struct Hooks
    {
        // What to ask for (paging values are added); none when it cannot be made.
        std::function<std::optional<Request>()> request;
        // Rows held now (where the next page starts).
        std::function<qsizetype()> count;
        // Empties the rows before a first page lands.
        std::function<void()> clear;
        // Takes the rows of a good reply.
        std::function<Page(const QJsonObject &reply)> append;
        std::function<void(bool loading)> setLoading;
        std::function<void(const QString &message)> showError;
    };

    // The hooks of a screen that keeps the list's rows in `rows`: the rows
    // are counted and emptied there, the spinner goes to the screen's
    // `setLoading` and errors to its toast.
    template <class Screen, class Row>
    [[nodiscard]] static Hooks screenHooks(Screen *screen, void (Screen::*setLoading)(bool), QList<Row> &rows,
                                           std::function<std::optional<Request>()> request,
                                           std::function<Page(const QJsonObject &reply)> append)
    {
        return {std::move(request),
                [&rows] { return rows.size(); },
                [&rows] { rows.clear(); },
                std::move(append),
                [screen, setLoading](bool loading) { (screen->*setLoading)(loading); },
                [screen](const QString &message) { screen->showMessageWithHUD(message); }};
    }
    // Reads the school affairs of a good reply into `rows`.
    template <class Record>
    [[nodiscard]] static std::function<Page(const QJsonObject &reply)> schoolAffairs(
        QList<std::shared_ptr<Record>> &rows)
    {
        return [&rows](const QJsonObject &reply) {
            return appendRecords(reply, QStringLiteral("schoolAffairs"), QStringLiteral("schoolAffairCount"), rows);
        };
    }

    // Hooks the table's pull-to-refresh header and load-more footer; `owner`
    // is the screen that holds this list (replies after it is gone are dropped).
    NoticePagedList(QObject *owner, platform::TableView *tableView, Hooks hooks);

    void loadNew();
    void loadMore();

    // Pulls that ask for the refresh or the next page after `delayMs`, while
    // `context` lives (for lists that run their own requests).
    static void setDelayedPulls(platform::TableView *tableView, QObject *context, int delayMs,
                                const std::function<void()> &refresh, const std::function<void()> &more);

    // Where a page of `received` elements lands in `rows`: a further page is
    // added, and an empty one tells the footer there is no more; a first page
    // or a refresh takes the rows' place and lets paging start over, the end
    // it reached being the old rows'. Answers whether it took their place.
    template <class Row>
    static bool landPage(platform::TableView *tableView, bool further, qsizetype received, QList<Row> &rows,
                         QList<Row> page)
    {
        if (!further) {
            rows = std::move(page);
            resetFooter(tableView);
            return true;
        }
        if (received == 0)
            endFooterWithNoMoreData(tableView);
        rows.append(page);
        return false;
    }

    // The records under `listKey` that `Record::fromReply` reads, appended to
    // `rows`; the total is the number under `countKey`.
    template <class Record>
    static Page appendRecords(const QJsonObject &reply, const QString &listKey, const QString &countKey,
                              QList<std::shared_ptr<Record>> &rows)
    {
        const auto elements = reply.value(listKey).toArray();
        for (const auto &element : elements) {
            if (auto record = Record::fromReply(element))
                rows.append(std::make_shared<Record>(std::move(*record)));
        }
        return {elements.size(), reply.value(countKey).toInteger()};
    }

private:
    static void endFooterWithNoMoreData(platform::TableView *tableView);
    static void resetFooter(platform::TableView *tableView);
    void load(qsizetype start, bool isLoadMore);

    QPointer<QObject> m_owner;
    platform::TableView *m_tableView = nullptr;
    Hooks m_hooks;
    int m_generation = 0;
    int m_requests = 0; // serial of the latest request of either kind
    int m_latestMore = 0; // serial of the latest load-more
    // Bumped whenever a first page replaces the rows: a page asked for with
    // the rows held before starts in the wrong place and is dropped.
    int m_rowsVersion = 0;
};
