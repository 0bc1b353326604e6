#pragma once

#include <QWidget>

class QTimer;

// A circular progress drawn over what lies beneath (a dimmed cover): a ring
// filling from 0 to 1, and a turning arc while an operation is about to begin.
// The arc turns only while the overlay is on screen: pooled rows keep one
// each and must not wake the app while nobody sees them.
class ProgressOverlayView final : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressOverlayView(QWidget *parent = nullptr);

    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    void displayOperationWillTriggerAnimation();
    [[nodiscard]] bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *const m_timer;
    bool m_waiting = false; // about to begin: the arc turns while shown
    double m_progress = 0;
    int m_angle = 0;
};
