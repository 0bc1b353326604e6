/*
 * Groups a class's courses by weekday, orders each day by start time, and fetches one current
 * course from the server. getAttendanceDayArray takes the seven lists getdaydayArray makes, so
 * grouping comes first. The archive calls work on the shared object behind currCourse: saveCourse
 * writes it, while restoreCourse hands back a separate value and leaves the shared one as it was.
 * A successful fetch fills the shared object but does not archive it, so saveCourse has to be
 * called for that.
 */
#include "menus/CourseModel.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "service/LQHttpDownload.h"

#include <QJsonObject>
#include <QTime>

#include <algorithm>

CourseModel::Week CourseModel::getdaydayArray(const QList<CourseModel> &courses)
{
    Week week;
    for (const auto &course : courses) {
        bool ok = false;
        // Text that is not a number clears ok and the course is dropped. A day of " 3 " is trimmed
        // to 3 and lands in week[2].
        const int day = course.dayIndex.trimmed().toInt(&ok);
        if (ok && day >= 1 && day <= 7)
            week[size_t(day - 1)].append(course);
    }
    return week;
}

CourseModel::Week CourseModel::getAttendanceDayArray(Week week)
{
    for (auto &day : week) {
        std::stable_sort(day.begin(), day.end(), [](const CourseModel &a, const CourseModel &b) {
            const QTime left = QTime::fromString(a.startTime, QStringLiteral("HH:mm:ss"));
            const QTime right = QTime::fromString(b.startTime, QStringLiteral("HH:mm:ss"));
            // When just one of the times reads, that course goes first. Two unreadable times
            // compare as equal, so the stable sort keeps them in their given order.
            if (left.isValid() != right.isValid())
                return left.isValid();
            return left.isValid() && left < right;
        });
    }
    return week;
}

CourseModel &CourseModel::currCourse()
{
    static CourseModel course;
    return course;
}

QString CourseModel::archivePath()
{
    return platform::Sandbox::libraryCaches() + QStringLiteral("/Course");
}

bool CourseModel::saveCourse()
{
    return platform::Archiver::archive(currCourse(), archivePath());
}

std::optional<CourseModel> CourseModel::restoreCourse()
{
    return platform::Archiver::unarchive<CourseModel>(archivePath());
}

bool CourseModel::isExistCourse()
{
    // Restores the whole archive to find out, so an entry that cannot be restored counts as no
    // course.
    return restoreCourse().has_value();
}

void CourseModel::deleteSaveCourse()
{
    platform::Archiver::remove(archivePath());
}

void CourseModel::getCurrentCourseInfo(Success success, Failure failure)
{
    const QString classId = platform::UserDefaults::standard().string(QStringLiteral("classId"));
    // With no stored class, failure is called before this method returns and no request is made.
    if (classId.isEmpty()) {
        if (failure)
            failure(platform::Error{kNoClassMessage, kNoClassCode, {}});
        return;
    }
    const QVariantMap form{{QStringLiteral("classId"), classId},
                           {QStringLiteral("startTime"), QString()},
                           {QStringLiteral("endTime"), QString()}};
    LQHttpDownload::download(QStringLiteral("courseRel_findByClassId.action"), form,
                             [success, failure](const QByteArray &, const QJsonDocument &json,
                                                const std::optional<platform::Error> &error) {
                                 const auto reply = LQHttpDownload::acceptedReply(json, error, failure);
                                 if (!reply)
                                     return;
                                 const auto courses = reply->value(QStringLiteral("courseRels")).toArray();
                                 // An empty plan has no first course to hand over.
                                 if (courses.isEmpty() || !courses.first().isObject()) {
                                     if (failure)
                                         failure(platform::Error{QStringLiteral("没有这周的周计划表"), 1, {}});
                                     return;
                                 }
                                 const auto course = platform::RecordMapper::fromJson<CourseModel>(
                                     courses.first().toObject());
                                 course.copyToObject(currCourse());
                                 if (success)
                                     success(course);
                             });
}
