#include "platform/media/VideoView.h"

#include "platform/media/MediaPlayer.h"

#include <QPainter>

namespace platform {

VideoView::VideoView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoView::setPlayer(MediaPlayer *player)
{
    disconnect(m_connection);
    m_player = player;
    if (player) {
        m_connection = connect(player, &MediaPlayer::frameChanged, this, &VideoView::show);
        if (!player->currentFrame().isNull())
            show(player->currentFrame());
    }
}

void VideoView::setFill(Fill fill)
{
    m_fill = fill;
    update();
}

void VideoView::setPlaceholder(const QImage &picture)
{
    show(picture);
}

void VideoView::show(const QImage &picture)
{
    m_picture = picture;
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSize size = m_picture.size().scaled(this->size(), m_fill == Fill::Fit ? Qt::KeepAspectRatio
                                                                                  : Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace platform
