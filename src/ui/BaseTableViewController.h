#pragma once

#include "platform/ui/TableViewController.h"
#include "ui/BaseScreen.h"

// The table twin of BaseViewController (compose screens, feedback, profile
// editor); its back title is drawn as on every other screen.
class BaseTableViewController : public BaseScreen<BaseTableViewController, platform::TableViewController, 16>
{
    Q_OBJECT

public:
    explicit BaseTableViewController(platform::TableView::Style style = platform::TableView::Style::Plain,
                                     QWidget *parent = nullptr)
        : BaseScreen(style, parent)
    {
    }
};
