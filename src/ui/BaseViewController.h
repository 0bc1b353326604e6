#pragma once

#include "platform/ui/ViewController.h"
#include "ui/BaseScreen.h"

// The base of the chat, contact, picker, web page and camera screens: green
// bar, white title, a back item (system font 16) whose action can be
// replaced or followed, the text toast and portrait only.
class BaseViewController : public BaseScreen<BaseViewController, platform::ViewController, 16>
{
    Q_OBJECT

public:
    explicit BaseViewController(QWidget *parent = nullptr)
        : BaseScreen(parent)
    {
    }
};
