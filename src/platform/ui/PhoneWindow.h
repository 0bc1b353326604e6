#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

namespace platform {

// The phone: a fixed-size top-level window (375 x 667 points by default)
// that shows one root screen. One point is one device-independent pixel.
class PhoneWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{375, 667};

    explicit PhoneWindow(const QSize &size = kDefaultSize, QWidget *parent = nullptr);
    ~PhoneWindow() override;

    // Takes ownership; the old root disappears and is deleted later.
    void setRootViewController(ViewController *controller);
    [[nodiscard]] ViewController *rootViewController() const { return m_root; }
    // The screen in front: the root or the last screen it presents.
    [[nodiscard]] ViewController *topViewController() const;

    // For a first frame covered whole by something else (a launch advert):
    // before the window shows, the root may be kept off screen, built but
    // neither shown nor appearing, until revealRoot(), so that the cover
    // shows without waiting for the root's screens to be laid out. A new
    // root shows at once.
    void holdRoot();
    void revealRoot();

    // The window alerts and HUDs go to: the last phone window shown.
    [[nodiscard]] static PhoneWindow *keyWindow();
    void makeKeyAndVisible();

    // Portrait size as given; landscape swaps the sides. Refused (false)
    // when the screen in front does not allow the orientation.
    [[nodiscard]] InterfaceOrientation interfaceOrientation() const { return m_orientation; }
    bool rotateTo(InterfaceOrientation orientation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rootAppears();

    QPointer<ViewController> m_root;
    bool m_rootHeld = false;
    QSize m_portraitSize;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
};

// Reads "--screen WxH" (e.g. 320x480, 320x568, 375x667, 414x736) and removes
// it from `arguments`; anything missing or malformed gives 375 x 667, and
// what was wrong with it goes to `error` when one is given, or else to the
// log with the size taken instead.
[[nodiscard]] QSize parseScreenSize(QStringList &arguments, QString *error = nullptr);

} // namespace platform
