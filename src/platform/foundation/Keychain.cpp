#include "platform/foundation/Keychain.h"

#include "platform/foundation/Sandbox.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace platform {

namespace {

// Nothing here may log a secret: messages name the file and the error only.

QMutex &keychainMutex()
{
    static QMutex mutex;
    return mutex;
}

QString folderPath()
{
    return QDir(Sandbox::library()).filePath(QStringLiteral("Keychain"));
}

bool ensurePrivateFolder()
{
    const auto folder = folderPath();
    if (!QDir().mkpath(folder)) {
        qWarning() << "Keychain: cannot create" << folder;
        return false;
    }
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner);
}

// { service: { account: secret } }
QJsonObject readItems()
{
    QFile file(Keychain::filePath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Keychain: cannot read" << file.fileName() << file.errorString();
        return {};
    }
    const auto document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qWarning() << "Keychain: unreadable file" << file.fileName() << "- treated as empty";
        return {};
    }
    return document.object();
}

bool writeItems(const QJsonObject &items)
{
    if (!ensurePrivateFolder())
        return false;
    QSaveFile file(Keychain::filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Keychain: cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // Before any byte is written, so the secret is never readable by others.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qWarning() << "Keychain: cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // The rename keeps the temporary file's mode; make sure of it anyway.
    QFile::setPermissions(Keychain::filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

QString Keychain::filePath()
{
    return QDir(folderPath()).filePath(QStringLiteral("keychain.json"));
}

std::optional<QString> Keychain::password(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    const auto accounts = readItems().value(service).toObject();
    const auto secret = accounts.value(account);
    if (!secret.isString())
        return std::nullopt;
    const auto text = secret.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

bool Keychain::setPassword(const QString &service, const QString &account, const QString &secret)
{
    const QMutexLocker lock(&keychainMutex());
    auto items = readItems();
    auto accounts = items.value(service).toObject();
    accounts.insert(account, secret);
    items.insert(service, accounts);
    return writeItems(items);
}

bool Keychain::deletePassword(const QString &service, const QString &account)
{
    const QMutexLocker lock(&keychainMutex());
    auto items = readItems();
    auto accounts = items.value(service).toObject();
    if (!accounts.contains(account))
        return true;
    accounts.remove(account);
    if (accounts.isEmpty())
        items.remove(service);
    else
        items.insert(service, accounts);
    return writeItems(items);
}

bool Keychain::deleteAll(const QString &service)
{
    const QMutexLocker lock(&keychainMutex());
    auto items = readItems();
    if (!items.contains(service))
        return true;
    items.remove(service);
    return writeItems(items);
}

} // namespace platform
