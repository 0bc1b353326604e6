#pragma once

#include "platform/ui/NavigationController.h"

// The app's navigation controller: every tab holds one and every screen the
// shell presents is wrapped in one. The screen in front decides rotation
// (the platform controller already asks its top screen).
class LQNavigationController final : public platform::NavigationController
{
    Q_OBJECT

public:
    explicit LQNavigationController(platform::ViewController *rootViewController = nullptr, QWidget *parent = nullptr);
};
