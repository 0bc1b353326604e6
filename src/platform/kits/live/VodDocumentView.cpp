/*
 * Shows one document page at a time, as a picture loaded through the shared ImageCache and painted
 * centred on white. showPage() starts a load and its callback stores the picture. Both setPages()
 * and showPage() raise m_generation, so a load that finishes after either is dropped.
 */
#include "platform/kits/live/VodDocumentView.h"

#include "platform/net/ImageCache.h"

#include <QPainter>
#include <QPointer>

namespace platform {

VodDocumentView::VodDocumentView(QWidget *parent)
    : QWidget(parent)
{
}

void VodDocumentView::setPages(const QList<QUrl> &pages)
{
    if (pages == m_pages)
        return;
    m_pages = pages;
    m_current = -1;
    m_picture = {};
    ++m_generation;
    update();
}

void VodDocumentView::showPage(int index)
{
    if (index == m_current || index < 0 || index >= m_pages.size())
        return;
    // The index changes at once, but the earlier picture stays on screen until the new one has
    // loaded.
    m_current = index;
    const int generation = ++m_generation;
    QPointer<VodDocumentView> self(this);
    ImageCache::shared().load(m_pages.at(index), this,
                              [self, generation](const QImage &image, const std::optional<Error> &error) {
                                  // A later page asked for meanwhile wins.
                                  if (!self || generation != self->m_generation || error)
                                      return;
                                  self->m_picture = image;
                                  self->update();
                              });
}

void VodDocumentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_picture.isNull())
        return;
    // An 800x600 page in a 400x400 view is scaled to 400x300 and drawn 50 pixels from the top.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace platform
