#pragma once

#include "platform/ui/TableViewCell.h"
#include "video/LQSmallVideoBase.h"

// The base of list rows that show a short video (homework, class circle,
// growth records): a table cell with the shared video area of
// LQSmallVideoBase, its cover layer light grey.
class LQSmallVideoCell : public platform::TableViewCell, public LQSmallVideoBase
{
    Q_OBJECT

public:
    explicit LQSmallVideoCell(Style style = Style::Default, const QString &reuseIdentifier = {},
                              QWidget *parent = nullptr);

    QWidget *hostWidget() override { return this; }
};
