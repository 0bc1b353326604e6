#pragma once

namespace platform {
class AlertView;
}

// Alerts that close themselves.
class UIAlertViewAutoDisappear final
{
public:
    UIAlertViewAutoDisappear() = delete;

    // Shows the alert and closes it after `seconds`, unless the user closed it first.
    static void showAlertViewandAutoDisappearWithDelayTime(platform::AlertView *alert, int seconds);
    // Closes the alert as if its cancel button was tapped; nothing for null.
    static void dimissAlert(platform::AlertView *alert);
};
