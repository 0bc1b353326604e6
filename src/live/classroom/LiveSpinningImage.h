#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

// A picture that turns a quarter turn every 0.25 s, without end, while
// started: the live screens' "loading" icon.
class LiveSpinningImage final : public QWidget
{
    Q_OBJECT

public:
    explicit LiveSpinningImage(const QImage &image, QWidget *parent = nullptr);

    void start();
    void stop();
    [[nodiscard]] bool isTurning() const { return m_turn.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QVariantAnimation m_turn;
    qreal m_angle = 0;
};
