#pragma once

#include "platform/ui/WeakDelegate.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace platform {
class ActivityIndicatorView;
class ImageView;
} // namespace platform

enum LQMonitorDisplayState : unsigned {
    LQMonitorDisplayStateLoading = 0,
    LQMonitorDisplayStatePlaying = 1,
    LQMonitorDisplayStateBlank = 2,
    LQMonitorDisplayStateMessage = 3,
    LQMonitorDisplayStateStopped = 4,
};

class LQMonitorDisplayViewDelegate
{
public:
    virtual ~LQMonitorDisplayViewDelegate() = default;
    virtual void DisplayViewStopBtnClicked() {}
    virtual void DisplayViewPlayBtnClicked() {}
    // The full-screen button: full screen on, or back into the list.
    virtual void DisplayViewFullScreenBtnClicked() {}
};

// One camera's live picture on black, with a stop button, a play button, a
// spinner and a message label, switched between by one state value.
class LQMonitorDisplayView final : public QWidget
{
    Q_OBJECT

public:
    explicit LQMonitorDisplayView(QWidget *parent = nullptr);

    [[nodiscard]] unsigned state() const { return m_state; }
    // Values above 4 count as the blank state.
    void setState(unsigned state);

    // Not owned; forgotten when it is a QObject that dies.
    void setDelegate(LQMonitorDisplayViewDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] LQMonitorDisplayViewDelegate *delegate() const { return m_delegate.get(); }

    [[nodiscard]] platform::ImageView *imageView() const { return m_imageView; }
    [[nodiscard]] QPushButton *stopButton() const { return m_stopButton; }
    [[nodiscard]] QPushButton *playButton() const { return m_playButton; }
    // Always shown, so full screen can be left in any state; its text
    // tells which way it turns.
    [[nodiscard]] QPushButton *fullScreenButton() const { return m_fullScreenButton; }
    void setFullScreen(bool fullScreen);
    [[nodiscard]] platform::ActivityIndicatorView *activityIndicator() const { return m_activityIndicator; }
    [[nodiscard]] QLabel *msgLabel() const { return m_msgLabel; }

    void stopBtnClicked();
    void playButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::ImageView *const m_imageView;
    QPushButton *const m_stopButton;
    QPushButton *const m_playButton;
    QPushButton *const m_fullScreenButton;
    platform::ActivityIndicatorView *const m_activityIndicator;
    QLabel *const m_msgLabel;
    platform::WeakDelegate<LQMonitorDisplayViewDelegate> m_delegate;
    unsigned m_state = LQMonitorDisplayStateLoading;
};
