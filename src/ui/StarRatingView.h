#pragma once

#include <QWidget>

#include <functional>

// A row of painted hearts (stars) with a score from 0 to 1. Shown as a
// rating it draws the filled share of every star over an empty one; a
// touch that moves inside it, and the end of a touch, set the score from
// the touched point in steps of one star (0, 0.2 ... 1.0) and report it.
// Shown as a count (not interactive, empty stars hidden) it draws `count`
// filled stars of `starSide` points every `pitch` points from the left.
class StarRatingView final : public QWidget
{
    Q_OBJECT

public:
    explicit StarRatingView(int numberOfStars = 5, QWidget *parent = nullptr);

    [[nodiscard]] int numberOfStars() const { return m_numberOfStars; }
    [[nodiscard]] float score() const { return m_score; }
    void setScore(float score);

    // A hearts count as the rows show it ("3" -> three stars); any text
    // that is not a number from 1 to the number of stars shows none.
    void setCount(const QString &hearts, qreal starSide, qreal pitch);
    [[nodiscard]] int shownCount() const { return m_count; }

    [[nodiscard]] bool isInteractive() const { return m_interactive; }

    // The score of a touch at `x` (points from the left) within `width`.
    [[nodiscard]] static float scoreAt(qreal x, qreal width, int numberOfStars);

signals:
    void scoreChanged(float score);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void touch(qreal x);

    int m_numberOfStars = 5;
    float m_score = 1.0f;
    bool m_interactive = true;
    int m_count = 0;
    qreal m_starSide = 0;
    qreal m_pitch = 0;
};
