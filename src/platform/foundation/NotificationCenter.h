#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Named notifications between parts of the app. Observers are keyed by an
// owner; an owner's observers go away with it. Delivery is synchronous, on the
// posting thread. Thread-safe.
class NotificationCenter final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    void addObserver(QObject *owner, const QString &name, Handler handler);
    void removeObserver(QObject *owner, const QString &name = {}); // empty name: all of owner's

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

    [[nodiscard]] int observerCount(const QString &name) const;

    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
