#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

// A bar button of the app's look: an image and an optional title side by
// side, sized to fit; while pressed the image and title are drawn at the
// given pressed alpha. Used for every back item and the next item.
class BarItemButton final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        QImage image;
        QImage background;         // drawn stretched under everything
        QString title;
        QColor titleColor = Qt::white;
        int fontSize = 16;         // 0: the button's default font
        qreal pressedAlpha = 0.5;
    };

    explicit BarItemButton(const Look &look, QWidget *parent = nullptr);

    [[nodiscard]] const Look &look() const { return m_look; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
