#pragma once

#include "support/EmulatorProcess.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

// What the live pages' suites share: the live server's answers counted, and
// Chinese typed into a field.
namespace liveroomtest {

// Requests of `action` the live server answered with status 1 (a first answer
// of -500 is followed by a silent sign-in and the same request again).
inline int served(const EmulatorProcess &emulator, const QString &action)
{
    return int(emulator.servedRequests(QStringLiteral("live")).count(action + QStringLiteral(" 1")));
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
