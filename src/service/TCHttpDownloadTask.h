#pragma once

#include "service/LQHttpDownload.h"

#include <QString>
#include <QVariantMap>

// One request as the request layer's task list would keep it.
struct TCHttpDownloadTask
{
    QString requestUrl;
    QVariantMap parameters;
    qint64 requestTime = 0;
    LQHttpDownload::Finish taskBlock;
};
