/*
 * Plays a recorded item on a MediaPlayer and turns the document pages along with it. startOnline()
 * sets the source, the engine's first Paused state then runs opened(), and that reports the item
 * and starts playing if still wanted. m_wantsPlay holds the caller's wish until then, while
 * m_initReported tells opening apart from later pauses.
 */
#include "platform/kits/live/VodPlayer.h"

#include "platform/kits/live/VodDocumentView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"

namespace platform {

VodPlayer::VodPlayer(QObject *parent)
    : QObject(parent)
    , m_media(new MediaPlayer(this))
{
    connect(m_media, &MediaPlayer::stateChanged, this, [this](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Paused && !m_initReported)
            opened();
    });
    connect(m_media, &MediaPlayer::positionChanged, this, [this](qint64 ms) {
        showPage(ms);
        if (m_delegate)
            m_delegate->onVodPosition(int(ms));
    });
    connect(m_media, &MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        if (m_delegate)
            m_delegate->onVodBuffering(buffering);
    });
    connect(m_media, &MediaPlayer::finished, this, [this] {
        if (m_delegate)
            m_delegate->onVodStop();
    });
    connect(m_media, &MediaPlayer::errorOccurred, this, [this](int code, const QString &text) {
        if (m_delegate)
            m_delegate->onVodFailed(code, text);
    });
}

VodPlayer::~VodPlayer() = default;

void VodPlayer::setVideoView(VideoView *view)
{
    m_videoView = view;
    if (view)
        view->setPlayer(m_media);
}

void VodPlayer::setDocView(VodDocumentView *view)
{
    m_docView = view;
    // setPlayItem() hands over the pages as well, so view and item may be set in either order.
    if (view && m_item)
        view->setPages(m_item->documents);
}

void VodPlayer::setPlayItem(const VodItem &item)
{
    m_item = item;
    if (m_docView)
        m_docView->setPages(item.documents);
}

void VodPlayer::startOnline(bool)
{
    if (!m_item)
        return;
    // Both flags are set before the source, so a Paused state that follows from it is taken as the
    // opening.
    m_initReported = false;
    m_wantsPlay = true;
    m_media->setSource(m_item->url);
}

void VodPlayer::opened()
{
    m_initReported = true;
    if (m_delegate)
        m_delegate->onVodInit(0, m_media->hasVideo(), int(m_media->duration()),
                              m_item ? m_item->documents : QList<QUrl>());
    showPage(0);
    if (m_wantsPlay)
        m_media->play();
}

void VodPlayer::resume()
{
    m_wantsPlay = true;
    // Before the item has opened only the wish is noted, and opened() acts on it; a pause() in
    // that time withdraws it.
    if (m_initReported)
        m_media->play();
}

void VodPlayer::pause()
{
    m_wantsPlay = false;
    m_media->pause();
}

void VodPlayer::stop()
{
    m_wantsPlay = false;
    m_initReported = false;
    m_media->stop();
}

void VodPlayer::seek(int ms)
{
    m_media->seek(qMax(0, ms));
}

void VodPlayer::showPage(qint64 position)
{
    if (!m_docView || !m_item || m_item->documents.isEmpty())
        return;
    // The pages share the recording evenly: the demo service records no page times.
    const qint64 duration = m_media->duration();
    const int count = int(m_item->documents.size());
    // With 4 pages and 60000 ms, position 30000 gives page 2; the very end gives 4, which is held
    // to the last index, 3. An unknown duration of 0 shows the first page and avoids dividing by
    // zero.
    const int page = duration > 0 ? int(qBound(qint64(0), position * count / duration, qint64(count - 1))) : 0;
    m_docView->showPage(page);
}

} // namespace platform
