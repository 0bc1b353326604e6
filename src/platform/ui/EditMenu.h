#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace platform {

// The phone's edit menu: a dark rounded bar of commands over the window,
// pointing at what it is for, and gone at the next tap anywhere. It deletes
// itself once it closes; holders keep a QPointer.
class EditMenu final : public QWidget
{
    Q_OBJECT

public:
    struct Item
    {
        QString title;
        std::function<void()> action;
    };

    // Shows `items` above `target` (below it when there is no room), in
    // `target`'s window.
    static EditMenu *show(QWidget *target, const QList<Item> &items);

    [[nodiscard]] QList<QAbstractButton *> buttons() const { return m_buttons; }
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    EditMenu(QWidget *host, const QList<Item> &items);
    void place(QWidget *target);

    QList<QAbstractButton *> m_buttons;
    bool m_below = false;
    int m_arrowX = 0;
};

} // namespace platform
