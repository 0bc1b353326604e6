#pragma once

#include "chat/TCMessageBackgroundImageConfig.h"

#include <QImage>
#include <QWidget>

// A bubble image stretched to the view's size: the corners (cap insets) keep
// their size, the edges and the middle stretch.
class TCBubbleImageView final : public QWidget
{
public:
    explicit TCBubbleImageView(QWidget *parent = nullptr);

    // The style's bubble image with its cap insets.
    void setStyle(const TCMessageBackgroundImageConfig &style);
    [[nodiscard]] QString imageName() const { return m_imageName; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_imageName;
    QImage m_image;
    ChatEdgeInsets m_caps;
};
