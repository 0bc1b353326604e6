#pragma once

#include "feed/LQDiscussModel.h"

#include <QWidget>

#include <functional>

// One comment row inside a post cell: the prepared feed text with the names
// in blue. The text is drawn as it is (never read as markup). A tap on the
// row reports it; names open nothing here.
class FriendDiscussCell final : public QWidget
{
    Q_OBJECT

public:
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
