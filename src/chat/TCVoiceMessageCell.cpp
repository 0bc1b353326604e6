/*
 * Shows a voice message as an icon and its length, and passes taps on to the screen.
 * setMessageFrameModel picks the picture set by sender, places icon and label inside the bubble
 * and starts or stops the animation from the message's isPlaying. A timer steps through three
 * pictures by way of showFrame. A tap goes from messageViewTapped to messageViewClicked and on to
 * the delegate.
 */
#include "chat/TCVoiceMessageCell.h"

#include "chat/TCMessageBackgroundImageConfig.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/TextColor.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

namespace {
constexpr int kVoiceKind = 5;
constexpr int kAnimationMs = 1000; // three pictures a second, without end
} // namespace

TCVoiceMessageCell::TCVoiceMessageCell(QWidget *parent) : TCBaseMessageCell(kReuseIdentifier, parent)
{
    auto *bubble = new QWidget;
    installMessageView(bubble);
    m_messageLabel = new QLabel(bubble);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    QFont font = m_messageLabel->font();
    font.setPixelSize(13);
    m_messageLabel->setFont(font);
    m_voiceAnimateView = new QLabel(bubble);
    m_voiceAnimateView->setScaledContents(true);
    m_animation = new QTimer(this);
    m_animation->setInterval(kAnimationMs / 3);
    // Wraps round as 0, 1, 2, 0; the interval is 1000 / 3 = 333 ms in whole numbers.
    connect(m_animation, &QTimer::timeout, this, [this] { showFrame((m_frame + 1) % 3); });
}

TCVoiceMessageCellDelegate *TCVoiceMessageCell::delegate() const
{
    // Looked up at each call rather than stored. The cast gives null when the controller does not
    // implement the interface, and the tap is then dropped.
    return dynamic_cast<TCVoiceMessageCellDelegate *>(superViewController());
}

void TCVoiceMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &row)
{
    if (!showRowOfKind(row, kVoiceKind))
        return;
    const MessageModel &model = *row->message();
    const auto &style = TCMessageBackgroundImageConfig::configFor(model.isSender);
    const QString prefix = model.isSender ? QStringLiteral("chat_animation_white") : QStringLiteral("chat_animation");
    m_frames = {prefix + QLatin1Char('1'), prefix + QLatin1Char('2'), prefix + QLatin1Char('3')};
    m_stillImage = prefix + QLatin1Char('3');

    const QRectF b(QPointF(0, 0), row->contentFrame().size());
    const ChatEdgeInsets &inset = style.contentInset;
    // The icon is a square, 4 below the top inset and 4 above the bottom one: a bubble 40 high
    // with insets of 8 gives 40 - 24 = 16.
    const qreal side = b.height() - (inset.top + inset.bottom + 8);
    QRectF icon;
    QRectF label;
    // Sent rows are placed from the right edge, with the label left of the icon. In a bubble 94
    // wide the icon starts at 94 - 8 - 16 - 10 = 60 and the label spans 8 to 55. A received row
    // has its icon at 16 + 5 = 21 and its label from 47.
    if (model.isSender) {
        icon = QRectF(b.x() + b.width() - inset.left - side - 10, b.y() + inset.top + 4, side, side);
        label = QRectF(icon.x() - b.width() / 2 - 5, b.y() + inset.top, b.width() / 2,
                       b.height() - (inset.top + inset.bottom));
        m_messageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        icon = QRectF(b.x() + inset.left + 5, b.y() + inset.top + 4, side, side);
        label = QRectF(icon.right() + 10, b.y() + inset.top, b.width() / 2, b.height() - (inset.top + inset.bottom));
        m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_voiceAnimateView->setGeometry(icon.toRect());
    m_messageLabel->setGeometry(label.toRect());
    platform::setTextColor(m_messageLabel, style.textColor);
    m_messageLabel->setText(QStringLiteral("%1\"").arg(model.time));
    // Set on each fill, because a reused cell may still be animating for its earlier row. A
    // playing row starts again from the first picture.
    if (model.isPlaying)
        startAnimating();
    else
        stopAnimating();
}

void TCVoiceMessageCell::showFrame(int index)
{
    m_frame = index;
    // The list is empty until a voice row has been set, so the index is checked before use.
    if (index >= 0 && index < m_frames.size())
        m_voiceAnimateView->setPixmap(QPixmap::fromImage(platform::imageNamed(m_frames.at(index))));
}

void TCVoiceMessageCell::startAnimating()
{
    showFrame(0);
    m_animation->start();
}

void TCVoiceMessageCell::stopAnimating()
{
    m_animation->stop();
    m_voiceAnimateView->setPixmap(QPixmap::fromImage(platform::imageNamed(m_stillImage)));
}

bool TCVoiceMessageCell::isAnimating() const
{
    return m_animation->isActive();
}

void TCVoiceMessageCell::messageViewClicked()
{
    TCVoiceMessageCellDelegate *receiver = delegate();
    if (receiver && m_messageFrameModel && m_messageFrameModel->message())
        receiver->voiceMessageCellMessageViewClickedWithMessage(this, m_messageFrameModel->message());
}
