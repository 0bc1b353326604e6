#pragma once

#include "platform/foundation/Error.h"

#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// One course of a class's weekly plan; every field is text as the mapper
// gives it ("dayIndex" 1 Monday … 7 Sunday, times "HH:mm:ss").
struct CourseModel
{
    Q_GADGET
    Q_PROPERTY(QString relId MEMBER relId)
    Q_PROPERTY(QString teacherId MEMBER teacherId)
    Q_PROPERTY(QString teacherName MEMBER teacherName)
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(QString courseName MEMBER courseName)
    Q_PROPERTY(QString startTime MEMBER startTime)
    Q_PROPERTY(QString endTime MEMBER endTime)
    Q_PROPERTY(QString dayIndex MEMBER dayIndex)

public:
    QString relId;
    QString teacherId;
    QString teacherName;
    QString classId;
    QString className;
    QString courseName;
    QString startTime;
    QString endTime;
    QString dayIndex;

    using Week = std::array<QList<CourseModel>, 7>;

    // The courses by day, Monday first, in the given order; a course whose
    // day is not 1 to 7 is left out.
    [[nodiscard]] static Week getdaydayArray(const QList<CourseModel> &courses);
    // Each day sorted by start time (a time that does not read goes last).
    [[nodiscard]] static Week getAttendanceDayArray(Week week);

    // The one course the record-level operations share, and its archive
    // "Course" in the caches folder.
    [[nodiscard]] static CourseModel &currCourse();
    static bool saveCourse();
    [[nodiscard]] static std::optional<CourseModel> restoreCourse();
    [[nodiscard]] static bool isExistCourse();
    static void deleteSaveCourse();
    [[nodiscard]] static QString archivePath();
    void copyToObject(CourseModel &target) const { target = *this; }

    // The first course of the stored class's plan; an empty plan is a failure.
    using Success = std::function<void(const CourseModel &)>;
    using Failure = std::function<void(const platform::Error &)>;
    static void getCurrentCourseInfo(Success success, Failure failure);

    static inline const QString kNoClassMessage = QStringLiteral("老师没交班级");
    static constexpr int kNoClassCode = -1000;
};

Q_DECLARE_METATYPE(CourseModel)
