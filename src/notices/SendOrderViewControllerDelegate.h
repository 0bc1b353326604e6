#pragma once

#include <QString>
#include <QVariantList>

// The school-affair composer's answer: the text as typed and the photos
// shown (photo-library paths or camera pictures, in order). It answers why
// the notice cannot go (the composer then stays open), empty once it is kept
// on the phone and on its way; `replacing` is the kept notice being edited.
class SendOrderViewControllerDelegate
{
public:
    virtual ~SendOrderViewControllerDelegate() = default;
    virtual QString sendOrder(const QString &text, const QVariantList &images, const QString &replacing = {}) = 0;
};
