#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class TCChatNoticeView;

class TCChatNoticeViewDelegate
{
public:
    virtual ~TCChatNoticeViewDelegate() = default;
    virtual void ChatNoticeViewClicked(TCChatNoticeView *view) {}
};

// The pink banner: the messaging connection is down (type 1), the account
// signed in on another device (type 2) or the phone cannot keep messages, its
// storage full (type 3). Its owner shows it and answers the tap.
class TCChatNoticeView final : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kNetworkText = QStringLiteral("当前网络不可用，请检查您的网络设置");
    static inline const QString kOtherDeviceText = QStringLiteral("账号在另一台设备上登录，点击重新登录");
    static inline const QString kStorageFullText = QStringLiteral("手机存储空间不足，消息暂时无法保存");

    explicit TCChatNoticeView(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] bool showSpearLine() const { return m_showSpearLine; }
    void setShowSpearLine(bool show);
    [[nodiscard]] int messageType() const { return m_messageType; }
    // 1 the network text, 2 the signed-in-elsewhere text, 3 the storage-full
    // text; others change nothing.
    void setMessageType(int type);
    // Non-owning; the owner outlives its banner.
    void setDelegate(TCChatNoticeViewDelegate *delegate) { m_delegate = delegate; }

    // The chat screen lays it over its list at alpha 0.8.
    void setBackgroundAlpha(double alpha) { m_backgroundAlpha = alpha; update(); }

    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] QWidget *spearLine() const { return m_line; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configChatNoticeViewUI();

    TCChatNoticeViewDelegate *m_delegate = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QWidget *m_line = nullptr;
    bool m_showSpearLine = false;
    int m_messageType = 0;
    double m_backgroundAlpha = 1.0;
};
