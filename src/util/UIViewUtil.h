#pragma once

#include <QColor>
#include <QImage>

class QWidget;

// Rounded corners, border and snapshots of a widget.
class UIViewUtil final
{
public:
    UIViewUtil() = delete;

    // Clips the widget to rounded corners, also after it is resized.
    static void setCornerRadius(QWidget *view, qreal radius);
    static void setBorderWidth(QWidget *view, qreal width, const QColor &color);
    [[nodiscard]] static QImage convertViewToImage(QWidget *view);
    // The snapshot blurred at level 10, darkened by black at 0.3.
    [[nodiscard]] static QImage updateBlur(QWidget *view);
};
