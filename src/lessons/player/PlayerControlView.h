#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QWidget>

namespace platform {
class ActivityIndicatorView;
}

// A player button drawn from its images: normal, selected (checked) and
// disabled looks.
class PlayerButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PlayerButton(const QString &normal, const QString &selected = {}, const QString &disabled = {},
                          QWidget *parent = nullptr);
    // Selected is the player's to set (playing, full screen, locked), never the click's.
    void setSelected(bool selected)
    {
        m_isSelected = selected;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setNormalImage(const QString &name);
    [[nodiscard]] QString shownImageName() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_normal;
    QString m_selected;
    QString m_disabled;
    bool m_isSelected = false;
};

// The thin bar of the loaded part behind the position slider.
class PlayerProgressView final : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0;
};

// The controls over a lesson player's picture: a top bar (download, the
// document/video switch when asked for, share), a bottom bar (play, times,
// buffer bar under the slider, full screen), and the back, lock and replay
// buttons, a spinner and a centre label on the face. It builds, places,
// resets, shows and hides them; the player wires and fills them.
class PlayerControlView : public QWidget
{
    Q_OBJECT

public:
    ~PlayerControlView() override;

    [[nodiscard]] QWidget *topImageView() const { return m_top; }
    [[nodiscard]] QWidget *bottomImageView() const { return m_bottom; }
    [[nodiscard]] PlayerButton *backBtn() const { return m_back; }
    [[nodiscard]] PlayerButton *shareBtn() const { return m_share; }
    [[nodiscard]] PlayerButton *downLoadBtn() const { return m_download; }
    [[nodiscard]] PlayerButton *hiddenDocVideoBtn() const { return m_docSwitch; } // null without the switch
    [[nodiscard]] PlayerButton *startBtn() const { return m_start; }
    [[nodiscard]] QLabel *currentTimeLabel() const { return m_currentTime; }
    [[nodiscard]] QLabel *totalTimeLabel() const { return m_totalTime; }
    [[nodiscard]] PlayerProgressView *progressView() const { return m_progress; }
    [[nodiscard]] QSlider *videoSlider() const { return m_slider; }
    [[nodiscard]] PlayerButton *fullScreenBtn() const { return m_fullScreen; }
    [[nodiscard]] PlayerButton *lockBtn() const { return m_lock; }
    [[nodiscard]] QLabel *horizontalLabel() const { return m_horizontal; }
    [[nodiscard]] platform::ActivityIndicatorView *activity() const { return m_activity; }
    [[nodiscard]] PlayerButton *repeatBtn() const { return m_repeat; }

    // Slider, buffer bar and times at zero, no replay button or centre label,
    // clear background.
    void resetControlView();
    void showControlView();
    void hideControlView();
    [[nodiscard]] bool barsShown() const { return m_barsShown; }

    // The back button's distance from the top and leading edges.
    void setBackButtonOffsets(int top, int leading);
    void setBackgroundColor(const QColor &color);
    [[nodiscard]] QColor backgroundColor() const { return m_background; }

protected:
    PlayerControlView(bool withDocSwitch, QWidget *parent);
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutControls();

    QWidget *const m_top;
    QWidget *const m_bottom;
    PlayerButton *const m_start;
    QLabel *const m_currentTime;
    PlayerProgressView *const m_progress;
    QSlider *const m_slider;
    PlayerButton *const m_fullScreen;
    QLabel *const m_totalTime;
    PlayerButton *const m_download;
    PlayerButton *const m_docSwitch;
    PlayerButton *const m_share;
    PlayerButton *const m_lock;
    PlayerButton *const m_back;
    platform::ActivityIndicatorView *const m_activity;
    PlayerButton *const m_repeat;
    QLabel *const m_horizontal;
    QColor m_background = Qt::transparent;
    int m_backTop = 5;
    int m_backLeading = 15;
    bool m_barsShown = true;
};

// The URL player's controls.
class QPPlayerControlView final : public PlayerControlView
{
    Q_OBJECT

public:
    explicit QPPlayerControlView(QWidget *parent = nullptr)
        : PlayerControlView(false, parent)
    {
    }
};

// The on-demand player's controls, with the document/video switch.
class KestrelPlayerControlView final : public PlayerControlView
{
    Q_OBJECT

public:
    explicit KestrelPlayerControlView(QWidget *parent = nullptr)
        : PlayerControlView(true, parent)
    {
    }
};
