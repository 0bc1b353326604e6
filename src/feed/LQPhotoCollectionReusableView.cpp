/*
 * Shows a date in one green label that follows the size of the view.
 */
#include "feed/LQPhotoCollectionReusableView.h"

#include "ui/UIScreenBounds.h"

#include <QLabel>

LQPhotoCollectionReusableView::LQPhotoCollectionReusableView(const QString &date, QWidget *parent)
    : QWidget(parent)
    , m_photoTime(new QLabel(this))
{
    m_photoTime->setTextFormat(Qt::PlainText);
    m_photoTime->setFont(UIScreenBounds::systemFont(15));
    m_photoTime->setStyleSheet(QStringLiteral("color: rgb(72,135,64); background: transparent;"));
    m_photoTime->setText(date);
}

void LQPhotoCollectionReusableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout is used, so the label is placed by hand with 4 pixels free on either side: at
    // width 320 it covers 4 to 316.
    m_photoTime->setGeometry(4, 0, width() - 8, height());
}
