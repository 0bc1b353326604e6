#pragma once

#include "live/classroom/LQLiveDisscussItemModel.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace platform {
class TableView;
struct Error;
}

// The chat list of a live screen, whatever the room sends: lines wait for
// the next turn (at once after a quiet spell, else a frame, kTurnMs, after
// the last: the list shows no more often than the screen is drawn), at most
// kLinesPerTurn of them are made
// and laid out in a turn with one reload of the table for them all, and
// only the newest kMaxRows are kept, shown or waiting. A flood thus costs
// the screen a bounded time per turn and a bounded memory.
class LiveChatLines final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRows = 500;
    static constexpr int kLinesPerTurn = 40;
    static constexpr int kTurnMs = 16;

    // Makes a line when its turn comes; null when it adds no row.
    using Maker = std::function<LQLiveDisscussItemModelPtr()>;

    // `table` shows rows() and is not owned.
    explicit LiveChatLines(platform::TableView *table, QObject *parent = nullptr);

    void append(Maker make);
    void clear();
    // Marks the viewer's own `line` as not sent, saying why (the words a
    // refusal gives, see refusalText), and shows it so if it is a row.
    void markNotSent(const LQLiveDisscussItemModelPtr &line, const QString &reason);
    // What a refused own line shows: "too fast" for a room asking the viewer
    // to slow down, else the network's message.
    [[nodiscard]] static QString refusalText(const platform::Error &error);
    [[nodiscard]] const QList<LQLiveDisscussItemModelPtr> &rows() const { return m_rows; }
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }

private:
    void takeTurn();

    QPointer<platform::TableView> m_table;
    QList<LQLiveDisscussItemModelPtr> m_rows;
    std::deque<Maker> m_waiting;
    QTimer m_turn;
    QElapsedTimer m_lastTurn;
};
