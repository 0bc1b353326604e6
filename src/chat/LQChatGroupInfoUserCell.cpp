/*
 * Draws one group member at a fixed size and reports a tap. The owner fills the photo and the name
 * through the accessors, while the badge follows from setIdentityType, which picks the image and
 * keeps its name.
 */
#include "chat/LQChatGroupInfoUserCell.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QMouseEvent>

LQChatGroupInfoUserCell::LQChatGroupInfoUserCell(QWidget *parent) : QWidget(parent)
{
    // LQChatGroupInfoViewController lays its grid out with the same 60 by 100, so both must change
    // together.
    resize(60, 100);
    m_photoImageView = new platform::ImageView(this);
    m_photoImageView->setGeometry(0, 8, 60, 60);
    m_photoImageView->setCornerRadius(6);
    m_photoImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_photoImageView->setDecodeSize(m_photoImageView->size());
    // The badge sits 1 point beyond the photo's top right corner, clipped by it.
    m_identityImageView = new platform::ImageView(m_photoImageView);
    // The left edge is 46, so the badge spans 46 to 61 on a photo 60 wide.
    m_identityImageView->setGeometry(60 - 15 + 1, -1, 15, 15);
    m_nickLabel = new QLabel(this);
    m_nickLabel->setTextFormat(Qt::PlainText);
    m_nickLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nickLabel->setGeometry(0, 72, 60, 20);
    QFont font = m_nickLabel->font();
    font.setPixelSize(13);
    m_nickLabel->setFont(font);
}

void LQChatGroupInfoUserCell::setIdentityType(qint64 type)
{
    m_identityType = type;
    switch (type) {
    case 0:
        m_badgeName = QStringLiteral("message_label_teacher_icon_2");
        break;
    case 1:
        m_badgeName = QStringLiteral("message_label_garden_icon_2");
        break;
    case 2:
        m_badgeName.clear();
        break;
    default:
        return;
    }
    // An empty image removes a badge set earlier.
    m_identityImageView->setImage(m_badgeName.isEmpty() ? QImage() : platform::imageNamed(m_badgeName));
}

void LQChatGroupInfoUserCell::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, even outside its bounds; the rect test
    // lets a user cancel by sliding off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
