/*
 * Fills the chat's text rows and time rows. A text cell builds its bubble and label once, and
 * setMessageFrameModel then refills them from frames the row model has already computed, so no
 * text is measured there. Rows that are not text go to showFallback, which shows a short label or
 * hides the parts. A long press on the bubble opens a menu whose entry calls the bubble's copy().
 * The time cell makes its label on first use.
 */
#include "chat/TCTextMessageCell.h"

#include "chat/TCBubbleImageView.h"
#include "chat/TCCustomView.h"

#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>

namespace {

constexpr int kTextKind = 1;

QString fallbackText(int kind)
{
    // An empty result is the sign for showFallback to hide the row's parts, so a new kind needs a
    // label here to become visible.
    switch (kind) {
    case 3: return QStringLiteral("[视频]");
    case 6: return QStringLiteral("[文件]");
    default: return {};
    }
}

} // namespace

TCTextMessageCell::TCTextMessageCell(QWidget *parent) : TCBaseMessageCell(kReuseIdentifier, parent)
{
    auto *bubble = new TCCustomView;
    installMessageView(bubble);
    m_messageLabel = new QLabel(bubble);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_messageLabel->setFont(UIScreenBounds::systemFont(15));
    m_messageLabel->setWordWrap(true);
    // The label covers the text area of the bubble; letting mouse events through lets a press on
    // the text reach the bubble, which reports the long press.
    m_messageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<TCTextMessageCell> self(this);
    // Reads the row when the copy happens, not when the cell is built, so a reused cell copies its
    // current message. On a video or file row this is the message's content, not the label on
    // screen.
    bubble->setCopyTextBlock([self] {
        if (self && self->m_messageFrameModel && self->m_messageFrameModel->message())
            QGuiApplication::clipboard()->setText(self->m_messageFrameModel->message()->content);
    });
    connect(bubble, &TCCustomView::longPressed, this, &TCTextMessageCell::messageViewLongPress);
}

TCCustomView *TCTextMessageCell::bubble() const
{
    return static_cast<TCCustomView *>(messageView());
}

void TCTextMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &row)
{
    if (!showRowOfKind(row, kTextKind)) {
        showFallback(row);
        return;
    }
    const auto &model = *row->message();
    const auto &style = TCMessageBackgroundImageConfig::configFor(model.isSender);
    m_messageLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style.textColor.name()));
    // showFallback centres this label, so a cell reused for text has to set the alignment back.
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_messageLabel->setText(model.content);
    // Rounds outwards so the label is not smaller than the measured text, which could wrap
    // differently. With left inset 16 and width 100.3 the right edge goes from 116.3 to 117.
    m_messageLabel->setGeometry(QRectF(style.contentInset.left, style.contentInset.top, row->contentSize().width(),
                                       row->contentSize().height())
                                    .toAlignedRect());
    m_messageLabel->show();
}

// Rows the chat shows in this cell without being text: never the text of the
// row this cell showed before.
void TCTextMessageCell::showFallback(const UUMessageCellFramePtr &row)
{
    // A missing row or message counts as kind 0, which has no label and so ends in the hidden case
    // below.
    const int kind = row && row->message() ? row->message()->type : 0;
    const QString text = fallbackText(kind);
    if (text.isEmpty()) {
        headImageView()->hide();
        messageView()->hide();
        userNameLabel()->hide();
        m_messageLabel->clear();
        return;
    }
    // Lay the parts out as a text row would, with a short label for the kind.
    m_messageFrameModel = row;
    headImageView()->setGeometry(row->headFrame().toRect());
    messageView()->setGeometry(row->contentFrame().toRect());
    messageBackgroundView()->setGeometry(messageView()->rect());
    messageBackgroundView()->setStyle(TCMessageBackgroundImageConfig::configFor(row->message()->isSender));
    userNameLabel()->setGeometry(row->nameFrame().toRect());
    userNameLabel()->setText(row->message()->nickName);
    // The row model leaves this frame empty for sent messages and when names are off.
    userNameLabel()->setVisible(!row->nameFrame().isEmpty());
    headImageView()->show();
    messageView()->show();
    m_messageLabel->setText(text);
    m_messageLabel->setGeometry(messageView()->rect());
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->show();
}

void TCTextMessageCell::messageViewLongPress()
{
    // The pointer clears itself when the menu is destroyed, so a repeated long press opens no
    // second menu while one exists.
    if (m_menu)
        return;
    bubble()->setFocus();
    QPointer<TCCustomView> target(bubble());
    m_menu = platform::EditMenu::show(bubble(), {{kCopyTitle, [target] {
                                          if (target)
                                              target->copy();
                                      }}});
}

TCDatetimeMessageCell::TCDatetimeMessageCell(QWidget *parent) : TCBaseMessageCell(kReuseIdentifier, parent) {}

QLabel *TCDatetimeMessageCell::dateTimeLabel()
{
    if (!m_dateTimeLabel) {
        m_dateTimeLabel = new QLabel(contentView());
        m_dateTimeLabel->setTextFormat(Qt::PlainText);
        m_dateTimeLabel->resize(UIScreenBounds::width(), 20);
        m_dateTimeLabel->setAlignment(Qt::AlignCenter);
        m_dateTimeLabel->setFont(UIScreenBounds::systemFont(12));
        m_dateTimeLabel->setStyleSheet(QStringLiteral("color: rgb(76, 76, 76); background: transparent;"));
        auto *shadow = new QGraphicsDropShadowEffect(m_dateTimeLabel);
        shadow->setColor(Qt::white);
        shadow->setOffset(1, 0);
        shadow->setBlurRadius(0);
        m_dateTimeLabel->setGraphicsEffect(shadow);
    }
    return m_dateTimeLabel;
}

void TCDatetimeMessageCell::setMessageFrameModel(const UUMessageCellFramePtr &row)
{
    if (!row)
        return;
    auto *label = dateTimeLabel();
    // The order matters: fit the label to the text, add the margin, then centre by the final size.
    // A 94 x 16 text becomes 100 x 20 and, in a row 30 high, sits at y = 5.
    label->setText(row->otherMessge());
    label->adjustSize();
    label->resize(label->width() + 6, label->height() + 4);
    label->move(qRound(UIScreenBounds::width() / 2.0 - label->width() / 2.0),
                qRound(row->cellHeight() / 2 - label->height() / 2.0));
}
