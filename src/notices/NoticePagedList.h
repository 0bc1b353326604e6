#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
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

private:
    void load(qsizetype start, bool isLoadMore);

    QPointer<QObject> m_owner;
    platform::TableView *m_tableView = nullptr;
    Hooks m_hooks;
    int m_generation = 0;
};
