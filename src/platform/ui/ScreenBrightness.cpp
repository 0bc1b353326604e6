/*
 * Dims the app by laying a translucent black widget over the key window. setBrightness() stores
 * the clamped value, has updateLayer() find or create the layer, and then emits the signal. The
 * layer watches its window's events to keep covering it.
 */
#include "platform/ui/ScreenBrightness.h"

#include "platform/ui/PhoneWindow.h"

#include <QEvent>
#include <QPainter>

namespace platform {

namespace {

// The darkest the layer gets: at brightness 0 the screen is dim, not black.
constexpr double kMaxDimming = 0.75;

class DimmingLayer final : public QWidget
{
public:
    explicit DimmingLayer(QWidget *window)
        : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Children added later would stack above the layer, so it listens for them as well as for
        // resizes.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }

    void setDimming(double dimming)
    {
        m_dimming = dimming;
        setVisible(dimming > 0);
        raise();
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Stays over the window's whole face and above what is added later.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Brightness 0.4 gives a dimming of 0.45 and so an alpha of 114 out of 255.
        painter.fillRect(rect(), QColor(0, 0, 0, int(m_dimming * 255)));
    }

private:
    double m_dimming = 0;
};

} // namespace

ScreenBrightness &ScreenBrightness::shared()
{
    static ScreenBrightness brightness;
    return brightness;
}

void ScreenBrightness::setBrightness(double brightness)
{
    brightness = qBound(0.0, brightness, 1.0);
    // qFuzzyCompare() is unreliable near zero, hence the shift by 1 on both sides.
    if (qFuzzyCompare(brightness + 1, m_brightness + 1))
        return;
    m_brightness = brightness;
    updateLayer();
    emit brightnessChanged(m_brightness);
}

double ScreenBrightness::dimming() const
{
    return (1.0 - m_brightness) * kMaxDimming;
}

void ScreenBrightness::updateLayer()
{
    auto *window = PhoneWindow::keyWindow();
    // With no key window the brightness is still stored and signalled, and the next change tries
    // again.
    if (!window)
        return;
    auto *layer = static_cast<DimmingLayer *>(m_layer.data());
    // The layer is a child of its window and dies with it, which clears the QPointer; a different
    // key window gets a new layer.
    if (!layer || layer->parentWidget() != window) {
        delete m_layer.data();
        layer = new DimmingLayer(window);
        m_layer = layer;
    }
    layer->setDimming(dimming());
}

} // namespace platform
