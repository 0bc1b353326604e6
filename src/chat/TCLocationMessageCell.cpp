/*
 * Draws a place message as a fixed map picture cut to the bubble's outline, with a pin and the
 * address on top, and pushes the map screen on a tap. Filling the row lays the children out from
 * the message view's size and hands the style, then the strip, to BubbleMaskedMap, which composes
 * them when it paints. The coordinates play no part in the drawing; only the tap reads them.
 */
#include "chat/TCLocationMessageCell.h"

#include "chat/TCBubbleImageView.h"
#include "chat/TCLocationShowViewController.h"
#include "chat/TCMessageBackgroundImageConfig.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

constexpr int kLocationKind = 4;
constexpr int kPinSize = 25;

// The map picture and the address strip cut to the bubble's outline: the
// bubble image stretched by its caps gives the shape, the picture takes its place.
class BubbleMaskedMap final : public QWidget
{
public:
    explicit BubbleMaskedMap(QWidget *parent) : QWidget(parent)
    {
        // Lets presses fall through to the bubble beneath instead of stopping at the picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_picture = platform::imageNamed(QStringLiteral("location_placehold"));
    }

    void setStyle(const TCMessageBackgroundImageConfig &style)
    {
        m_bubble = platform::imageNamed(style.normalImage);
        m_caps = style.imageInset;
        // Drops the strip of the earlier row, so setStrip() has to follow setStyle() or the dark
        // band is lost.
        m_strip = QRect();
        update();
    }
    void setStrip(const QRect &strip)
    {
        m_strip = strip;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (width() <= 0 || height() <= 0)
            return;
        // Composed off screen because the masking below depends on the canvas holding the bubble's
        // alpha alone; on the widget itself, whatever is already painted behind would count as
        // part of the shape.
        QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            if (!m_bubble.isNull()) {
                const QPixmap pixmap = QPixmap::fromImage(m_bubble);
                const qreal ratio = m_bubble.devicePixelRatio();
                const QMargins caps(int(m_caps.left), int(m_caps.top), int(m_caps.right), int(m_caps.bottom));
                // Target margins are in points, source margins in the image's own pixels: a
                // 10-point cap at a ratio of 2 is 20 pixels in the pixmap. The corners keep their
                // size while the middle stretches.
                const QMargins source(int(m_caps.left * ratio), int(m_caps.top * ratio), int(m_caps.right * ratio),
                                      int(m_caps.bottom * ratio));
                qDrawBorderPixmap(&painter, rect(), caps, pixmap, pixmap.rect(), source);
            } else {
                // Without a bubble image an opaque rectangle serves as the shape; on an empty
                // canvas the next step would draw nothing.
                painter.fillRect(rect(), Qt::white);
            }
            // SourceAtop keeps the alpha already on the canvas, so the picture and the band appear
            // only where the bubble was painted.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.drawImage(rect(), m_picture);
            // Only the strip's top and height are used; the band runs the full width and the
            // outline trims its ends.
            if (!m_strip.isEmpty())
                painter.fillRect(QRect(0, m_strip.y(), width(), m_strip.height()), QColor(0, 0, 0, 178));
        }
        QPainter(this).drawImage(0, 0, canvas);
    }

private:
    QImage m_bubble;
    QImage m_picture;
    ChatEdgeInsets m_caps;
    QRect m_strip;
};

} // namespace

TCLocationMessageCell::TCLocationMessageCell(QWidget *parent) : TCBaseMessageCell(kReuseIdentifier, parent)
{
    auto *bubble = new QWidget;
    installMessageView(bubble);
    m_mapView = new BubbleMaskedMap(bubble);
    m_addressLabel = new QLabel(bubble);
    m_addressLabel->setTextFormat(Qt::PlainText); // a peer's text
    m_addressLabel->setAlignment(Qt::AlignCenter);
    m_addressLabel->setWordWrap(true);
    m_addressLabel->setFont(UIScreenBounds::systemFont(12));
    m_addressLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_placeImgeView = new QLabel(bubble);
    // The picture keeps its pixel density; the label sizes it in points.
    m_placeImgeView->setScaledContents(true);
    m_placeImgeView->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("chooser-moment-icon-place"))));
    m_placeImgeView->resize(kPinSize, kPinSize);
}

void TCLocationMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &row)
{
    if (!showRowOfKind(row, kLocationKind))
        return;
    const MessageModel &model = *row->message();
    const auto &style = TCMessageBackgroundImageConfig::configFor(model.isSender);
    const QSize bubble = messageView()->size();
    m_mapView->setGeometry(QRect(QPoint(0, 0), bubble));
    // Centres the pin in the part above the address. In a 200 by 120 bubble that is x = 100 -
    // 12.5, cut to 87, and y = 50 - 12.5, cut to 37.
    m_placeImgeView->move(int(bubble.width() * 0.5 - kPinSize / 2.0), int((bubble.height() - kAddressHeight) * 0.5 - kPinSize / 2.0));
    const QRect strip(int(style.boundsInset.left), int(bubble.height() - kAddressHeight - style.boundsInset.top),
                      int(bubble.width() - style.boundsInset.left - style.boundsInset.right), kAddressHeight);
    m_addressLabel->setGeometry(strip);
    m_addressLabel->setText(QStringLiteral(" %1 ").arg(model.address));
    auto *map = static_cast<BubbleMaskedMap *>(m_mapView);
    map->setStyle(style);
    map->setStrip(strip);
    m_mapView->lower();
    messageBackgroundView()->lower();
}

TCLocationShowViewController *TCLocationMessageCell::messageViewClicked()
{
    if (!m_messageFrameModel || !m_messageFrameModel->message() || m_messageFrameModel->message()->type != kLocationKind)
        return nullptr;
    const MessageModel &model = *m_messageFrameModel->message();
    auto *controller = superViewController();
    auto *navigation = controller ? controller->navigationController() : nullptr;
    // A point off the globe has no map to show.
    if (!navigation || !model.hasLocation)
        return nullptr;
    auto *show = new TCLocationShowViewController;
    // The screen reads the point and the address once, when its view loads, so both are set before
    // the push.
    show->setLocation({model.latitude, model.longitude});
    show->setAddress(model.address);
    show->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(show, true);
    return show;
}
