#pragma once

#include "feed/LQFriendModel.h"
#include "service/ClassModel.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantList>

class FriendDetailViewController;
class LQFriendSendViewController;

// The composer hands its post over here and closes once it is kept on the
// phone. Each answers why the post cannot go (the composer then stays open),
// empty when it is on its way; `replacing` is the kept post being edited.
class SendDiscussViewControllerDelegate
{
public:
    virtual ~SendDiscussViewControllerDelegate() = default;
    // Pictures are QImages or photo-library assets, in grid order.
    virtual QString SendClassDiscuss(const QString &text, const QVariantList &images, int shareIndex,
                                     const QString &permissionType, const QList<ClassModel> &classArray,
                                     const QString &replacing)
    {
        return {};
    }
    virtual QString SendClassDiscuss(const QString &text, const QString &videoPath, const QImage &thumbnail,
                                     int shareIndex, const QString &permissionType,
                                     const QList<ClassModel> &classArray, const QString &replacing)
    {
        return {};
    }
};

// The post detail asks its opener to delete the post.
class FriendDetailViewControllerDelegate
{
public:
    virtual ~FriendDetailViewControllerDelegate() = default;
    virtual void friendDetailViewControllerRemoveTalkRecord(FriendDetailViewController *detail,
                                                             const LQFriendModelPtr &post) {}
};
