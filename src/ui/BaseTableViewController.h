#pragma once

#include "platform/ui/TableViewController.h"
#include "ui/BaseScreen.h"

// The table twin of BaseViewController (compose screens, feedback, profile
// editor); its back title keeps the button's default font.
class BaseTableViewController : public BaseScreen<BaseTableViewController, platform::TableViewController, 0>
{
    Q_OBJECT

public:
    explicit BaseTableViewController(platform::TableView::Style style = platform::TableView::Style::Plain,
                                     QWidget *parent = nullptr)
        : BaseScreen(style, parent)
    {
    }
};
