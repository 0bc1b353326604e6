#pragma once

#include "service/RecordedVideo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

// What the live server says about lessons. Every record is filled from one
// JSON object by key name; keys without a field are dropped, missing keys and
// JSON nulls leave the field empty (no string, no list, count 0). Counts are
// kept as signed 64-bit values whatever their sign on the wire.
//
// Screens hold lessons by shared pointer and never copy them: the booking flag
// (`type`) and the live counts one screen writes are what every other screen
// holding the same lesson shows.

// What every lesson of the live server carries, whichever list it comes in.
struct LiveLessonFields
{
    Q_GADGET
    Q_PROPERTY(QString liveName MEMBER liveName)
    Q_PROPERTY(QString livePerson MEMBER livePerson)
    Q_PROPERTY(QString liveHead MEMBER liveHead)
    Q_PROPERTY(QString livePhoto MEMBER livePhoto)
    Q_PROPERTY(QString startTime MEMBER startTime)
    Q_PROPERTY(QString endTime MEMBER endTime)
    Q_PROPERTY(qint64 liveCount MEMBER liveCount)
    Q_PROPERTY(qint64 praiseCount MEMBER praiseCount)
    Q_PROPERTY(QString liveMobile MEMBER liveMobile)
    Q_PROPERTY(QString liveGroup MEMBER liveGroup)
    Q_PROPERTY(QJsonArray broadcast MEMBER broadcast)
    Q_PROPERTY(QJsonArray pshStream MEMBER pshStream)

public:
    QString liveName;
    QString livePerson;
    QString liveHead;
    QString livePhoto;
    QString startTime; // "yyyy-MM-dd HH:mm:ss", local time
    QString endTime;
    qint64 liveCount = 0; // viewers online now
    qint64 praiseCount = 0;
    QString liveMobile;
    QString liveGroup; // the lesson's chat room on the messaging service
    QJsonArray broadcast; // playback stream addresses
    QJsonArray pshStream;
};

// A lesson as the live and replay lists give it: its id as text, and what
// joining its room and sharing it need.
struct LiveRoomLessonFields : LiveLessonFields
{
    Q_GADGET
    Q_PROPERTY(QString liveId MEMBER liveId)
    Q_PROPERTY(QString tagName MEMBER tagName)
    Q_PROPERTY(QString allowShare MEMBER allowShare)
    Q_PROPERTY(qint64 sumLiveCount MEMBER sumLiveCount)
    Q_PROPERTY(qint64 orderCount MEMBER orderCount)
    Q_PROPERTY(QString roomId MEMBER roomId)
    Q_PROPERTY(QString studentClientToken MEMBER studentClientToken)
    Q_PROPERTY(QString serType MEMBER serType)
    Q_PROPERTY(QString domain MEMBER domain)
    Q_PROPERTY(QString studentJoinUrl MEMBER studentJoinUrl)

public:
    QString liveId;
    QString tagName;
    QString allowShare;
    qint64 sumLiveCount = 0; // total views
    qint64 orderCount = 0;
    QString roomId; // what the broadcast kit needs to join the lesson's room
    QString studentClientToken;
    QString serType;
    QString domain;
    QString studentJoinUrl;
};

// One live lesson: on air ("L"), not started ("N") or ended ("E").
struct LQEducateLiveRadioModel : LiveRoomLessonFields
{
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString noticeContent MEMBER noticeContent)
    Q_PROPERTY(QString noticePhoto MEMBER noticePhoto)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString liveDescription MEMBER liveDescription)

public:
    // The lesson's state in list items; on a record built from the detail
    // reply this is the reply's status and `state` holds the lesson's state.
    QString status;
    QString state;
    QString noticeContent;
    QString noticePhoto;
    QString type; // "ORDER" while the signed-in teacher has booked the lesson
    QString liveDescription; // the key "description"

    [[nodiscard]] static std::shared_ptr<LQEducateLiveRadioModel> liveListWithDict(const QJsonObject &dict);
    void initWithDict(const QJsonObject &dict);
};

// One ended live lesson offered as a replay.
struct LQClassReviewModel : LiveRoomLessonFields
{
    Q_GADGET

public:
    [[nodiscard]] static std::shared_ptr<LQClassReviewModel> reviewListWithDict(const QJsonObject &dict);
    void initWithDict(const QJsonObject &dict);
};

// What the live screens' recorded videos add: the dislikes and the
// teacher's head picture their rows show.
struct RecordedVideoFields : RecordedVideo
{
    Q_GADGET
    Q_PROPERTY(qint64 dissCount MEMBER dissCount)
    Q_PROPERTY(QString recordHead MEMBER recordHead)

public:
    qint64 dissCount = 0;
    QString recordHead;
};

