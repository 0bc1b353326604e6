#pragma once

#include <QtGlobal>

// Soft check for programming errors only: logs where it failed, then runs the
// recovery statement (usually `return` or `return {}`). Bad outside data is
// validated and reported, never checked with this.
#define ORBIT_CHECK(condition, recovery)                                                 \
    if (Q_LIKELY(condition)) {                                                           \
    } else {                                                                             \
        qWarning("check failed: \"%s\" in %s (%s:%d)", #condition, Q_FUNC_INFO, __FILE__, \
                 __LINE__);                                                              \
        recovery;                                                                        \
    }                                                                                    \
    do {                                                                                 \
    } while (false)
