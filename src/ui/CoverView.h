#pragma once

#include <QWidget>

// The dimming layer under a popover: black at alpha 0.4 over the key window.
class CoverView final : public QWidget
{
    Q_OBJECT

public:
    // Adds a new cover to the key window.
    static void show();
    // Removes every cover of the key window at once.
    static void dismiss();
    // Covers now on the key window.
    [[nodiscard]] static int count();

private:
    explicit CoverView(QWidget *parent);
};
