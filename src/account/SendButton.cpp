/*
 * Runs a countdown in a button's title. startWithSecond() notes the start time and starts a
 * one-second timer, timerStart() works out what is left, and stop() ends the run with a closing
 * title. Two stored blocks supply the titles, with fixed texts when unset.
 */
#include "account/SendButton.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>

SendButton::SendButton(QWidget *parent)
    : QPushButton(parent)
{
}

qint64 SendButton::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool SendButton::isCounting() const
{
    return m_timer && m_timer->isActive();
}

void SendButton::startWithSecond(int seconds)
{
    m_totalSecond = seconds;
    m_second = seconds;
    // One timer ticks at a time: a restart replaces the running one.
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SendButton::timerStart);
    m_startDate = now();
    m_timer->start();
}

void SendButton::startCountdown(int seconds, const QString &idleTitle)
{
    setEnabled(false);
    didChange([](SendButton *, int left) { return QStringLiteral("剩余%1秒").arg(left); });
    didFinished([idleTitle](SendButton *button, int) {
        button->setEnabled(true);
        return idleTitle;
    });
    startWithSecond(seconds);
}

void SendButton::timerStart()
{
    if (!isCounting())
        return;
    const double elapsed = double(now() - m_startDate) / 1000.0;
    // Elapsed time is rounded to the nearest second: from 60, 1400 ms leaves 59 and 1500 ms leaves
    // 58.
    m_second = m_totalSecond - int(std::floor(elapsed + 0.5));
    // Zero is still shown; the run ends at -1.
    if (m_second < 0) {
        stop();
        return;
    }
    setText(m_didChangeBlock ? m_didChangeBlock(this, m_second) : QStringLiteral("%1秒").arg(m_second));
}

void SendButton::stop()
{
    // Makes a repeated stop() harmless: the finished block runs once per run.
    if (!isCounting())
        return;
    m_timer->stop();
    m_second = m_totalSecond;
    setText(m_didFinishedBlock ? m_didFinishedBlock(this, m_totalSecond) : QStringLiteral("重新获取"));
}
