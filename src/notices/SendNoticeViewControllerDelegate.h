#pragma once

#include "service/ClassModel.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The class-notice composer's answer: the text as typed, the confirmed
// photos (paths of photo-library pictures, 0 to 3) and the chosen classes.
class SendNoticeViewControllerDelegate
{
public:
    virtual ~SendNoticeViewControllerDelegate() = default;
    virtual void SendNotice(const QString &text, const QVariantList &images, const QList<ClassModel> &classArray) = 0;
};
