#pragma once

#include <QWidget>

#include <functional>

class QPropertyAnimation;

// The square drawn where the user taps the camera picture to focus: it
// shrinks into place, pulses while focusing, and fades away once told to stop.
class LQCaptureFocusView final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit LQCaptureFocusView(QWidget *parent = nullptr);

    void startAnimation();
    void stopAnimation();
    void animationStrep1();
    void animationStrep2();

    [[nodiscard]] qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    [[nodiscard]] qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animate(qreal scale, qreal opacity, int easing, std::function<void()> done, int loops = 1);
    void stopRunning();

    qreal m_scale = 1;
    qreal m_opacity = 1;
    QList<QPropertyAnimation *> m_running;
};
