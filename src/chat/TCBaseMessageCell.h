#pragma once

#include "chat/UUMessageCellFrameModel.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class QLabel;
class QToolButton;
class TCBubbleImageView;

namespace platform {
class ImageView;
class ViewController;
} // namespace platform

// Base of every message cell: the row it shows, the chat screen (weakly) and
// the sender's name. A cell does no layout of its own: it copies the row's
// frames onto its views and styles the bubble by who sent the message.
class TCBaseMessageCell : public platform::TableViewCell
{
    Q_OBJECT

public:
    explicit TCBaseMessageCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    [[nodiscard]] const UUMessageCellFramePtr &messageFrameModel() const { return m_messageFrameModel; }
    // Each kind of cell replaces this: stores the row and shows it.
    virtual void setMessageFrameModel(const UUMessageCellFramePtr &row);

    [[nodiscard]] platform::ViewController *superViewController() const { return m_superViewController; }
    void setSuperViewController(platform::ViewController *controller) { m_superViewController = controller; }

    [[nodiscard]] QLabel *userNameLabel() const { return m_userNameLabel; }
    [[nodiscard]] platform::ImageView *headImageView() const { return m_headImageView; }
    [[nodiscard]] QWidget *messageView() const { return m_messageView; }
    [[nodiscard]] TCBubbleImageView *messageBackgroundView() const { return m_messageBackgroundView; }

    // The head image a row shows: the signed-in user's own picture for their
    // messages, else the model's; none for an empty path.
    [[nodiscard]] static QUrl headImageUrlFor(const MessageModel &model);

    // A tap on the bubble goes to messageViewTapped(); elsewhere the row is selected.
    bool tappedAt(const QPoint &point) override;

    // Beside the user's own bubble: a grey mark while the message is on its
    // way, a red one when it failed (a tap on it asks for resendTapped), none
    // once delivered. `state` is the message's delivery state.
    void setDeliveryState(int state);
    [[nodiscard]] QToolButton *deliveryButton() const { return m_deliveryButton; }

signals:
    void resendTapped(const QString &messageId);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // What a tap on the bubble does; false when this kind of row does nothing.
    virtual bool messageViewTapped() { return false; }

    // The parts every message cell has: the head image and the name label on
    // the cell, the bubble image inside `messageView` (which the cell owns).
    void installMessageView(QWidget *messageView);
    // Stores the row; when its message is of `kind`, places the head image,
    // bubble and name from the row's frames, styles the bubble and loads the
    // head image, and answers true. Another kind leaves the views alone.
    bool showRowOfKind(const UUMessageCellFramePtr &row, int kind);

    UUMessageCellFramePtr m_messageFrameModel;

private:
    QPointer<platform::ViewController> m_superViewController;
    QLabel *m_userNameLabel = nullptr;
    platform::ImageView *m_headImageView = nullptr;
    QWidget *m_messageView = nullptr;
    TCBubbleImageView *m_messageBackgroundView = nullptr;
    QToolButton *m_deliveryButton = nullptr;
    bool m_showsRow = false; // the views show the stored row (a row of another kind leaves them alone)
};
