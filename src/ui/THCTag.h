#pragma once

#include <QString>
#include <QtGlobal>

// A title with a flag the owner keeps elsewhere (not owned).
struct THCTag
{
    QString title;
    qint64 *flag = nullptr;
};
