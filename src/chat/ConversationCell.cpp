#include "chat/ConversationCell.h"

#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

#include <utility>

namespace {
constexpr int kBadgeHeight = 18;
} // namespace

ConversationCell::ConversationCell(QWidget *parent) : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
{
    m_cellImageView = new platform::ImageView(contentView());
    m_cellImageView->setCornerRadius(5);
    m_cellImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_cellImageView->setDecodeSize(QSize(45, 45));

    m_nicknameLabel = new QLabel(contentView());
    m_nicknameLabel->setTextFormat(Qt::PlainText);
    m_nicknameLabel->setFont(UIScreenBounds::systemFont(16));
    m_nicknameLabel->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));

    m_messageLabel = new QLabel(contentView());
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setFont(UIScreenBounds::systemFont(13));

    m_timestampLabel = new QLabel(contentView());
    m_timestampLabel->setTextFormat(Qt::PlainText);
    m_timestampLabel->setFont(UIScreenBounds::systemFont(12));
    m_timestampLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timestampLabel->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153);"));

    m_badgeLabel = new QLabel(contentView());
    m_badgeLabel->setTextFormat(Qt::PlainText);
    m_badgeLabel->setAlignment(Qt::AlignCenter);
    m_badgeLabel->setFont(UIScreenBounds::systemFont(11));
    m_badgeLabel->setStyleSheet(
        QStringLiteral("color: white; background: rgb(245, 60, 60); border-radius: %1px;").arg(kBadgeHeight / 2));
    m_badgeLabel->hide();
    setSeparatorInset(0);
}

// A row drawn again with its count unchanged is not laid out again: a burst
// redraws its conversation's row once a turn.
void ConversationCell::setBadgeValue(qint64 value)
{
    if (std::exchange(m_badgeValue, value) == value)
        return;
    if (value < 1) {
        m_badgeLabel->setText(QString(QLatin1String("")));
        m_badgeLabel->hide();
        return;
    }
    int width = kBadgeHeight;
    if (value <= 9) {
        m_badgeLabel->setText(QString::number(value));
    } else if (value <= 99) {
        m_badgeLabel->setText(QString::number(value));
        width = 27;
    } else {
        m_badgeLabel->setText(QStringLiteral("99+"));
        width = 32;
    }
    m_badgeLabel->resize(width, kBadgeHeight);
    m_badgeLabel->show();
    layoutSubviews();
}

void ConversationCell::setSummary(const QString &text, bool isKindLabel)
{
    m_messageLabel->setText(text);
    // A style sheet set again is applied again, same or not.
    if (std::exchange(m_summaryIsKind, isKindLabel) != isKindLabel)
        m_messageLabel->setStyleSheet(isKindLabel ? QStringLiteral("color: red;") : QStringLiteral("color: rgb(136, 136, 136);"));
}

void ConversationCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    m_cellImageView->setGeometry(10, 10, 45, 45);
    m_nicknameLabel->setGeometry(65, 10, std::max(0, w - 65 - 110), 22);
    m_timestampLabel->setGeometry(w - 110, 10, 100, 20);
    m_messageLabel->setGeometry(65, 35, std::max(0, w - 65 - 45), 20);
    m_badgeLabel->move(w - 10 - m_badgeLabel->width(), 35);
}
