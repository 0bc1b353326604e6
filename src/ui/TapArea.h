#pragma once

#include <QWidget>

#include <functional>

// A plain area that reports a tap (a mouse button released over it): the
// covers and title areas screens build from other widgets.
class TapArea final : public QWidget
{
public:
    using QWidget::QWidget;
    TapArea(QWidget *parent, std::function<void()> onTap)
        : QWidget(parent)
        , tapped(std::move(onTap))
    {
    }

    std::function<void()> tapped;

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (tapped)
            tapped();
    }
};
