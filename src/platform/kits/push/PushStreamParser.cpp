/*
 * Turns a stream of byte chunks into push events. feed() adds each chunk to a buffer, passes the
 * finished lines to readLine() and keeps the unfinished rest for the next call, so a line may
 * arrive in several pieces.
 */
#include "platform/kits/push/PushStreamParser.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace platform {

namespace {

std::optional<PushStreamParser::Event> readLine(const QByteArray &line)
{
    const auto document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const auto object = document.object();
    // The first key found decides: an object with both "aps" and "content" is a Remote event.
    if (object.contains(QStringLiteral("registered")))
        return PushStreamParser::Event{PushStreamParser::Kind::Registered, {}};
    if (object.contains(QStringLiteral("aps")))
        return PushStreamParser::Event{PushStreamParser::Kind::Remote, object.toVariantMap()};
    if (object.contains(QStringLiteral("content")))
        return PushStreamParser::Event{PushStreamParser::Kind::Message, object.toVariantMap()};
    return std::nullopt;
}

} // namespace

QList<PushStreamParser::Event> PushStreamParser::feed(const QByteArray &bytes)
{
    QList<Event> events;
    m_buffer += bytes;
    qsizetype start = 0;
    for (;;) {
        const auto end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        const auto line = QByteArray::fromRawData(m_buffer.constData() + start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.size() > kMaxLineBytes)
            continue;
        // `line` may still point into m_buffer, so the parser is given a copy of its own.
        if (auto event = readLine(QByteArray(line.constData(), line.size())))
            events.append(std::move(*event));
    }
    // Removing the consumed lines once, after the loop, keeps `start` valid as an offset
    // throughout.
    m_buffer.remove(0, start);
    // A line that never ends is not a payload; drop it rather than grow.
    if (m_buffer.size() > kMaxLineBytes)
        m_buffer.clear();
    return events;
}

} // namespace platform
