#pragma once

#include <QString>
#include <QVariantList>

// The school-affair composer's answer: the text as typed and the photos
// shown (photo-library paths or camera pictures, in order).
class SendOrderViewControllerDelegate
{
public:
    virtual ~SendOrderViewControllerDelegate() = default;
    virtual void sendOrder(const QString &text, const QVariantList &images) = 0;
};
