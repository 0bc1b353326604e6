#pragma once

#include "support/EmulatorProcess.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

#include <algorithm>

// What the live pages' suites share: the live server's answers counted, and
// Chinese typed into a field.
namespace liveroomtest {

// Requests of `action` the live server answered with status 1 (a first answer
// of -500 is followed by a silent sign-in and the same request again).
inline int served(const EmulatorProcess &emulator, const QString &action)
{
    return int(emulator.servedRequests(QStringLiteral("live")).count(action + QStringLiteral(" 1")));
}

// Requests of `action` the live server answered with a session, whatever
// their status (a refused second call shows here, not in served()).
inline int answered(const EmulatorProcess &emulator, const QString &action)
{
    const auto requests = emulator.servedRequests(QStringLiteral("live"));
    return int(std::count_if(requests.begin(), requests.end(), [&](const QString &request) {
        return request.startsWith(action + QLatin1Char(' ')) && request != action + QStringLiteral(" -500");
    }));
}

// Chinese text comes in through the input method, as on the phone.
inline void type(QWidget *field, const QString &text)
{
    field->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(field, &commit);
}

} // namespace liveroomtest
