#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace platform {

// The small spinning indicator (20 points in the white and grey styles,
// 37 in the large white one). Hidden while stopped unless told otherwise.
class ActivityIndicatorView final : public QWidget
{
    Q_OBJECT

public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White, QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return m_animating; }
    void setHidesWhenStopped(bool hides);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *const m_timer;
    QColor m_color;
    int m_side;
    int m_step = 0;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};

} // namespace platform
