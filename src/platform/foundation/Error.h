#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// A failure as the screens see it: `domain` is the message shown to the user
// (or an error domain for programming errors), `code` the status behind it.
struct Error
{
    QString domain;
    int code = 0;
    QVariantMap userInfo;

    [[nodiscard]] bool operator==(const Error &other) const = default;
};

} // namespace platform
