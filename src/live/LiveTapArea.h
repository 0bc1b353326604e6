#pragma once

#include <QWidget>

// A part of a row that takes its own taps (a booking control): a press and
// release inside it report `tapped` and never reach the table, so the row
// is not selected.
class LiveTapArea final : public QWidget
{
    Q_OBJECT

public:
    explicit LiveTapArea(QWidget *parent = nullptr);

    [[nodiscard]] bool isTappable() const { return m_tappable; }
    // An area that does not take taps lets them through to the row.
    void setTappable(bool tappable);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_tappable = true;
    bool m_pressed = false;
};
