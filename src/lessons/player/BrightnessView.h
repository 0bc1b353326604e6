#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPainter;
class QTimer;
class QVariantAnimation;

// The square that shows the screen's brightness as sixteen segments when it
// changes and fades three seconds after it appeared. It only watches the
// brightness; it also keeps the lock and landscape flags of its player.
// One instance per player kind, placed in the key window of its first use.
// The players' volume is shown by a twin of the same look.
class BrightnessView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 155;
    static constexpr int kSegments = 16;

    [[nodiscard]] bool isLockScreen() const { return m_isLockScreen; }
    void setIsLockScreen(bool locked) { m_isLockScreen = locked; }
    [[nodiscard]] bool isAllowLandscape() const { return m_isAllowLandscape; }
    void setIsAllowLandscape(bool allow) { m_isAllowLandscape = allow; }

    // Segments shown now.
    [[nodiscard]] int visibleSegments() const;
    [[nodiscard]] double alpha() const { return m_alpha; }

    void updateLongView(double brightness);
    void appearSoundView();
    void disAppearSoundView();

protected:
    enum class Kind { Brightness, Volume };
    explicit BrightnessView(Kind kind = Kind::Brightness);
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void setAlpha(double alpha);
    void paintSpeaker(QPainter &painter) const;

    const Kind m_kind;
    QList<bool> m_segments;
    QTimer *const m_timer;
    QVariantAnimation *const m_fade;
    double m_alpha = 0;
    bool m_isLockScreen = false;
    bool m_isAllowLandscape = false;
};

// The URL player's indicator.
class QPBrightnessView final : public BrightnessView
{
    Q_OBJECT

public:
    static QPBrightnessView *sharedBrightnesView();
    QPBrightnessView() = default; // through sharedBrightnesView() only
};

// The lesson players' volume, shown when a pan changes it.
class PlayerVolumeView final : public BrightnessView
{
    Q_OBJECT

public:
    static PlayerVolumeView *sharedVolumeView();
    PlayerVolumeView()
        : BrightnessView(Kind::Volume)
    {
    } // through sharedVolumeView() only
    void showVolume(double volume);
};

// The on-demand player's indicator.
class KestrelBrightnessView final : public BrightnessView
{
    Q_OBJECT

public:
    static KestrelBrightnessView *sharedBrightnesView();
    KestrelBrightnessView() = default; // through sharedBrightnesView() only
};
