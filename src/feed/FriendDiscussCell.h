#pragma once

#include "feed/LQDiscussModel.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

// A prepared comment text as the comment rows draw it: plain text (never
// read as markup) in `colour`, with the name links and every web address in
// it in link blue.
struct DiscussTextStyle
{
    int fontPixels = 13;
    QColor colour;
    qreal lineSpacing = 0;
};
void drawDiscussText(QPainter &painter, const QRectF &area, const LQDiscussModel &model, const DiscussTextStyle &style);

// One comment row inside a post cell: the prepared feed text with the names
// and web addresses in blue. A tap on the row reports it; links open nothing here.
class FriendDiscussCell final : public QWidget
{
    Q_OBJECT

public:
    static const QColor kLinkColour;

    explicit FriendDiscussCell(QWidget *parent = nullptr);

    void setDiscussModel(const LQDiscussModel &model);
    [[nodiscard]] const LQDiscussModel &discussModel() const { return m_model; }
    void setClicked(std::function<void(FriendDiscussCell *)> clicked) { m_clicked = std::move(clicked); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LQDiscussModel m_model;
    std::function<void(FriendDiscussCell *)> m_clicked;
    bool m_pressed = false;
};
