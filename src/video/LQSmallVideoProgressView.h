#pragma once

#include <QWidget>

// A drawn badge for a download: a ring with a play triangle (state 0), a
// filling pie (1), the triangle with a retry text (3), or the ring alone. It
// takes itself off its parent once the progress reaches 1.
class LQSmallVideoProgressView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kFailedText = QStringLiteral("加载失败，轻触重试");

    explicit LQSmallVideoProgressView(QWidget *parent = nullptr);
    [[nodiscard]] static LQSmallVideoProgressView *progressView(QWidget *parent = nullptr);

    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    void dismiss() { setProgress(1); }
    [[nodiscard]] int state() const { return m_state; }
    void setState(int state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCenterProgressText(QPainter &painter, const QString &text, const QFont &font);

    double m_progress = 0;
    int m_state = 0;
};
