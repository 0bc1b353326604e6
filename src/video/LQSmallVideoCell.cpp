/*
 * Passes the row arguments to the table cell and a grey to the video base.
 */
#include "video/LQSmallVideoCell.h"

LQSmallVideoCell::LQSmallVideoCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : platform::TableViewCell(style, reuseIdentifier, parent)
    , LQSmallVideoBase(QColor(0xd3, 0xd3, 0xd3))
{
}
