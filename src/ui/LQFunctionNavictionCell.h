#pragma once

#include "platform/ui/CollectionViewCell.h"

class QLabel;

namespace platform {
class ImageView;
}

// A round function tile of a grid: icon, title and a badge (hidden).
class LQFunctionNavictionCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    explicit LQFunctionNavictionCell(QWidget *parent = nullptr);

    [[nodiscard]] platform::ImageView *cellImagevView() const { return m_image; }
    [[nodiscard]] QLabel *cellTitleLabel() const { return m_title; }
    [[nodiscard]] QLabel *badgeLabel() const { return m_badge; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::ImageView *const m_image;
    QLabel *const m_title;
    QLabel *const m_badge;
};
