/*
 * Passes the parent to QWidget and a blue to the video base.
 */
#include "video/LQSmallVideoPlayView.h"

LQSmallVideoPlayView::LQSmallVideoPlayView(QWidget *parent)
    : QWidget(parent)
    , LQSmallVideoBase(QColor(Qt::blue))
{
}
