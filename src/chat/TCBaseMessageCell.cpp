#include "chat/TCBaseMessageCell.h"

#include <QMouseEvent>

#include "chat/ChatContacts.h"
#include "chat/TCBubbleImageView.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QToolButton>

namespace {

const QString kHeadPlaceholder = QStringLiteral("teacherholderImage");
constexpr int kDeliveryMarkSide = 22;
constexpr int kDeliveryMarkGap = 6;
// The kit's delivery states (platform::ImDeliveryState).
constexpr int kStateDelivered = 2;
constexpr int kStateFailed = 3;
const QString kSendingStyle = QStringLiteral(
    "QToolButton { color: rgb(142, 142, 142); background: transparent; border: none; font-size: 15px; }");
const QString kFailedStyle = QStringLiteral("QToolButton { color: white; background: rgb(230, 67, 64); border: none; "
                                            "border-radius: 11px; font-weight: bold; font-size: 14px; }");


} // namespace

TCBaseMessageCell::TCBaseMessageCell(const QString &reuseIdentifier, QWidget *parent)
    : platform::TableViewCell(Style::Default, reuseIdentifier, parent)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
    setBackgroundColor(Qt::transparent);
}

void TCBaseMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &) {}

QUrl TCBaseMessageCell::headImageUrlFor(const MessageModel &model)
{
    if (!model.isSender)
        return model.headImageURL;
    const auto myself = UserModel::restoreMyself();
    return myself ? ChatContacts::pictureUrl(myself->picturePath) : QUrl();
}

void TCBaseMessageCell::installMessageView(QWidget *messageView)
{
    m_headImageView = new platform::ImageView(platform::imageNamed(kHeadPlaceholder), contentView());
    m_headImageView->setGeometry(10, 8, 40, 40);
    m_headImageView->setBackgroundColor(QColor(Qt::lightGray));
    m_headImageView->setCornerRadius(5);
    m_headImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);

    m_messageView = messageView;
    m_messageView->setParent(contentView());
    m_messageBackgroundView = new TCBubbleImageView(m_messageView);
    m_messageBackgroundView->lower();

    m_deliveryButton = new QToolButton(contentView());
    m_deliveryButton->hide();
    connect(m_deliveryButton, &QToolButton::clicked, this, [this] {
        if (m_showsRow && m_messageFrameModel && m_messageFrameModel->message())
            emit resendTapped(m_messageFrameModel->message()->messageId());
    });

    m_userNameLabel = new QLabel(contentView());
    m_userNameLabel->setTextFormat(Qt::PlainText);
    m_userNameLabel->setFont(UIScreenBounds::systemFont(13));
    m_userNameLabel->setStyleSheet(QStringLiteral("color: rgb(142, 142, 142); background: transparent;"));
}

bool TCBaseMessageCell::showRowOfKind(const UUMessageCellFramePtr &row, int kind)
{
    m_messageFrameModel = row;
    m_showsRow = false;
    if (m_deliveryButton)
        m_deliveryButton->hide();
    if (!row || !row->message() || row->message()->type != kind)
        return false;
    m_showsRow = true;
    const auto &model = *row->message();
    m_headImageView->setGeometry(row->headFrame().toRect());
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImageView->setDecodeSize(m_headImageView->size());
    m_messageView->setGeometry(row->contentFrame().toRect());
    m_messageBackgroundView->setGeometry(m_messageView->rect());
    m_userNameLabel->setGeometry(row->nameFrame().toRect());
    m_userNameLabel->setText(model.nickName);
    m_userNameLabel->setVisible(!row->nameFrame().isEmpty());
    m_messageBackgroundView->setStyle(TCMessageBackgroundImageConfig::configFor(model.isSender));

    const QImage placeholder = platform::imageNamed(kHeadPlaceholder);
    const QUrl head = headImageUrlFor(model);
    if (head.isValid() && !head.isEmpty()) {
        m_headImageView->setImageWithURL(head, placeholder);
    } else {
        m_headImageView->cancelCurrentImageLoad();
        m_headImageView->setImage(placeholder);
    }
    for (QWidget *view : {static_cast<QWidget *>(m_headImageView), m_messageView})
        view->show();
    return true;
}

void TCBaseMessageCell::setDeliveryState(int state)
{
    if (!m_deliveryButton)
        return;
    const bool own = m_showsRow && m_messageFrameModel && m_messageFrameModel->message()
        && m_messageFrameModel->message()->isSender;
    if (!own || state == kStateDelivered) {
        m_deliveryButton->hide();
        return;
    }
    const bool failed = state == kStateFailed;
    m_deliveryButton->setText(failed ? QStringLiteral("!") : QStringLiteral("…"));
    m_deliveryButton->setStyleSheet(failed ? kFailedStyle : kSendingStyle);
    m_deliveryButton->setEnabled(failed);
    m_deliveryButton->setToolTip(failed ? QStringLiteral("发送失败，点击重新发送") : QString());
    const QRect bubble = m_messageView->geometry();
    m_deliveryButton->setGeometry(bubble.left() - kDeliveryMarkGap - kDeliveryMarkSide,
                                  bubble.center().y() - kDeliveryMarkSide / 2, kDeliveryMarkSide, kDeliveryMarkSide);
    m_deliveryButton->show();
    m_deliveryButton->raise();
}

bool TCBaseMessageCell::tappedAt(const QPoint &point)
{
    if (!m_messageView || !m_messageView->isVisible()
        || !m_messageView->geometry().contains(contentView()->mapFrom(this, point)))
        return false;
    return messageViewTapped();
}

void TCBaseMessageCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A click that reaches the row itself rather than through the table's tap.
    if (event->button() == Qt::LeftButton && tappedAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    platform::TableViewCell::mouseReleaseEvent(event);
}
