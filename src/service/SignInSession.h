#pragma once

#include <QtGlobal>

// The signed-in session a request was made in. Ending a session (sign-out,
// an abandoned sign-in) or signing a user in starts a new one; the replies
// asked for in an older one are dropped, so nothing of a signed-out user is
// written back after the sign-out cleared it, nor filed under the next user.
class SignInSession
{
public:
    [[nodiscard]] static quint64 current() { return s_current; }
    [[nodiscard]] static bool isCurrent(quint64 session) { return session == s_current; }
    static void renew() { ++s_current; }

private:
    static inline quint64 s_current = 0;
};
