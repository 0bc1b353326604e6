#include "live/classroom/LiveChatLines.h"

#include "platform/foundation/Error.h"
#include "platform/kits/live/LivePlayerManager.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

LiveChatLines::LiveChatLines(platform::TableView *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &LiveChatLines::takeTurn);
}

void LiveChatLines::append(Maker make)
{
    // Older lines waiting beyond what the list keeps would be cut on arrival.
    if (int(m_waiting.size()) >= kMaxRows)
        m_waiting.pop_front();
    m_waiting.push_back(std::move(make));
    if (!m_turn.isActive()) {
        // Each turn lays the list out and draws it again: turns following
        // one another at once drew it hundreds of times a second in a flood.
        const qint64 since = m_lastTurn.isValid() ? m_lastTurn.elapsed() : kTurnMs;
        m_turn.start(int(std::max<qint64>(0, kTurnMs - since)));
    }
}

void LiveChatLines::clear()
{
    m_waiting.clear();
    m_turn.stop();
    m_rows.clear();
    if (m_table)
        m_table->reloadData();
}

void LiveChatLines::takeTurn()
{
    m_lastTurn.start();
    bool added = false;
    for (int taken = 0; taken < kLinesPerTurn && !m_waiting.empty(); ++taken) {
        const Maker make = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (auto line = make()) {
            m_rows.append(std::move(line));
            added = true;
        }
    }
    if (!m_waiting.empty())
        m_turn.start(kTurnMs);
    if (!added || !m_table)
        return;
    if (m_rows.size() > kMaxRows)
        m_rows.remove(0, m_rows.size() - kMaxRows);
    // Where the list is headed counts: in a quick exchange the scroll to the
    // last turn's line is still under way, and the list follows on.
    const qreal offset = std::abs(m_table->targetContentOffset().y());
    const bool atEnd = offset + m_table->height() >= m_table->contentSize().height() - 1;
    m_table->reloadData();
    if (atEnd && m_rows.size() > 1)
        m_table->scrollToRowAtIndexPath(platform::IndexPath(0, int(m_rows.size()) - 1),
                                        platform::TableViewScrollPosition::Bottom, true);
}

void LiveChatLines::markNotSent(const LQLiveDisscussItemModelPtr &line, const QString &reason)
{
    if (!line || line->notSentReason() == reason)
        return;
    line->setNotSentReason(reason);
    line->recalcCellHeight();
    if (m_table && m_rows.contains(line))
        m_table->reloadData();
}

QString LiveChatLines::refusalText(const platform::Error &error)
{
    if (error.code == platform::LivePlayerManager::kChatTooFast)
        return QStringLiteral("发送太快了，请稍后再试");
    return error.domain;
}
