#pragma once

#include <QPushButton>

#include <functional>

class QTimer;

// The send-code button's countdown. It follows the clock, not the number of
// ticks, so late or missed ticks (a suspended app) do not slow it down. It
// neither disables itself nor sets a first title: the screen does both.
class SendButton final : public QPushButton
{
    Q_OBJECT

public:
    using TitleBlock = std::function<QString(SendButton *button, int seconds)>;
    using Clock = std::function<qint64()>; // milliseconds

    explicit SendButton(QWidget *parent = nullptr);

    void startWithSecond(int seconds);
    // Disables the button and counts "剩余N秒" down from `seconds`; when the
    // count ends or stops it is usable again, titled `idleTitle`.
    void startCountdown(int seconds, const QString &idleTitle);
    void stop();
    void didChange(TitleBlock block) { m_didChangeBlock = std::move(block); }
    void didFinished(TitleBlock block) { m_didFinishedBlock = std::move(block); }

    [[nodiscard]] int second() const { return m_second; }
    [[nodiscard]] int totalSecond() const { return m_totalSecond; }
    [[nodiscard]] bool isCounting() const;

    // One tick, as the timer gives it each second.
    void timerStart();
    // Tests move time on by hand.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    [[nodiscard]] qint64 now() const;

    QTimer *m_timer = nullptr;
    Clock m_clock;
    TitleBlock m_didChangeBlock;
    TitleBlock m_didFinishedBlock;
    qint64 m_startDate = 0;
    int m_second = 0;
    int m_totalSecond = 0;
};
