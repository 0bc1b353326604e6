#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace platform {

class ScrollView;

// What the pull-to-refresh header and the load-more footer share: a centred
// text that tells the state, and the screen's action.
class RefreshControl : public QWidget
{
    Q_OBJECT

public:
    [[nodiscard]] virtual bool isRefreshing() const = 0;
    [[nodiscard]] QString stateText() const;

protected:
    RefreshControl(QWidget *parent, ScrollView *scrollView, const QString &text, std::function<void()> action);

    void showStateText(const QString &text);
    // The action runs from the event loop, as the phone's refresh does after
    // its animation (a screen may start refreshing from its own set-up), and
    // not at all when refreshing has ended by then.
    void runActionSoon();

    ScrollView *const m_scrollView;

private:
    QLabel *const m_label;
    std::function<void()> m_action;
};

} // namespace platform
