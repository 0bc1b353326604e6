#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// Rings that pulse out of the middle of the view until it goes away.
class MicrophoneAnimationView final : public QWidget
{
    Q_OBJECT

public:
    explicit MicrophoneAnimationView(QWidget *parent = nullptr);

    void startAnimationing();
    void stopAnimationing();
    [[nodiscard]] bool isAnimating() const;
    // Scale and alpha of circleView1 ... circleView4 (index 0 ... 3).
    [[nodiscard]] qreal circleScale(int index) const { return m_scale[index]; }
    [[nodiscard]] qreal circleAlpha(int index) const { return m_alpha[index]; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void configMicrophoneAnimationViewUI();
    void animationStep1();
    void run(int ms, std::function<void(qreal)> step, std::function<void()> done);

    qreal m_scale[4] = {1, 1, 1, 1};
    qreal m_alpha[4] = {1, 1, 1, 1};
    QVariantAnimation *m_animation = nullptr;
};
