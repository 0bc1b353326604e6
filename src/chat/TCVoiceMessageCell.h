#pragma once

#include "chat/TCBaseMessageCell.h"

#include <QStringList>

class QLabel;
class QTimer;
class TCVoiceMessageCell;

// Told when the bubble of a voice message is tapped; the chat screen plays it.
class TCVoiceMessageCellDelegate
{
public:
    virtual ~TCVoiceMessageCellDelegate() = default;
    virtual void voiceMessageCellMessageViewClickedWithMessage(TCVoiceMessageCell *cell,
                                                               const MessageModelPtr &message) = 0;
};

// A voice message: a loudspeaker icon that animates while it plays and the
// length in seconds, in the sender's bubble.
class TCVoiceMessageCell final : public TCBaseMessageCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("VoiceMessageCell");

    explicit TCVoiceMessageCell(QWidget *parent = nullptr);

    void setMessageFrameModel(const UUMessageCellFramePtr &row) override;

    // The chat screen that holds the cell, when it answers taps.
    [[nodiscard]] TCVoiceMessageCellDelegate *delegate() const;

    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] QLabel *voiceAnimateView() const { return m_voiceAnimateView; }

    void messageViewClicked();

protected:
    bool messageViewTapped() override
    {
        messageViewClicked();
        return true;
    }

private:
    void showFrame(int index);

    QLabel *m_messageLabel = nullptr;
    QLabel *m_voiceAnimateView = nullptr;
    QTimer *m_animation = nullptr;
    QStringList m_frames;
    QString m_stillImage;
    int m_frame = 0;
};
