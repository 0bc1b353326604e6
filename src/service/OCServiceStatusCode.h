#pragma once

#include "platform/foundation/Error.h"

#include <QString>

// The server's "status" values turned into the message the user sees.
class OCServiceStatusCode final
{
public:
    OCServiceStatusCode() = delete;

    // "未知状态码" for every status the table does not name.
    [[nodiscard]] static QString descriptionWithCode(qint64 status);

    // domain = the message, code = the status itself.
    [[nodiscard]] static platform::Error errorWithCode(qint64 status);

    // The status of a reply that is not JSON.
    static constexpr int kNoDataStatus = -10001;
};
