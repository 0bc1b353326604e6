#include "chat/OCChatwelli.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/net/HttpClient.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace {

constexpr qint64 kNotJson = -10001;

qint64 statusOfReply(const QByteArray &bytes)
{
    const auto json = QJsonDocument::fromJson(bytes);
    return json.isObject() ? LQHttpDownload::statusOf(json) : kNotJson;
}

} // namespace

OCChatwelliCache &OCChatwelliCache::defaultCache()
{
    static OCChatwelliCache cache;
    return cache;
}

std::optional<QHash<QString, CDChatwelliUserModel>> &OCChatwelliCache::userModelDict()
{
    if (!m_userModelDict) {
        HSQueryCriteria criteria;
        criteria.where = QStringLiteral("foreignUserId = ?");
        criteria.whereValues = {OCChatwelli::foreignUserId()};
        const auto records = CDChatwelliUserModel::queryRecordsWithCriteria(criteria);
        if (!records.isEmpty()) {
            QHash<QString, CDChatwelliUserModel> map;
            for (const auto &record : records)
                if (!record.userName.isEmpty())
                    map.insert(record.chatwelliUserId.toLower(), record);
            m_userModelDict = map;
        }
    }
    return m_userModelDict;
}

void OCChatwelliCache::setUserModelDict(std::optional<QHash<QString, CDChatwelliUserModel>> dict)
{
    m_userModelDict = std::move(dict);
}

void OCChatwelliCache::clearCache()
{
    if (auto &map = userModelDict())
        map->clear();
    m_userModelDict.reset();
}

qint64 OCChatwelli::foreignUserId()
{
    return Preference::defaultPreference().orbitCampusUserId().toLongLong();
}

void OCChatwelli::requestCurrentUserEmchatUserAndPassword(
    std::function<void(const QString &, const QString &)> success, std::function<void(const platform::Error &)> failure)
{
    LQHttpDownload::download(kCredentialsAction, {},
                             [success, failure](const QByteArray &data, const QJsonDocument &,
                                                const std::optional<platform::Error> &error) {
                                 if (error) {
                                     if (failure)
                                         failure(*error);
                                     return;
                                 }
                                 const qint64 status = statusOfReply(data);
                                 if (status != 1) {
                                     if (failure)
                                         failure(OCServiceStatusCode::errorWithCode(status));
                                     return;
                                 }
                                 const auto reply = QJsonDocument::fromJson(data).object();
                                 if (success)
                                     success(reply.value(QStringLiteral("chatUserName")).toString(),
                                             reply.value(QStringLiteral("chatPassword")).toString());
                             });
}

void OCChatwelli::requestOtherUserInfo(const QStringList &names,
                                       std::function<void(const QHash<QString, CDChatwelliUserModel> &)> success,
                                       std::function<void(const platform::Error &)> failure)
{
    QVariantMap form;
    for (int i = 0; i < names.size(); ++i)
        form.insert(QStringLiteral("emchatUserNames[%1]").arg(i), names.at(i));
    // Straight to the main base (no reachability gate, no session handling),
    // on the app's cookie jar so that the server knows the teacher.
    const QUrl url(ServiceConfig::urlForAction(ServiceConfig::mainBase(), kUserInfoAction));
    platform::HttpClient::shared().postForm(url, form, nullptr, [names, success, failure](
                                                                     const platform::HttpResponse &response) {
        if (response.error && response.httpStatus == 0) {
            if (failure)
                failure(*response.error);
            return;
        }
        const qint64 status = statusOfReply(response.body);
        if (status != 1) {
            if (failure)
                failure(OCServiceStatusCode::errorWithCode(status));
            return;
        }
        const auto userList = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("userList")).toArray();
        auto &map = OCChatwelliCache::defaultCache().userModelDict();
        const qint64 owner = foreignUserId();
        QHash<QString, CDChatwelliUserModel> result;
        QList<CDChatwelliUserModel> changed;
        for (int i = 0; i < names.size() && i < userList.size(); ++i) {
            const QString name = names.at(i);
            const QString key = name.toLower();
            // Paired by position; one record per (teacher, name): a new answer updates it.
            CDChatwelliUserModel record = map && map->contains(key) ? map->value(key) : CDChatwelliUserModel{};
            platform::RecordMapper::fill(&record, CDChatwelliUserModel::staticMetaObject, userList.at(i).toObject());
            record.foreignUserId = owner;
            record.chatwelliUserId = name;
            if (map)
                map->insert(key, record);
            result.insert(name, record);
            changed.append(record);
        }
        QThreadPool::globalInstance()->start([changed, result] {
            bool saved = true;
            for (const auto &record : changed)
                saved = record.saveToDB() && saved;
            if (saved)
                platform::dispatchMain([result] {
                    platform::NotificationCenter::defaultCenter().post(kBuddyInfoChangeNotification,
                                                                       QVariant::fromValue(result));
                });
        });
        if (success)
            success(result);
    });
}
