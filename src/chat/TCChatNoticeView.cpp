/*
 * Shows a one-line notice with a warning badge above a chat and reports a left click on it to the
 * delegate. The constructor builds the children once; later calls only switch the text or the
 * bottom line, and the tinted background is painted by the view.
 */
#include "chat/TCChatNoticeView.h"

#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TCChatNoticeView::TCChatNoticeView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    configChatNoticeViewUI();
}

void TCChatNoticeView::configChatNoticeViewUI()
{
    m_iconLabel = new QLabel(QStringLiteral("!"), this);
    m_iconLabel->setGeometry(16, 8, 20, 20);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    QFont iconFont(QStringLiteral("Helvetica"));
    iconFont.setPixelSize(18);
    iconFont.setBold(true);
    m_iconLabel->setFont(iconFont);
    m_iconLabel->setStyleSheet(
        QStringLiteral("color: white; background: rgb(245, 99, 100); border-radius: 10px;"));

    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_messageLabel->setFont(UIScreenBounds::systemFont(13));
    m_messageLabel->setStyleSheet(QStringLiteral("color: rgb(100, 88, 88); background: transparent;"));

    m_line = new QWidget(this);
    m_line->setStyleSheet(QStringLiteral("background: rgb(217, 217, 217);"));
    m_line->setAttribute(Qt::WA_StyledBackground);
    // Places the label and line at once, since both were created after setGeometry. The handler
    // must go on ignoring its argument, which is null here.
    resizeEvent(nullptr);
    setShowSpearLine(m_showSpearLine);
    setMessageType(2);
}

void TCChatNoticeView::resizeEvent(QResizeEvent *)
{
    // Below a width of 48 the label gets width 0 instead of a negative one.
    m_messageLabel->setGeometry(48, 0, std::max(0, width() - 48), height());
    m_line->setGeometry(16, height() - 1, width(), 1); // half a point, drawn as one pixel
}

void TCChatNoticeView::setShowSpearLine(bool show)
{
    m_showSpearLine = show;
    m_line->setVisible(show);
}

// An unknown type leaves both the text and the stored type as they were.
void TCChatNoticeView::setMessageType(int type)
{
    if (type == 1)
        m_messageLabel->setText(kNetworkText);
    else if (type == 2)
        m_messageLabel->setText(kOtherDeviceText);
    else if (type == 3)
        m_messageLabel->setText(kStorageFullText);
    else
        return;
    m_messageType = type;
}

void TCChatNoticeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor background(254, 223, 223);
    background.setAlphaF(m_backgroundAlpha);
    painter.fillRect(rect(), background);
}

void TCChatNoticeView::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the view before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_delegate)
        m_delegate->ChatNoticeViewClicked(this);
}
