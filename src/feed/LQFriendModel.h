#pragma once

#include "feed/LQDiscussModel.h"
#include "service/LQSmallVideoModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QJsonObject;

// One class-circle post as the timeline, the post detail and the post cell
// show it, with every height its row needs computed once. Shared by the
// screens that show it (std::shared_ptr); comments point back weakly.
class LQFriendModel : public std::enable_shared_from_this<LQFriendModel>
{
public:
    QString content;
    QString datetime;
    QString nick;
    QString userId;
    QString talkRecordId;
    QString shareToken; // names the post on its public share page
    QList<LQDiscussModel> disscuss;
    QString picturePath;
    quint64 praiseCount = 0;
    bool alreadyPraise = false;
    bool hasAuthority = false;
    qint64 freezeUserId = 0;
    qint64 roleId = 0;

    QString videoThumbnail;
    std::optional<LQSmallVideoModel> videoModel;
    QStringList contentImageArray;
    QStringList contentThumbnailArray;
    QString contentString;
    double cellHeight = 0;
    double cellHeightWithoutDiscuss = 0;
    double contentLabelHeight = 0;
    double contentImageHeight = 0;
    double commentViewHeight = 0;

    [[nodiscard]] static std::shared_ptr<LQFriendModel> friendWithDict(const QJsonObject &dict);
    void contentHandle();
    void calcSize();
    void addDisscuss(LQDiscussModel discuss);
    // Removes the first comment with that id; true when one went.
    bool removeDisscuss(const QString &discussId);
    [[nodiscard]] static double textHeight(const QString &text);
};

using LQFriendModelPtr = std::shared_ptr<LQFriendModel>;
