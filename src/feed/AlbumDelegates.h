#pragma once

#include "service/ClassModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class LQClassPhotoAddViewController;
class LQClassPhotoShareViewController;
class LQPhotoDesViewController;

// What the album's child screens hand back before they close. Pictures are
// photo-library paths (QString) or camera pictures (QImage).
class ClassPhotoAddViewControllerDelegate
{
public:
    virtual ~ClassPhotoAddViewControllerDelegate() = default;
    // Answers why the photos cannot go (the composer then stays open), empty
    // once they are kept on the phone; `replacing` is the kept upload being edited.
    virtual QString sendClassId(const QString &classId, const QVariantList &imgsArray, const QStringList &desImgArray,
                                const QString &className, bool isWatermask, const QString &replacing)
    {
        return {};
    }
};

class PhotoDesViewControllerDelegate
{
public:
    virtual ~PhotoDesViewControllerDelegate() = default;
    virtual void photoDesViewController(LQPhotoDesViewController *screen, const QString &sureBtnClickWithDesString,
                                        quint64 andSelectImgDesIndex) {}
};

class ClassPhotoShareViewControllerDelegate
{
public:
    virtual ~ClassPhotoShareViewControllerDelegate() = default;
    // `shareIndex`: 0 none, 1 WeChat timeline, 2 Qzone, 3 Sina Weibo;
    // `permissionType`: "PRIVATE" or empty.
    // Answers why the post cannot go (the composer then stays open), empty
    // once it is kept on the phone; `replacing` is the kept post being edited.
    virtual QString sharePhotoDes(const QString &text, const QVariantList &images, const QStringList &imagesPhotoPath,
                                  quint64 shareIndex, const QString &permissionType,
                                  const QList<ClassModel> &classArray, const QString &replacing) = 0;
};
