/*
 * Lays out one contact row: a square photo on the left and one or two lines of text beside it. The
 * constructor fixes fonts, colours and text formats once, while the screen fills in the texts and
 * photo through the accessors. Whether the second line is empty decides the arrangement, and that
 * is read at layout time, not when the text is set.
 */
#include "chat/LQNewContactsCell.h"

#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

namespace {
constexpr int kPhotoSize = 44;
constexpr int kLeft = 12;
} // namespace

LQNewContactsCell::LQNewContactsCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_photoImageView(new platform::ImageView(contentView()))
    , m_nickNameLabel(new QLabel(contentView()))
    , m_signatureLabel(new QLabel(contentView()))
{
    setSelectionStyle(SelectionStyle::None);
    m_photoImageView->setCornerRadius(5);
    m_photoImageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_photoImageView->setDecodeSize(QSize(kPhotoSize, kPhotoSize));
    // Names and numbers come from the school server: plain text.
    m_nickNameLabel->setTextFormat(Qt::PlainText);
    m_nickNameLabel->setFont(UIScreenBounds::systemFont(16));
    m_nickNameLabel->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));
    m_signatureLabel->setTextFormat(Qt::PlainText);
    m_signatureLabel->setFont(UIScreenBounds::systemFont(13));
    m_signatureLabel->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153);"));
    setSeparatorInset(kLeft);
}

void LQNewContactsCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int h = contentView()->height();
    const int w = contentView()->width();
    // At a height of 60 the photo sits at y 8, and the text starts at 12 + 44 + 12 = 68.
    m_photoImageView->setGeometry(kLeft, (h - kPhotoSize) / 2, kPhotoSize, kPhotoSize);
    const int textLeft = kLeft + kPhotoSize + 12;
    const int textWidth = qMax(0, w - textLeft - kLeft);
    if (m_signatureLabel->text().isEmpty()) {
        m_nickNameLabel->setGeometry(textLeft, 0, textWidth, h);
    } else {
        m_nickNameLabel->setGeometry(textLeft, h / 2 - 22, textWidth, 22);
        m_signatureLabel->setGeometry(textLeft, h / 2 + 2, textWidth, 18);
    }
}
