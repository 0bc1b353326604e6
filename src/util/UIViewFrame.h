#pragma once

class QWidget;

// One component of a widget's frame (its geometry in the parent).
class UIViewFrame final
{
public:
    UIViewFrame() = delete;

    [[nodiscard]] static int x(const QWidget *view);
    [[nodiscard]] static int y(const QWidget *view);
    [[nodiscard]] static int width(const QWidget *view);
    [[nodiscard]] static int height(const QWidget *view);
    static void setX(QWidget *view, int x);
    static void setY(QWidget *view, int y);
    static void setWidth(QWidget *view, int width);
    static void setHeight(QWidget *view, int height);
};
