#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {
class TableView;
} // namespace platform

// One paged list of the live server ("start" = records held, "limit" = 10):
// the first page, the refresh and the next page, with the table's load-more
// footer. A refresh makes every earlier reply of the list stale: a next page
// that comes back after it is dropped rather than appended to the new rows.
class LiveListPager final
{
public:
    static constexpr int kLimit = 10;
    // A pull asks the server this long after the gesture.
    static constexpr int kPullDelayMs = 2000;

    struct Hooks
    {
        // Records held now (where the next page starts).
        std::function<qsizetype()> count;
        // Takes the reply's items: as the whole list, or appended.
        std::function<void(const QJsonArray &items, bool replace)> take;
        // Shows the rows again.
        std::function<void()> reload;
        // A first page is outstanding (the empty view's loading look).
        std::function<void(bool loading)> setLoading;
        std::function<void(const QString &message)> showError;
        // Every reply to a refresh, whatever it says (a screen's HUD ends).
        std::function<void()> refreshAnswered;
        // Offers loading more at the foot of the table, or not.
        std::function<void(bool shown)> setFooterShown;
    };
    struct Options
    {
        // After a first page or a refresh, the footer hides when fewer than
        // this many records came.
        int footerHiddenBelow = 1;
        // Whether a refresh shows the loading look as a first page does.
        bool refreshSetsLoading = true;
    };

    LiveListPager(QObject *owner, platform::TableView *tableView, QString action, QString listKey, Hooks hooks,
                  Options options);

    void loadFirst();
    void refresh();
    void loadMore();
    // Drops the replies of every request sent so far (the rows were emptied).
    void invalidate() { ++m_generation; }

    // The table's pulls: each runs `refresh` or `more` after the pull delay,
    // while `context` lives; `pulled` runs at once at a refresh pull.
    static void installPulls(platform::TableView *tableView, QObject *context, std::function<void()> pulled,
                             std::function<void()> refresh, std::function<void()> more);
    // Puts the load-more footer (running `more` after the pull delay) at the
    // table's foot, or takes it away.
    static void showFooter(platform::TableView *tableView, QObject *context, std::function<void()> more, bool shown);

private:
    enum class Kind { First, Refresh, More };
    void send(Kind kind);

    QPointer<QObject> m_owner;
    platform::TableView *m_tableView;
    QString m_action;
    QString m_listKey;
    Hooks m_hooks;
    Options m_options;
    int m_generation = 0;
};
