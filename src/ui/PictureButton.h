#pragma once

#include <QImage>
#include <QPushButton>

// A button that is its picture, such as the "add a photo" square of the
// composers: the picture fills the button at whatever size it is laid out,
// edge to edge, with no frame of the style's and darkened while pressed.
// Without the picture it is a dashed square with a "+".
class PictureButton final : public QPushButton
{
public:
    explicit PictureButton(const QImage &picture, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
