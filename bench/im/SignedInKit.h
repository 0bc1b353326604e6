#pragma once

#include "support/ProsodyProcess.h"

#include "platform/kits/im/ImKit.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// A kit signed in to the test server as `name` (password "<name>-pw"), its
// files in its own folder; null when the sign-in failed or took over 30 s.
inline std::unique_ptr<platform::ImKit> signedInKit(const QTemporaryDir &folders, const ProsodyProcess &server,
                                                    const QString &name)
{
    auto kit = std::make_unique<platform::ImKit>(folders.filePath(name));
    platform::ImKit::Server address;
    address.port = server.port();
    kit->setServer(address);
    QEventLoop loop;
    bool ok = false;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    kit->asyncLogin(name, name + QStringLiteral("-pw"),
                    [&](const QVariantMap &, const std::optional<platform::Error> &error) {
                        ok = !error;
                        loop.quit();
                    });
    loop.exec();
    return ok ? std::move(kit) : nullptr;
}
