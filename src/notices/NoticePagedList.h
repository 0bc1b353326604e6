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

    // Hooks the table's pull-to-refresh header and load-more footer; `owner`
    // is the screen that holds this list (replies after it is gone are dropped).
    NoticePagedList(QObject *owner, platform::TableView *tableView, Hooks hooks);

    void loadNew();
    void loadMore();

    // Ends the table's pull-to-refresh (`header`) and a running load-more
    // (`footer`).
    static void endPulls(platform::TableView *tableView, bool header = true, bool footer = true);
    // Pulls that ask for the refresh or the next page after `delayMs`, while
    // `context` lives (for lists that run their own requests).
    static void setDelayedPulls(platform::TableView *tableView, QObject *context, int delayMs,
                                const std::function<void()> &refresh, const std::function<void()> &more);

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
