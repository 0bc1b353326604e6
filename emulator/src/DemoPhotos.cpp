/*
 * Paints demo pictures with QPainter and returns them as JPEG bytes. portrait, landscape and
 * banner each seed their own Dice, draw back to front onto a QImage, end the painter and pass the
 * image to jpeg. No state is shared between calls. The seed decides colours and small details
 * through a sequence of draws, so adding, removing or reordering a draw changes what follows it in
 * the same picture.
 */
#include "DemoPhotos.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace demophotos {

namespace {

constexpr int kPhotoQuality = 82;

// A small deterministic generator so the demo pictures never change.
class Dice
{
public:
    // The multiplication wraps at 32 bits and spreads neighbouring seeds apart. The added constant
    // gives seed 0 a non-zero state, which the shifts in range need to get anywhere.
    explicit Dice(std::uint32_t seed)
        : m_state(seed * 2654435761u + 0x9e3779b9u)
    {
    }
    int range(int low, int high)
    {
        // An xorshift step: three shifts, each mixed into the state left by the one before. Other
        // shift amounts or another order would change the pictures.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // Both ends are included: range(18, 28) takes the remainder by 11 and adds 18. `high` must
        // not be below `low`.
        return low + static_cast<int>(m_state % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint32_t m_state;
};

} // namespace

std::string jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into `bytes` in memory and has to be open before the image is saved to it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes.toStdString();
}

std::string portrait(Person person, std::uint32_t seed, int size)
{
    Dice dice(seed);
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Positions below are on a grid of 240 units. A size of 480 gives s = 2, so the 160 units of
    // the shoulders become 320 pixels.
    const double s = size / 240.0;

    QLinearGradient sky(0, 0, 0, size);
    const QColor backdrop = QColor::fromHsv(dice.range(0, 359), dice.range(40, 90), dice.range(200, 245));
    sky.setColorAt(0, backdrop.lighter(115));
    sky.setColorAt(1, backdrop);
    p.fillRect(image.rect(), sky);

    const bool child = person == Person::Girl || person == Person::Boy;
    const bool female = person == Person::Woman || person == Person::Girl;
    // Narrow ranges of hue keep skin and hair in natural tones, while the shirt may take any hue.
    const QColor skin = QColor::fromHsv(dice.range(20, 32), dice.range(60, 110), dice.range(215, 250));
    const QColor hair = QColor::fromHsv(dice.range(15, 35), dice.range(60, 160), dice.range(25, 70));
    const QColor shirt = QColor::fromHsv(dice.range(0, 359), dice.range(120, 200), dice.range(150, 230));

    // Shoulders.
    p.setPen(Qt::NoPen);
    p.setBrush(shirt);
    // Reaches from 175 to 295 on the 240 grid, so the image's lower edge cuts it off and its top
    // is left as shoulders.
    p.drawEllipse(QRectF(40 * s, 175 * s, 160 * s, 120 * s));

    const double headW = (child ? 108 : 96) * s;
    const double headH = (child ? 116 : 118) * s;
    // Centred on x = 120: an adult head 96 wide starts at 72, a child's 108 wide at 66. Children
    // get a wider head, set slightly lower.
    const QRectF head(120 * s - headW / 2, (child ? 52 : 48) * s, headW, headH);

    // Hair behind the head (long for women and girls).
    p.setBrush(hair);
    // Drawn before the face, which covers its middle. A woman's hair ends below the chin (about
    // 178 against 166 on the grid), a girl's above it (about 156 against 168).
    if (female)
        p.drawRoundedRect(QRectF(head.left() - 12 * s, head.top() - 6 * s, head.width() + 24 * s,
                                 head.height() * (child ? 0.95 : 1.15)),
                          40 * s, 40 * s);
    p.setBrush(skin);
    p.drawEllipse(head);

    // Fringe.
    p.setBrush(hair);
    QPainterPath fringe;
    // The first curve arches over the top of the head and the second comes back lower across the
    // forehead, closing the shape between them.
    fringe.moveTo(head.left() - 2 * s, head.top() + head.height() * 0.42);
    fringe.cubicTo(head.left(), head.top() - 16 * s, head.right(), head.top() - 16 * s, head.right() + 2 * s,
                   head.top() + head.height() * 0.42);
    fringe.cubicTo(head.right() - 20 * s, head.top() + 18 * s, head.left() + 30 * s, head.top() + 22 * s,
                   head.left() - 2 * s, head.top() + head.height() * 0.42);
    p.drawPath(fringe);
    if (person == Person::Girl) {
        // Two round bunches of hair, each overlapping the side of the head by 8 units.
        p.drawEllipse(QRectF(head.left() - 22 * s, head.top() + 6 * s, 30 * s, 30 * s));
        p.drawEllipse(QRectF(head.right() - 8 * s, head.top() + 6 * s, 30 * s, 30 * s));
    }

    // Eyes, cheeks and smile.
    const double eyeY = head.top() + head.height() * 0.55;
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(QPointF(head.center().x() - 20 * s, eyeY), 5 * s, 6 * s);
    p.drawEllipse(QPointF(head.center().x() + 20 * s, eyeY), 5 * s, 6 * s);
    if (child) {
        // Partly transparent, so the skin shows through the blush.
        p.setBrush(QColor(255, 150, 150, 110));
        p.drawEllipse(QPointF(head.center().x() - 32 * s, eyeY + 16 * s), 9 * s, 6 * s);
        p.drawEllipse(QPointF(head.center().x() + 32 * s, eyeY + 16 * s), 9 * s, 6 * s);
    }
    QPen smile(QColor(150, 60, 60));
    smile.setWidthF(3 * s);
    smile.setCapStyle(Qt::RoundCap);
    p.setPen(smile);
    p.setBrush(Qt::NoBrush);
    const double mouthW = dice.range(18, 28) * s;
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
    // 200 and sweeping 140 degrees draws the lower part of the ellipse, which makes a smile.
    p.drawArc(QRectF(head.center().x() - mouthW / 2, eyeY + 10 * s, mouthW, 16 * s), 200 * 16, 140 * 16);
    // The draw is made for a man alone, and gives about half of them glasses. It is the last one,
    // so nothing after it shifts.
    if (person == Person::Man && dice.range(0, 1) == 1) {
        QPen frame(QColor(40, 40, 40));
        frame.setWidthF(2.5 * s);
        p.setPen(frame);
        p.drawEllipse(QPointF(head.center().x() - 20 * s, eyeY), 12 * s, 10 * s);
        p.drawEllipse(QPointF(head.center().x() + 20 * s, eyeY), 12 * s, 10 * s);
        // The lenses are centred 20 units from the middle and reach 12 inwards, so the bridge
        // spans from -8 to 8.
        p.drawLine(QPointF(head.center().x() - 8 * s, eyeY), QPointF(head.center().x() + 8 * s, eyeY));
    }
    p.end();
    return jpeg(image, kPhotoQuality);
}

std::string landscape(std::uint32_t seed, int width, int height)
{
    Dice dice(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 190, 250));
    sky.setColorAt(0.6, QColor(200, 230, 255));
    sky.setColorAt(1, QColor(255, 245, 220));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);

    QRadialGradient sun(width * 0.75, height * 0.2, width * 0.12);
    sun.setColorAt(0, QColor(255, 240, 150));
    // Fades to full transparency at the rim, so the glow blends into the sky without an edge.
    sun.setColorAt(1, QColor(255, 200, 80, 0));
    p.setBrush(sun);
    p.drawEllipse(QPointF(width * 0.75, height * 0.2), width * 0.12, width * 0.12);

    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        // Each layer starts lower than the one before and is painted over it: at a height of 600
        // the bases lie at 372, 432 and 492.
        const double base = height * (0.62 + layer * 0.1);
        hills.moveTo(0, height);
        hills.lineTo(0, base);
        // Steps by a whole number of pixels, so the width must be at least 6 for x to advance. A
        // width of 600 gives seven bumps, the last beyond the right edge, where it is cut off.
        for (int x = 0; x <= width; x += width / 6) {
            hills.quadTo(x + width / 12.0, base - dice.range(20, 90), x + width / 6.0, base);
        }
        hills.lineTo(width, height);
        // Nearer hills get stronger and darker: the brightness falls from 200 to 165 to 130.
        p.setBrush(QColor::fromHsv(100 + layer * 12, 120 + layer * 30, 200 - layer * 35));
        p.drawPath(hills);
    }
    // A little school house.
    const double hx = width * 0.25;
    const double hy = height * 0.62;
    p.setBrush(QColor(250, 240, 225));
    p.drawRect(QRectF(hx, hy, width * 0.22, height * 0.09));
    p.setBrush(QColor(220, 80, 70));
    QPainterPath roof;
    // The eaves stand out 0.02 of the width on both sides of the wall, and the ridge is over its
    // middle, at 0.11 of the wall's 0.22.
    roof.moveTo(hx - width * 0.02, hy);
    roof.lineTo(hx + width * 0.11, hy - height * 0.06);
    roof.lineTo(hx + width * 0.24, hy);
    p.drawPath(roof);
    p.setBrush(QColor(110, 160, 220));
    p.drawRect(QRectF(hx + width * 0.03, hy + height * 0.02, width * 0.04, height * 0.03));
    p.drawRect(QRectF(hx + width * 0.15, hy + height * 0.02, width * 0.04, height * 0.03));
    p.end();
    return jpeg(image, kPhotoQuality);
}

std::string banner(std::uint32_t seed, int width, int height)
{
    Dice dice(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from corner to corner, between two hues drawn independently.
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, QColor::fromHsv(dice.range(0, 359), 120, 240));
    fill.setColorAt(1, QColor::fromHsv(dice.range(0, 359), 160, 200));
    p.fillRect(image.rect(), fill);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromHsv(dice.range(0, 359), 140, 250, 150));
        // The radius is in pixels and does not grow with the banner. Centres may fall on the
        // edges, where circles are cut off.
        const double r = dice.range(10, 40);
        p.drawEllipse(QPointF(dice.range(0, width), dice.range(0, height)), r, r);
    }
    p.end();
    return jpeg(image, kPhotoQuality);
}

} // namespace demophotos
