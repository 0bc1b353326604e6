#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace platform {
class ImageView;
}

// The white placeholder a list shows while it is empty: a picture 32 points
// above the middle and a grey text under it. It covers the screen whatever
// frame it is made with.
class LQEmptyPromptView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kImageLift = 32;

    explicit LQEmptyPromptView(QWidget *parent = nullptr);

    [[nodiscard]] QString promptContent() const { return m_promptContent; }
    void setPromptContent(const QString &text);
    [[nodiscard]] QImage promptImage() const { return m_promptImage; }
    void setPromptImage(const QImage &image);
    // Gives the view that frame and lays the picture and text out again.
    void resetFrame(const QRect &frame);

    [[nodiscard]] platform::ImageView *emptyPromptBackgroundImageView() const { return m_imageView; }
    [[nodiscard]] QLabel *emptyPromptLabel() const { return m_label; }

private:
    void configEmptyPromptViewUI();
    [[nodiscard]] QImage imageInUse() const;

    QString m_promptContent;
    QImage m_promptImage;
    platform::ImageView *const m_imageView;
    QLabel *const m_label;
};
