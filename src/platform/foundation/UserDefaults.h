#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {

// Typed preference values kept in Library/Preferences, written through on
// every change. An absent key reads as absent (invalid QVariant / nullopt),
// the typed getters fall back to the given default. Never holds passwords.
class UserDefaults final
{
public:
    static UserDefaults &standard();

    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] QVariant object(const QString &key) const;

    [[nodiscard]] QString string(const QString &key) const; // null when absent
    [[nodiscard]] std::optional<bool> boolean(const QString &key) const;
    [[nodiscard]] std::optional<qint64> integer(const QString &key) const;
    [[nodiscard]] std::optional<double> number(const QString &key) const;
    [[nodiscard]] QStringList stringList(const QString &key) const;
    [[nodiscard]] QVariantMap map(const QString &key) const;

    [[nodiscard]] bool boolForKey(const QString &key, bool fallback = false) const;
    [[nodiscard]] qint64 integerForKey(const QString &key, qint64 fallback = 0) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void setMap(const QString &key, const QVariantMap &value);
    void setObject(const QString &key, const QVariant &value); // one of the types above
    // Several values (of the types above) written through with one save.
    void setValues(const QVariantMap &values);
    void remove(const QString &key);
    void clear();

    // Drops the in-memory state so the next read comes from disk (tests, sandbox switch).
    void reload();

    UserDefaults();
    ~UserDefaults();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
