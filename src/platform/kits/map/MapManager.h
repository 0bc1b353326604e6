#pragma once

#include <QObject>
#include <QString>

namespace platform {

// The map kit's manager: started once with the app's key, kept for the life
// of the app. Maps and searches drawn offline need no network key check; the
// key is held for them and never logged.
class MapManager final : public QObject
{
    Q_OBJECT

public:
    explicit MapManager(QObject *parent = nullptr);

    // False for an empty key (the map then stays unavailable).
    bool start(const QString &key);
    [[nodiscard]] bool isStarted() const { return m_started; }
    [[nodiscard]] static MapManager *current();

private:
    QString m_key;
    bool m_started = false;
};

} // namespace platform