// One recorded video.
struct LQEducateChildrenModel : RecordedVideoFields
{
    Q_GADGET
    Q_PROPERTY(qint64 recordCount MEMBER recordCount)
    Q_PROPERTY(QString tagName MEMBER tagName)
    Q_PROPERTY(QString allowShare MEMBER allowShare)

public:
    qint64 recordCount = 0;
    QString tagName;
    QString allowShare;

    [[nodiscard]] static std::shared_ptr<LQEducateChildrenModel> recordListWithDict(const QJsonObject &dict);
    void initWithDict(const QJsonObject &dict);
};

// One recorded video in the signed-in teacher's watch history.
struct LQMyClassBunchModel : RecordedVideoFields
{
    Q_GADGET
    Q_PROPERTY(QString recordPerson MEMBER recordPerson)
    Q_PROPERTY(QString liveDescription MEMBER liveDescription)

public:
    QString recordPerson;
    QString liveDescription; // the key "description"

    [[nodiscard]] static std::shared_ptr<LQMyClassBunchModel> bunchListWithDict(const QJsonObject &dict);
    void initWithDict(const QJsonObject &dict);
};

// One followed live lesson; its id is a number, unlike every other record's.
struct LQEducateLiveRadioFollowModel : LiveLessonFields
{
    Q_GADGET
    Q_PROPERTY(qint64 liveId MEMBER liveId)
    Q_PROPERTY(QString noticeContent MEMBER noticeContent)
    Q_PROPERTY(QString noticePhoto MEMBER noticePhoto)
    Q_PROPERTY(QString status MEMBER status)

public:
    qint64 liveId = 0;
    QString noticeContent;
    QString noticePhoto;
    QString status;

    [[nodiscard]] static std::shared_ptr<LQEducateLiveRadioFollowModel> liveListWithDict(const QJsonObject &dict);
    void initWithDict(const QJsonObject &dict);
};

using LQEducateLiveRadioModelPtr = std::shared_ptr<LQEducateLiveRadioModel>;
using LQClassReviewModelPtr = std::shared_ptr<LQClassReviewModel>;
using LQEducateChildrenModelPtr = std::shared_ptr<LQEducateChildrenModel>;
using LQMyClassBunchModelPtr = std::shared_ptr<LQMyClassBunchModel>;
using LQEducateLiveRadioFollowModelPtr = std::shared_ptr<LQEducateLiveRadioFollowModel>;

Q_DECLARE_METATYPE(LQEducateLiveRadioModelPtr)

namespace liverecords {

// The lesson states as list items and the detail reply carry them.
inline constexpr auto kStateLive = "L";
inline constexpr auto kStateNotStarted = "N";
inline constexpr auto kStateEnded = "E";
// The booking flag of a booked lesson.
inline constexpr auto kOrderType = "ORDER";
// Times of lessons, local.
inline constexpr auto kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Builds one record per JSON object of `array`, in order; other elements are
// left out.
template<typename Record, typename Factory>
[[nodiscard]] QList<std::shared_ptr<Record>> listFromArray(const QJsonArray &array, Factory factory)
{
    QList<std::shared_ptr<Record>> records;
    records.reserve(array.size());
    for (const auto &value : array) {
        if (value.isObject())
            records.append(factory(value.toObject()));
    }
    return records;
}

// "liveId" as the live server's forms carry it: the decimal value of the
// record's id, "0" when the id is not a number.
[[nodiscard]] QString liveIdFormValue(const QString &liveId);

// A lesson's likes as an answer gives them, against the count already known:
// likes only add up, and answers to likes tapped in quick succession can come
// back in any order, so a lower count is an older answer and the known one
// stays. Not a number: the known count.
[[nodiscard]] qint64 newerPraiseCount(qint64 known, const QJsonValue &answered);

// The key under which screens opened through the screen registry get the
// lesson record they show (a QVariant holding an LQEducateLiveRadioModelPtr),
// and the class name of the live classroom a lesson on air opens.
inline const QString kLiveRecordArgument = QStringLiteral("liveRecord");
inline const QString kClassroomScreen = QStringLiteral("LQLivingClassroomViewController");

// The record a screen was opened with, or null.
[[nodiscard]] LQEducateLiveRadioModelPtr liveRecordArgument(const QVariantMap &arguments);
[[nodiscard]] QVariantMap liveRecordArguments(const LQEducateLiveRadioModelPtr &record);

// A picture of a record as an address: an http(s) address as it is, a path
// joined to `base` with "/".
[[nodiscard]] QString pictureUrl(const QString &base, const QString &path);

} // namespace liverecords
