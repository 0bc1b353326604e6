#pragma once

#include "platform/ui/BarButtonItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {


// What the navigation bar shows while its screen is on top: a title or a
// title view, left and right items, and the back item that the *next*
// screen's bar shows to come back here. Items and the title view become
// children of this object (deleted with it or when replaced).
class NavigationItem final : public QObject
{
    Q_OBJECT

public:
    explicit NavigationItem(QObject *parent = nullptr);
    ~NavigationItem() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);

    [[nodiscard]] QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view);

    [[nodiscard]] BarButtonItem *leftBarButtonItem() const;
    void setLeftBarButtonItem(BarButtonItem *item);
    [[nodiscard]] QList<BarButtonItem *> leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(const QList<BarButtonItem *> &items);

    [[nodiscard]] BarButtonItem *rightBarButtonItem() const;
    void setRightBarButtonItem(BarButtonItem *item);
    [[nodiscard]] QList<BarButtonItem *> rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(const QList<BarButtonItem *> &items);

    [[nodiscard]] BarButtonItem *backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(BarButtonItem *item);

    [[nodiscard]] bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    void adopt(const QList<BarButtonItem *> &items);
    void release(const QList<BarButtonItem *> &old, const QList<BarButtonItem *> &kept);

    QString m_title;
    QPointer<QWidget> m_titleView;
    QList<BarButtonItem *> m_left;
    QList<BarButtonItem *> m_right;
    QPointer<BarButtonItem> m_back;
    bool m_hidesBackButton = false;
};

} // namespace platform
