#pragma once

#include <QString>

class QWidget;

namespace platform {
class AlertView;
}

// The camera SDK's utility operations that need the screen or the sandbox;
// the SDK itself has no Qt, so its VyrUtilities keeps only the text and
// network helpers. Main thread only.
class VyrUtilitiesUI final
{
public:
    VyrUtilitiesUI() = delete;

    // The program's folder and the sandbox's Documents with one component
    // appended. The component is reduced to a safe file name, so the answer
    // never leaves that folder; an empty component names the folder itself.
    [[nodiscard]] static QString bundlePath(const QString &component);
    [[nodiscard]] static QString documentsPath(const QString &component);

    // A 160 x 90 box with the message (and a spinner when `activity`), not
    // shown: the caller gives it a parent or deletes it.
    [[nodiscard]] static QWidget *ShowMsg(const QString &message, bool activity);

    // Shows a button-less alert titled with the message, holding a spinner
    // (`activity`) or a progress bar; the alert deletes itself once stopped.
    static platform::AlertView *createProgressionAlertWithMessage(const QString &message, bool activity);
    // Null does nothing.
    static void StopProgressionAlert(platform::AlertView *alert);
};
