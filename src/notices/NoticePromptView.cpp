/*
 * Paints the empty-list picture and keeps a grey text line below it, both placed from the middle
 * of the widget's height.
 */
#include "notices/NoticePromptView.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageNamed.h"

#include <QLabel>
#include <QPainter>

NoticePromptView::NoticePromptView(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(text, this))
{
    // Markup characters in the text are shown as they stand.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(NoticeSupport::systemFont(15));
    m_label->setStyleSheet(QStringLiteral("color: #999999;"));
    // Clicks and drags go to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString NoticePromptView::promptContent() const
{
    return m_label->text();
}

void NoticePromptView::resizeEvent(QResizeEvent *)
{
    m_label->setGeometry(0, height() / 2 + 30, width(), 24);
}

void NoticePromptView::paintEvent(QPaintEvent *)
{
    const auto image = platform::imageNamed(QStringLiteral("list_empty"));
    if (image.isNull())
        return;
    QPainter painter(this);
    const QSizeF size = image.deviceIndependentSize();
    // The picture's bottom edge is 20 below the middle whatever its height, and the label starts
    // at 30. In a widget 400 high, a picture of height 100 spans 120 to 220 and the text begins at
    // 230.
    painter.drawImage(QRectF(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() + 20, size.width(),
                             size.height()),
                      image);
}
