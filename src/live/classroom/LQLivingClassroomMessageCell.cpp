/*
 * Paints a chat row: the cell takes a line model and hands its document to the label, which wraps
 * and draws it at its current width, or draws a placeholder when there is no document.
 */
#include "live/classroom/LQLivingClassroomMessageCell.h"

#include "ui/UIScreenBounds.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

LiveRichTextLabel::LiveRichTextLabel(QWidget *parent)
    : QWidget(parent)
{
    setFont(UIScreenBounds::systemFont(15));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiveRichTextLabel::setAttributedText(std::shared_ptr<QTextDocument> text)
{
    // Null is allowed and brings the placeholder back.
    m_text = std::move(text);
    update();
}

QString LiveRichTextLabel::text() const
{
    return m_text ? m_text->toPlainText() : m_placeholder;
}

void LiveRichTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_text) {
        painter.setPen(QColor::fromRgbF(0.07, 0.07, 0.07));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        return;
    }
    // Wrapping follows the width at paint time. The document is shared, so its other holders see
    // this width too.
    m_text->setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = rect();
    m_text->documentLayout()->draw(&painter, context);
}

LQLivingClassroomMessageCell::LQLivingClassroomMessageCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_label(new LiveRichTextLabel(this))
{
    m_label->setPlaceholder(QStringLiteral("额，好难过"));
    setSelectionStyle(SelectionStyle::None);
    setSeparatorVisible(false);
}

void LQLivingClassroomMessageCell::setMessageModel(const LQLiveDisscussItemModelPtr &model)
{
    m_messageModel = model;
    m_label->setAttributedText(model ? model->attributedString() : nullptr);
}

void LQLivingClassroomMessageCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    // These margins have to match the 30 and 16 in recalcCellHeight, or the text no longer fits
    // the measured row.
    m_label->setGeometry(rect().adjusted(15, 8, -15, -8));
}
