#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace platform {

// Reads the push gateway's stream: one JSON object per line. What the
// gateway sends is outside input: a line that is not an object, or one that
// never ends, is dropped without growing.
class PushStreamParser final
{
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    enum class Kind
    {
        Registered, // the gateway took the device's token, alias and tags
        Remote,     // a remote notification ("aps")
        Message,    // an in-app message ("content")
    };
    struct Event
    {
        Kind kind;
        QVariantMap payload;
    };

    // Takes the next bytes of the stream; returns the events of the lines they end.
    [[nodiscard]] QList<Event> feed(const QByteArray &bytes);
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

} // namespace platform
