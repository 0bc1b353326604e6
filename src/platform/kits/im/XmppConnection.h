#pragma once

#include "platform/kits/im/XmlNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// One XMPP client stream over libstrophe. The library runs on a thread of its
// own; every signal arrives on the thread that owns this object (the main
// thread), and every call is made from there.
class XmppConnection final : public QObject
{
    Q_OBJECT

public:
    enum class End {
        Closed,        // we closed it
        Refused,       // the server refused the credentials
        Unreachable,   // no stream could be opened
        Lost,          // the stream broke after it was open
        Conflict,      // the same account signed in elsewhere
        NotAuthorized, // the server ended an open stream: the account is gone
    };
    Q_ENUM(End)

    explicit XmppConnection(QObject *parent = nullptr);
    ~XmppConnection() override;

    // Without TLS only on loopback, where the local server has no certificate.
    void open(const QString &host, int port, const QString &jid, const QString &password);
    void close();
    // With `confirm`, `confirmed` names the stanza's id once the server has
    // taken it; a stream that ends first never confirms it.
    void send(const XmlNode &stanza, bool confirm = false);
    [[nodiscard]] bool isOpen() const { return m_open; }
    // How the server learns that what it handed over is safe with us: each
    // stanza, once `received` has been told of it, is handled when the
    // callback given to `keptWhen` runs (at once without one). The server
    // keeps what is not handled, and hands it over again on a later stream.
    void setKeptWhen(std::function<void(std::function<void()>)> keptWhen);

    // `text` without the characters XML cannot carry (most control
    // characters, U+FFFE, U+FFFF, halves of surrogate pairs): one of them in a
    // stanza makes the server end the whole stream.
    [[nodiscard]] static QString xmlSafe(const QString &text);
    // Whether `host` names this machine ("localhost" or a loopback address,
    // an IPv4 one written as IPv6 too): only there does a stream go without TLS.
    [[nodiscard]] static bool isLoopbackHost(const QString &host);
    // Whether the bytes `stanza` takes on the wire, escapes included, stay
    // within `limit`.
    [[nodiscard]] static bool fitsWithin(const XmlNode &stanza, qint64 limit);

    // One element from its XML text, converted as a stanza that arrives is;
    // nullopt for text that is not one element or nests too deep (tools, fuzzing).
    [[nodiscard]] static std::optional<XmlNode> elementFromXml(const QByteArray &xml);

signals:
    void opened(const QString &boundJid);
    void ended(platform::XmppConnection::End end);
    void received(const platform::XmlNode &stanza);
    // Ids of stanzas sent with `confirm`, in the order they were sent.
    void confirmed(const QStringList &ids);

private:
    struct Outgoing
    {
        XmlNode stanza;
        bool confirm = false;
    };
    // Hands what was sent during this turn of the event loop to the stream's thread.
    void flush();
    // What the stream's thread reports, in its order, handled in turns.
    void takeEvents(std::vector<std::pair<quint64, std::function<void(XmppConnection *)>>> batch);
    void drainEvents();
    void handledOnceKept(quint64 number);

    // At most this many stanzas wait for the end of a turn.
    static constexpr size_t kBatchStanzas = 32;
    // At most this many of the stream's events are handled in one turn, and
    // no more once the turn has taken this long: a slow one, or the thread
    // losing the processor halfway, ends the turn early. A millisecond keeps
    // a burst's turns as short as a quiet conversation's.
    static constexpr size_t kEventsPerTurn = 16;
    static constexpr qint64 kTurnBudgetNs = 1'000'000;

    struct Worker;
    std::unique_ptr<Worker> m_worker;
    bool m_open = false;
    quint64 m_generation = 0; // events of an earlier stream are dropped
    std::vector<Outgoing> m_outgoing; // sent during this turn of the event loop
    bool m_flushQueued = false;
    std::deque<std::pair<quint64, std::function<void(XmppConnection *)>>> m_inbox; // reported, not yet handled
    bool m_drainQueued = false;
    std::function<void(std::function<void()>)> m_keptWhen;
};

} // namespace platform
