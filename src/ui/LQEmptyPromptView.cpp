/*
 * Shows a centred picture with a text under it, using a default picture while none is set. The
 * constructor lays both out for the whole screen and resetFrame() does so for a given frame; the
 * setters swap the content and do no layout themselves.
 */
#include "ui/LQEmptyPromptView.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

namespace {
const QString kDefaultImage = QStringLiteral("list_empty");
}

LQEmptyPromptView::LQEmptyPromptView(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new platform::ImageView(this))
    , m_label(new QLabel(this))
{
    configEmptyPromptViewUI();
}

QImage LQEmptyPromptView::imageInUse() const
{
    return m_promptImage.isNull() ? platform::imageNamed(kDefaultImage) : m_promptImage;
}

void LQEmptyPromptView::configEmptyPromptViewUI()
{
    // Without this the palette's white would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    const QSize screen = UIScreenBounds::size();
    setGeometry(0, 0, screen.width(), screen.height());

    const QImage image = imageInUse();
    m_imageView->setImage(image);
    m_imageView->resize(image.deviceIndependentSize().toSize());
    m_imageView->move(width() / 2 - m_imageView->width() / 2,
                      height() / 2 - kImageLift - m_imageView->height() / 2);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setFont(UIScreenBounds::systemFont(14));
    m_label->setStyleSheet(QStringLiteral("color: rgb(87,87,87); background: transparent;"));
    // QRect::bottom() is the last row inside the picture: one 100 high at y 251 ends at 350, so
    // the text starts at 351.
    m_label->setGeometry(0, m_imageView->geometry().bottom() + 1, screen.width(), 61);
}

void LQEmptyPromptView::setPromptContent(const QString &text)
{
    m_promptContent = text;
    m_label->setText(text);
}

void LQEmptyPromptView::setPromptImage(const QImage &image)
{
    // A null image brings the default picture back, while promptImage() still returns null.
    m_promptImage = image;
    m_imageView->setImage(imageInUse());
}

void LQEmptyPromptView::resetFrame(const QRect &frame)
{
    setGeometry(frame);
    const QSize size = imageInUse().deviceIndependentSize().toSize();
    m_imageView->resize(size);
    // The frame's centre in the parent's coordinates, as the phone's `center`
    // is: the middle of the view while its origin is (0, 0).
    const QPointF centre(frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0 - kImageLift);
    // For a 100 by 100 picture and a frame of 375 by 603 at (0, 64), the centre is (187.5, 333.5)
    // and the corner (137, 283).
    m_imageView->move(int(centre.x() - size.width() / 2.0), int(centre.y() - size.height() / 2.0));
    m_label->setGeometry(0, m_imageView->geometry().bottom() + 1, UIScreenBounds::width(), 21);
}
