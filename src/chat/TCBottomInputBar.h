#pragma once

#include "platform/foundation/Error.h"
#include "platform/kits/im/ImMessage.h"

#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class TCBottomInputBar;
class RecoderAnimationView;

namespace platform {
class ViewController;
} // namespace platform

// What the location picker is handed (argument "sendLocation") to send a place.
using TCLocationSend = std::function<void(double latitude, double longitude, const QString &address)>;
Q_DECLARE_METATYPE(TCLocationSend)

// What the bar hands its chat screen.
class TCInputBottomBarDelegate
{
public:
    virtual ~TCInputBottomBarDelegate() = default;
    virtual void TCInputBottomBarSendMessage(TCBottomInputBar *bar, const QString &text) {}
    virtual void TCInputBottomBarSendPicture(TCBottomInputBar *bar, const QImage &image) {}
    virtual void TCInputBottomBarSendAudioMessage(TCBottomInputBar *bar, const platform::ImMessageBody &voice) {}
    virtual void TCInputBottomBarSendLocation(TCBottomInputBar *bar, double latitude, double longitude,
                                              const QString &address) {}
};

// A button that remembers whether the last move and release were inside
// itself grown by 10 points on every side.
class TCCustomButton final : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    [[nodiscard]] bool isTouchUpInside() const { return m_isTouchUpInside; }
    [[nodiscard]] bool isTouchMoveInside() const { return m_isTouchMoveInside; }
    [[nodiscard]] static bool isInsideEnlarged(const QPointF &point, const QSizeF &size);

signals:
    void dragInside();
    void dragOutside();
    void touchUpOutside();

protected:
    // A finger lifted within the grown edge still counts as on the button.
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_isTouchUpInside = false;
    bool m_isTouchMoveInside = false;
};

// The recording the voice panel drives; lent by the audio device manager.
// Until it is installed the microphone counts as unavailable.
struct TCVoiceRecording
{
    std::function<bool()> microphoneAvailable;
    std::function<bool()> canRecord;
    std::function<double()> peekRecorderVoiceMeter; // 0..1
    std::function<void(const QString &fileName)> startRecording;
    // (AMR path, whole seconds, error), on any thread.
    std::function<void(std::function<void(const QString &, int, const std::optional<platform::Error> &)>)> stopRecording;
    std::function<void()> cancelRecording;

    static void install(TCVoiceRecording recording);
    [[nodiscard]] static const TCVoiceRecording &installed();
};

// The 45-point strip at the bottom of a chat: plus button, text field, emoji
// button, and the panels that open under it in place of the keyboard: the
// emoji panel, the function panel (图片, 相机, 位置, 语音) and the voice panel.
class TCBottomInputBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 45;
    enum class Panel { None, Keyboard, Emoji, Function, Voice };
    static inline const QString kHoldToTalk = QStringLiteral("按住开始说话");
    static inline const QString kSlideUpToCancel = QStringLiteral("向上滑动取消发送");
    static inline const QString kReleaseToCancel = QStringLiteral("松开手指取消发送");
    static constexpr int kEmojiPerPage = 23;

    // A bar across the bottom of `controller`'s view.
    static TCBottomInputBar *inputBarWithSuperVC(platform::ViewController *controller);
    explicit TCBottomInputBar(const QRect &frame, QWidget *parent = nullptr);

    void setDelegate(TCInputBottomBarDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] platform::ViewController *superViewController() const { return m_superViewController; }

    [[nodiscard]] Panel panel() const { return m_panel; }
    [[nodiscard]] int panelHeight() const;
    [[nodiscard]] bool isAdditonButtonOpened() const { return m_isAdditonButtonOpened; }
    // Closes any panel and leaves the text field.
    void endEditing();

    [[nodiscard]] QLineEdit *inputTextView() const { return m_inputTextView; }
    [[nodiscard]] TCCustomButton *additionalButton() const { return m_additionalButton; }
    [[nodiscard]] TCCustomButton *emotionButton() const { return m_emotionButton; }
    [[nodiscard]] QPushButton *keyboardButton() const { return m_keyboardButton; }
    [[nodiscard]] QLabel *recoderTimeLabel() const { return m_recoderTimeLabel; }
    [[nodiscard]] QLabel *promotLabel() const { return m_promotLabel; }
    [[nodiscard]] QWidget *panelView() const { return m_panelView; }
    [[nodiscard]] const QStringList &faces() const { return m_faces; }
    // The emoji panel's keys (tag = index into faces), its delete keys and send key.
    [[nodiscard]] QList<QPushButton *> emojiButtons() const { return m_emojiButtons; }
    [[nodiscard]] QList<QPushButton *> deleteButtons() const { return m_deleteButtons; }
    [[nodiscard]] QPushButton *sendButton() const { return m_sendButton; }
    [[nodiscard]] QList<QAbstractButton *> functionButtons() const { return m_functionButtons; }
    [[nodiscard]] TCCustomButton *recordButton() const { return m_recordButton; }

    // "m:ss" of whole seconds.
    [[nodiscard]] static QString elapsedText(qint64 seconds);
    // The text with its last grapheme removed.
    [[nodiscard]] static QString removingLastGrapheme(const QString &text);

signals:
    void panelHeightChanged(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setSuperViewController(platform::ViewController *controller);
    void additionalButtonCliked();
    void emotionButtonClicked();
    void keyboardButtonClicked();
    void functionButtonCliked(int index);
    void emojBtnClicked(int index);
    void deleteButtonClicked();
    void sendButtonClicked();
    void sendTextMessage(const QString &text);
    void showPanel(Panel panel);
    QWidget *makeEmojiPanel();
    QWidget *makeFunctionPanel();
    QWidget *makeVoicePanel();
    void setIsAdditonButtonOpened(bool opened);
    void recorderBtnTouchDown();
    void recorderBtnTouchUpInside();
    void recorderBtnTouchUpOutside();
    void finishRecording();
    void cancelRecording();
    void stopWaves();
    void refreshTime();

    QPointer<platform::ViewController> m_superViewController;
    TCInputBottomBarDelegate *m_delegate = nullptr;
    Panel m_panel = Panel::None;
    bool m_isAdditonButtonOpened = false;
    TCCustomButton *m_additionalButton = nullptr;
    QLineEdit *m_inputTextView = nullptr;
    QLabel *m_recoderTimeLabel = nullptr;
    TCCustomButton *m_emotionButton = nullptr;
    QPushButton *m_keyboardButton = nullptr;
    QWidget *m_panelView = nullptr;
    QWidget *m_emojiPanel = nullptr;
    QStringList m_faces;
    QList<QPushButton *> m_emojiButtons;
    QList<QPushButton *> m_deleteButtons;
    QPushButton *m_sendButton = nullptr;
    QList<QAbstractButton *> m_functionButtons;
    TCCustomButton *m_recordButton = nullptr;
    QLabel *m_promotLabel = nullptr;
    RecoderAnimationView *m_leftAnimationView = nullptr;
    RecoderAnimationView *m_rightAnimationView = nullptr;
    QDateTime m_recoderStartTime;
    int m_recoderTimer = 0;
    bool m_recording = false;

    void timerEvent(QTimerEvent *event) override;
};
