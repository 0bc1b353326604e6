#pragma once

#include "camera/LQLinkerModel.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QString>

#include <functional>

// The school's video contact and the teachers it can be chosen from, on the
// school server. Every block runs on the main thread; exactly one of each
// call's blocks runs (none on a forced logout). A reply whose status is not
// 1 fails with that status's message and the status as code.
class LQMonitorVideoService final
{
public:
    LQMonitorVideoService() = delete;

    static inline const QString kSaveAction = QStringLiteral("cameraContact_saveOrUpdate.action");
    static inline const QString kFindAction = QStringLiteral("cameraContact_findBySchoolId.action");
    static inline const QString kTeachersAction = QStringLiteral("teacher_findTeachersBySchoolId.action");

    // The user default holding the signed-in user's school.
    static inline const QString kSchoolIdKey = QStringLiteral("schoolId");

    using Failure = std::function<void(const platform::Error &)>;

    // A null argument is left out of the request.
    static void saveLinkerWithNick(const QString &nick, const QString &schoolId, const QString &telephone,
                                   const QString &picturePath, const QString &teacherUserId,
                                   std::function<void()> success, Failure failure);
    // Each text is null when the reply has none.
    static void getLinkerWithSchoolId(
        const QString &schoolId,
        std::function<void(const QString &nick, const QString &telephone, const QString &picturePath)> success,
        Failure failure);
    static void getLinkerListWithSchoolId(const QString &schoolId, const QString &startNum, const QString &limitNum,
                                          std::function<void(qint64 count, const QList<LQLinkerModel> &)> success,
                                          Failure failure);

    // A picture path of a reply as an address: full http(s) URLs as they
    // are, anything else below the school server's base.
    [[nodiscard]] static QString pictureUrl(const QString &path);
};
