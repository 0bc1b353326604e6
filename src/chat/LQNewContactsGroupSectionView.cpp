/*
 * Draws a class header and turns a left click on it into an open or closed state. setSelected is
 * the one place that changes the state, and it brings the lower line and the arrow into step with
 * it. A click goes through setSelected first and then reaches the delegate, while a call from the
 * screen changes the look without telling the delegate.
 */
#include "chat/LQNewContactsGroupSectionView.h"

#include "platform/ui/ImageNamed.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTransform>

namespace {
constexpr int kArrowSize = 24;
const QString kArrowImage = QStringLiteral("message-contacts-arrow-icon");
const QString kLineStyle = QStringLiteral("background: rgb(234, 234, 234);");
} // namespace

LQNewContactsGroupSectionView::LQNewContactsGroupSectionView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(this))
    , m_arrow(new QLabel(this))
    , m_lineView1(new QWidget(this))
    , m_lineView2(new QWidget(this))
{
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground);
    // The class name in the selector keeps the white background off the child widgets.
    setStyleSheet(QStringLiteral("LQNewContactsGroupSectionView { background: white; }"));
    m_titleLabel->setTextFormat(Qt::PlainText); // class names come from the school server
    m_titleLabel->setFont(UIScreenBounds::systemFont(15));
    m_titleLabel->setStyleSheet(QStringLiteral("color: rgb(23, 23, 23);"));
    m_arrow->setAlignment(Qt::AlignCenter);
    for (auto *line : {m_lineView1, m_lineView2}) {
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(kLineStyle);
    }
    m_lineView2->hide();
    showArrow();
}

void LQNewContactsGroupSectionView::setSelected(bool selected)
{
    m_selected = selected;
    m_lineView2->setVisible(selected);
    showArrow();
}

void LQNewContactsGroupSectionView::showArrow()
{
    const QImage image = platform::imageNamed(kArrowImage);
    if (image.isNull())
        return;
    // Each turn starts from the unrotated image, so repeated flips neither add up nor blur the
    // arrow further.
    const QImage turned = image.transformed(QTransform().rotate(arrowRotation()), Qt::SmoothTransformation);
    m_arrow->setPixmap(QPixmap::fromImage(turned).scaled(kArrowSize, kArrowSize, Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
}

void LQNewContactsGroupSectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // The 100 kept free on the right leaves room for the arrow; at a width of 375 the title gets
    // 259.
    m_titleLabel->setGeometry(16, (h - 21) / 2, qMax(0, w - 16 - 100), 21);
    m_arrow->setGeometry(w - 10 - kArrowSize, (h - kArrowSize) / 2, kArrowSize, kArrowSize);
    m_lineView1->setGeometry(0, 0, w, 1); // half a point drawn as one pixel
    m_lineView2->setGeometry(0, h - 1 - 1, w, 1);
}

void LQNewContactsGroupSectionView::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the header and released outside counts as cancelled.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    setSelected(!m_selected);
    if (m_delegate)
        m_delegate->contactsGroupSectionView(this, m_selected);
}
