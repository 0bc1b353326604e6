/*
 * Shows an alert and starts a one-shot timer that closes it through its cancel button, which needs
 * a running event loop.
 */
#include "util/UIAlertViewAutoDisappear.h"

#include "platform/ui/AlertView.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

void UIAlertViewAutoDisappear::showAlertViewandAutoDisappearWithDelayTime(platform::AlertView *alert, int seconds)
{
    if (!alert)
        return;
    alert->show();
    // The alert deletes itself once closed; the guard drops a late timer.
    QPointer<platform::AlertView> guard(alert);
    // A negative delay counts as zero. With the alert as context, its destruction also cancels the
    // call.
    QTimer::singleShot(std::max(0, seconds) * 1000, alert, [guard] { dimissAlert(guard.data()); });
}

void UIAlertViewAutoDisappear::dimissAlert(platform::AlertView *alert)
{
    if (!alert || !alert->isVisible())
        return;
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
}
