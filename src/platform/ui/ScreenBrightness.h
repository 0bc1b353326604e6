#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace platform {

// The screen's brightness, 0 to 1. The machine gives the app no control of
// its display, so the app dims itself: a layer over the key window that lets
// touches through and darkens the screens under it. Main thread only.
class ScreenBrightness final : public QObject
{
    Q_OBJECT

public:
    static ScreenBrightness &shared();

    [[nodiscard]] double brightness() const { return m_brightness; }
    // Clamped to 0...1; the layer follows at once.
    void setBrightness(double brightness);
    // Darkness of the layer over the window now (0 at full brightness).
    [[nodiscard]] double dimming() const;

signals:
    void brightnessChanged(double brightness);

private:
    ScreenBrightness() = default;
    void updateLayer();

    double m_brightness = 1.0;
    QPointer<QWidget> m_layer;
};

} // namespace platform
