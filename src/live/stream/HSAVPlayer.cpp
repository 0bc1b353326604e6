/*
 * Plays one web stream in a widget and brings the engine's signals together in
 * observeValueForKeyPath, which drives the loading icon and tells the delegate of failure,
 * readiness and rate changes. An empty buffer, or a stop while the app is active, stamps
 * m_lastEmptyTime; data keeping up again clears it. A one-second timer compares that stamp with
 * the allowed wait and reopens the stream when it is exceeded. Leaving the foreground pauses the
 * engine, and coming back plays it.
 */
#include "live/stream/HSAVPlayer.h"

#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "ui/UIScreenBounds.h"

#include <QGuiApplication>
#include <QLabel>

namespace {

const QString kStatus = QStringLiteral("status");
const QString kBufferEmpty = QStringLiteral("playbackBufferEmpty");
const QString kLikelyToKeepUp = QStringLiteral("playbackLikelyToKeepUp");
const QString kRate = QStringLiteral("rate");
constexpr int kItemFailed = 2;
constexpr int kItemReady = 1;

bool isStreamUrl(const QUrl &url)
{
    const auto scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

HSAVPlayer::HSAVPlayer(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_avPlayer(new platform::MediaPlayer(this))
    , m_playerLayer(new platform::VideoView(this))
    , m_hintLabel(new QLabel(this))
    , m_indicatorView(new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::White, this))
{
    setGeometry(frame);
    m_avPlayer->setMuted(true);
    m_playerLayer->setPlayer(m_avPlayer);
    m_playerLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicatorView->startAnimating();
    m_indicatorView->hide();
    m_hintLabel->setTextFormat(Qt::PlainText);
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setFont(UIScreenBounds::systemFont(15));
    m_hintLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hintLabel->resize(UIScreenBounds::width(), 40);
    m_hintLabel->hide();

    // The engine's reports, under the names the owner's rules use.
    connect(m_avPlayer, &platform::MediaPlayer::stateChanged, this, [this](platform::MediaPlayer::State state) {
        using State = platform::MediaPlayer::State;
        // Readiness is read from a pause at position 0 before anything has played. m_rate still
        // holds the previous rate here, so a pause straight after playing finds 1 and is not taken
        // for a ready item.
        if (state == State::Failed)
            observeValueForKeyPath(kStatus, kItemFailed);
        else if (state == State::Paused && m_rate == 0 && m_avPlayer->position() == 0)
            observeValueForKeyPath(kStatus, kItemReady);
        // Playing means the data keeps up again.
        if (state == State::Playing && m_lastEmptyTime)
            observeValueForKeyPath(kLikelyToKeepUp, 1);
        // The engine's states shrink to two rates, and only a change is passed on: going from
        // paused to failed stays at 0 and reports no rate. m_rate is stored first, so a state
        // change raised during the report compares with the new value.
        const double rate = state == State::Playing ? 1.0 : 0.0;
        if (rate != m_rate) {
            m_rate = rate;
            observeValueForKeyPath(kRate, rate);
        }
    });
    connect(m_avPlayer, &platform::MediaPlayer::bufferingChanged, this, [this](bool buffering) {
        observeValueForKeyPath(buffering ? kBufferEmpty : kLikelyToKeepUp, 1);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            appDidEnterPlayGround();
        else if (state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended)
            appDidEnterBackground();
    });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &HSAVPlayer::onTimer);
    m_timer.start();
}

HSAVPlayer::~HSAVPlayer() = default;

void HSAVPlayer::setUrlString(const QString &url)
{
    m_urlString = url;
    m_currentItem = QUrl(url);
    // Set before the engine is touched, so the new item can count as ready and its first playing
    // state is reported as a change from 0 to 1.
    m_rate = 0;
    if (!isStreamUrl(m_currentItem)) {
        // Nothing but a web stream is opened; the owner hears of a failed item.
        m_avPlayer->stop();
        observeValueForKeyPath(kStatus, kItemFailed);
        return;
    }
    m_avPlayer->setSource(m_currentItem);
}

void HSAVPlayer::reset()
{
    setUrlString(m_urlString);
    setHintText({});
    m_hintLabel->hide();
    // Has to come last, because setHintText above also hides the loading icon.
    startLoadingAnimation();
}

void HSAVPlayer::play()
{
    m_avPlayer->play();
}

void HSAVPlayer::destory()
{
    m_avPlayer->pause();
    m_avPlayer->stop();
    // The pause above can stamp a stall time; with the timer still running, onTimer would later
    // reopen the stream.
    m_timer.stop();
}

void HSAVPlayer::setHintText(const QString &text)
{
    m_hintText = text;
    m_hintLabel->setText(text);
    m_hintLabel->setVisible(!text.isEmpty());
    m_hintLabel->raise();
    stopLoadingAnimation();
}

void HSAVPlayer::startLoadingAnimation()
{
    m_indicatorView->show();
    m_indicatorView->raise();
    m_indicatorView->startAnimating();
}

void HSAVPlayer::stopLoadingAnimation()
{
    m_indicatorView->hide();
}

void HSAVPlayer::observeValueForKeyPath(const QString &keyPath, double value)
{
    if (keyPath == kStatus) {
        if (int(value) == kItemFailed) {
            if (m_delegate)
                m_delegate->playerPlayFaildWithItem(m_currentItem, m_avPlayer->errorCode());
        } else if (int(value) == kItemReady) {
            if (m_delegate)
                m_delegate->playerReaderToPlayWithItem(m_currentItem);
            m_avPlayer->play();
        }
    } else if (keyPath == kBufferEmpty) {
        startLoadingAnimation();
        m_lastEmptyTime = now();
    } else if (keyPath == kLikelyToKeepUp) {
        stopLoadingAnimation();
        m_lastEmptyTime.reset();
    } else if (keyPath == kRate) {
        if (float(value) == 0.0f) {
            // A stop in the foreground counts as a stall and starts the clock; a pause made for
            // the background does not.
            if (m_isActive) {
                startLoadingAnimation();
                m_lastEmptyTime = now();
            }
        } else if (float(value) == 1.0f) {
            stopLoadingAnimation();
        }
        if (m_delegate)
            m_delegate->playerItemRateChange(m_currentItem, value);
    }
}

void HSAVPlayer::onTimer()
{
    // The limit is in seconds and must be exceeded: with 10, a stall of exactly 10000 ms still
    // waits for the next tick. Clearing the stamp after reset() keeps the following ticks from
    // reopening the stream again.
    if (m_lastEmptyTime && m_lastEmptyTime->msecsTo(now()) > qint64(m_maxPlayTimeout * 1000)) {
        reset();
        m_lastEmptyTime.reset();
    }
}

void HSAVPlayer::appDidEnterBackground()
{
    // Cleared before the pause, so that the drop to rate 0 finds the player inactive and starts no
    // stall clock.
    m_isActive = false;
    m_avPlayer->pause();
}

void HSAVPlayer::appDidEnterPlayGround()
{
    m_isActive = true;
    m_avPlayer->play();
}

void HSAVPlayer::resizeEvent(QResizeEvent *)
{
    m_playerLayer->setGeometry(rect());
    m_indicatorView->adjustSize();
    m_indicatorView->move((width() - m_indicatorView->width()) / 2, (height() - m_indicatorView->height()) / 2);
    // The label keeps its screen-wide size and is only moved. In a narrower player the offset
    // turns negative, as with (300 - 400) / 2 = -50, and the text still sits in the middle.
    m_hintLabel->move((width() - m_hintLabel->width()) / 2, (height() - m_hintLabel->height()) / 2);
}
