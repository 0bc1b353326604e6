/*
 * Sizes and paints a button from its stored look. The constructor fixes the font and text and then
 * takes its size from sizeHint, while paintEvent lays out image, gap and title by the same
 * measures, so the two must change together.
 */
#include "ui/BarItemButton.h"

#include <QPainter>

namespace {

// Turns pixels into layout units: an 88x44 image with ratio 2 measures 44x22.
QSize pointSize(const QImage &image)
{
    if (image.isNull())
        return {};
    return (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
}

constexpr int kGap = 2;

} // namespace

BarItemButton::BarItemButton(const Look &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    if (m_look.fontSize > 0) {
        auto f = font();
        f.setPixelSize(m_look.fontSize);
        setFont(f);
    }
    setText(m_look.title);
    setCursor(Qt::PointingHandCursor);
    // Comes last because sizeHint measures the title with the font set above.
    resize(sizeHint());
}

QSize BarItemButton::sizeHint() const
{
    const auto imageSize = pointSize(m_look.image);
    QSize size = imageSize;
    if (!m_look.title.isEmpty()) {
        const QFontMetrics metrics(font());
        // A 20-wide image and a 30-wide title give 20 + 2 + 30 = 52; without an image the gap is
        // dropped.
        size.rwidth() += (imageSize.isEmpty() ? 0 : kGap) + metrics.horizontalAdvance(m_look.title);
        size.setHeight(std::max(size.height(), metrics.height()));
    }
    // With neither image nor title, the background decides the size.
    if (size.isEmpty())
        size = pointSize(m_look.background);
    return size.expandedTo(QSize(1, 1));
}

void BarItemButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal alpha = isDown() ? m_look.pressedAlpha : 1.0;
    // Set before the first draw, so the background fades with the press as well.
    painter.setOpacity(alpha);
    if (!m_look.background.isNull())
        painter.drawImage(rect(), m_look.background);
    const auto imageSize = pointSize(m_look.image);
    int x = 0;
    if (!imageSize.isEmpty()) {
        painter.drawImage(QRect(QPoint(0, (height() - imageSize.height()) / 2), imageSize), m_look.image);
        x = imageSize.width() + kGap;
    }
    if (!m_look.title.isEmpty()) {
        painter.setPen(m_look.titleColor);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_look.title);
    }
}
