#pragma once

#include "service/ClassModel.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The class-notice composer's answer: the text as typed, the confirmed
// photos (paths of photo-library pictures, 0 to 3) and the chosen classes.
// It answers why the notice cannot go (the composer then stays open), empty
// once the notice is kept on the phone and on its way; `replacing` is the
// kept notice the composer was opened to edit.
class SendNoticeViewControllerDelegate
{
public:
    virtual ~SendNoticeViewControllerDelegate() = default;
    virtual QString SendNotice(const QString &text, const QVariantList &images, const QList<ClassModel> &classArray,
                               const QString &replacing = {}) = 0;
};
