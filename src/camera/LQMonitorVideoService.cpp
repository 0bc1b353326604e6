/*
 * Saves and reads the school's video contact and lists its teachers through form requests to the
 * school server. Each call fills a form map, hands it to LQHttpDownload with an action name, and
 * wraps its two blocks with judged, which sorts replies into success and failure. No state is kept
 * between calls. Replies are read leniently, since a value may come as text or as a number.
 */
#include "camera/LQMonitorVideoService.h"

#include "platform/foundation/RecordMapper.h"
#include "service/LQHttpDownload.h"
#include "service/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

void insertGiven(QVariantMap &form, const QString &key, const QString &value)
{
    // Null and empty differ here: QString() leaves the key out of the form, while an empty but
    // non-null text is sent as a key with no value.
    if (!value.isNull())
        form.insert(key, value);
}

QString textOf(const QJsonObject &reply, const QString &key)
{
    const auto value = reply.value(key);
    if (value.isString())
        return value.toString();
    // Going through an integer keeps every digit: 12345678901 becomes "12345678901", where
    // formatting the double by default would give "1.23457e+10".
    if (value.isDouble())
        return QString::number(value.toInteger());
    // A missing key, a null or a boolean ends up as a null string.
    return {};
}

// Runs `accepted` with the reply when the request went through with status 1.
LQHttpDownload::Finish judged(LQMonitorVideoService::Failure failure,
                              std::function<void(const QJsonObject &)> accepted)
{
    // Both blocks are captured by copy because the reply can arrive after the caller has returned.
    // The failure block is handed to acceptedReply, so a rejected reply needs no handling here.
    return [failure, accepted](const QByteArray &, const QJsonDocument &json,
                               const std::optional<platform::Error> &error) {
        const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
        if (reply)
            accepted(*reply);
    };
}

} // namespace

void LQMonitorVideoService::saveLinkerWithNick(const QString &nick, const QString &schoolId,
                                               const QString &telephone, const QString &picturePath,
                                               const QString &teacherUserId, std::function<void()> success,
                                               Failure failure)
{
    QVariantMap form;
    insertGiven(form, QStringLiteral("nick"), nick);
    insertGiven(form, QStringLiteral("schoolId"), schoolId);
    insertGiven(form, QStringLiteral("telephone"), telephone);
    insertGiven(form, QStringLiteral("picturePath"), picturePath);
    insertGiven(form, QStringLiteral("teacherUserId"), teacherUserId);
    // The success block may be empty, and calling an empty std::function throws, hence the test.
    LQHttpDownload::download(kSaveAction, form, judged(failure, [success](const QJsonObject &) {
                                 if (success)
                                     success();
                             }));
}

void LQMonitorVideoService::getLinkerWithSchoolId(
    const QString &schoolId,
    std::function<void(const QString &, const QString &, const QString &)> success, Failure failure)
{
    QVariantMap form;
    // Unlike the optional fields, the school is sent even when null, then as an empty text.
    form.insert(QStringLiteral("schoolId"), schoolId.isNull() ? QStringLiteral("") : schoolId);
    LQHttpDownload::download(kFindAction, form, judged(failure, [success](const QJsonObject &reply) {
                                 if (success)
                                     success(textOf(reply, QStringLiteral("nick")),
                                             textOf(reply, QStringLiteral("telephone")),
                                             textOf(reply, QStringLiteral("picturePath")));
                             }));
}

void LQMonitorVideoService::getLinkerListWithSchoolId(
    const QString &schoolId, const QString &startNum, const QString &limitNum,
    std::function<void(qint64, const QList<LQLinkerModel> &)> success, Failure failure)
{
    QVariantMap form;
    insertGiven(form, QStringLiteral("start"), startNum);
    insertGiven(form, QStringLiteral("limit"), limitNum);
    form.insert(QStringLiteral("schoolId"), schoolId.isNull() ? QStringLiteral("") : schoolId);
    LQHttpDownload::download(kTeachersAction, form, judged(failure, [success](const QJsonObject &reply) {
                                 if (!success)
                                     return;
                                 // By way of QVariant both 25 and "25" are read as 25; a missing
                                 // count gives 0. It is the server's number and need not equal the
                                 // size of the list passed with it.
                                 const auto count = reply.value(QStringLiteral("count")).toVariant().toLongLong();
                                 success(count, platform::RecordMapper::listFromJson<LQLinkerModel>(
                                                    reply.value(QStringLiteral("teachers")).toArray()));
                             }));
}

QString LQMonitorVideoService::pictureUrl(const QString &path)
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    // A path such as "a/b.png" is joined to the base with one slash, so it is expected without a
    // leading one.
    return QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), path);
}
