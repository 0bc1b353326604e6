/*
 * Shows a player's latest picture scaled and centred on black. Frames and the placeholder both end
 * in show(), which keeps one picture and asks for a repaint; followState() decides from the
 * player's state whether paintEvent() draws a note instead.
 */
#include "platform/media/VideoView.h"

#include "platform/media/MediaPlayer.h"

#include <QPainter>

#include <algorithm>

namespace platform {

VideoView::VideoView(QWidget *parent)
    : QWidget(parent)
{
    // Qt then does not clear the background first, so paintEvent() must cover the whole view
    // itself, as its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoView::setPlayer(MediaPlayer *player)
{
    disconnect(m_connection);
    disconnect(m_stateConnection);
    m_player = player;
    if (player) {
        m_connection = connect(player, &MediaPlayer::frameChanged, this, &VideoView::show);
        m_stateConnection = connect(player, &MediaPlayer::stateChanged, this, &VideoView::followState);
        // A player that already has a picture, a paused one for example, may send no further
        // frameChanged.
        if (!player->currentFrame().isNull())
            show(player->currentFrame());
    }
    followState();
}

void VideoView::followState()
{
    using State = MediaPlayer::State;
    const State state = m_player ? m_player->state() : State::Idle;
    const bool soundOnly = m_player && !m_player->hasVideo()
                           && (state == State::Paused || state == State::Playing || state == State::Ended);
    // Repaints only when the answer changes, not at every change of state.
    if (soundOnly == m_soundOnly)
        return;
    m_soundOnly = soundOnly;
    update();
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
    if (m_soundOnly) {
        QFont font = painter.font();
        // A third of the view's height, but at least 12 pixels: 80 for a height of 240.
        font.setPixelSize(std::max(12, height() / 3));
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("\u266A"));
        return;
    }
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    // For a 480x360 picture in a 400x400 view, Fit gives 400x300 and Fill 533x400.
    const QSize size = m_picture.size().scaled(this->size(), m_fill == Fill::Fit ? Qt::KeepAspectRatio
                                                                                  : Qt::KeepAspectRatioByExpanding);
    // With Fill the offset can be negative; the parts outside the view are clipped.
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace platform
