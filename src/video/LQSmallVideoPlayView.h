#pragma once

#include "video/LQSmallVideoBase.h"

#include <QWidget>

// The twin of LQSmallVideoCell for detail headers: a plain view with the
// shared video area, its cover layer blue.
class LQSmallVideoPlayView : public QWidget, public LQSmallVideoBase
{
    Q_OBJECT

public:
    explicit LQSmallVideoPlayView(QWidget *parent = nullptr);

    QWidget *hostWidget() override { return this; }
};
