/*
 * Fetches the user's system notices. The stored ids decide whether a request is sent and what its
 * form holds; the reply is then checked, mapped to models and passed to the success callback.
 */
#include "notices/LQInformModel.h"

#include "notices/NoticeSupport.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/UserDefaults.h"
#include "service/LQHttpDownload.h"
#include "service/Preference.h"

#include <QJsonArray>
#include <QJsonObject>

void LQInformModel::getCurrentInformArray(Success success, Failure failure)
{
    const auto &defaults = platform::UserDefaults::standard();
    const auto classId = defaults.string(NoticeSupport::kClassIdKey);
    const auto schoolId = NoticeSupport::firstSchoolId();
    // Only when both ids are empty is the request refused, and then the failure runs before this
    // method returns. The class id serves this check alone and is not sent.
    if (classId.isEmpty() && schoolId.isEmpty()) {
        if (failure)
            failure(platform::Error{kNoClassMessage, kNoClassCode, {}});
        return;
    }
    QVariantMap form;
    if (!schoolId.isEmpty())
        form.insert(QStringLiteral("schoolId"), schoolId);
    const auto userId = defaults.string(Preference::kUserIdKey);
    // Tests for null, not for empty: a stored but empty user id is still sent.
    if (!userId.isNull())
        form.insert(QStringLiteral("userId"), userId);
    LQHttpDownload::download(kAction, form,
                             [success, failure](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
                                 const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
                                 // acceptedReply was given the failure callback, so a refused
                                 // reply ends here without calling success.
                                 if (!reply)
                                     return;
                                 const auto notices = platform::RecordMapper::listFromJson<LQInformModel>(
                                     reply->value(QStringLiteral("notices")).toArray());
                                 if (success)
                                     success(notices);
                             });
}
