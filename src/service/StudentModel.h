/*
 * Describes a pupil as a copyable value and declares, as static members, the current pupil
 * together with its archive and server fetch. The text fields double as Qt properties, so code
 * that works through the meta-object system can find them by name. A new field needs both a member
 * and a Q_PROPERTY line to be visible there.
 */
#pragma once

#include "platform/foundation/Error.h"

#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// The pupil record of the signed-in account; its archive carries the user id.
struct StudentModel
{
    Q_GADGET
    Q_PROPERTY(QString birthdate MEMBER birthdate)
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(QString studentId MEMBER studentId)
    Q_PROPERTY(QString studentName MEMBER studentName)
    Q_PROPERTY(QString parentsId MEMBER parentsId)
    Q_PROPERTY(QString wish MEMBER wish)
    Q_PROPERTY(QString zodica MEMBER zodica)
    Q_PROPERTY(QString constellation MEMBER constellation)
    Q_PROPERTY(QString studentNo MEMBER studentNo)
    Q_PROPERTY(QString sex MEMBER sex)
    Q_PROPERTY(QString firstTime MEMBER firstTime)
    Q_PROPERTY(QString photoPath MEMBER photoPath)

public:
    QString birthdate;
    QString classId;
    QString className;
    QString studentId;
    QString studentName;
    QString parentsId;
    QString wish;
    QString zodica;
    QString constellation;
    QString studentNo;
    QString sex;
    QString firstTime;
    QString photoPath;

    // Compares all thirteen fields, not just studentId.
    [[nodiscard]] bool operator==(const StudentModel &other) const = default;
    // Overwrites the whole target; empty fields replace filled ones and nothing is merged.
    void copyToObject(StudentModel &target) const { target = *this; }

    using Success = std::function<void(const StudentModel &)>;
    using Failure = std::function<void(const platform::Error &)>;

    // "userStudent_getStudentInfo.action"; posts "orbitcamps.student.change".
    static void getCurrentStudentInfo(Success success, Failure failure);

    // Returns the shared object itself, so a held reference changes with the next successful
    // fetch; copy it to keep a snapshot.
    static StudentModel &currStudent();
    static bool saveStudent();
    // Gives a separate record and leaves currStudent() as it is.
    [[nodiscard]] static std::optional<StudentModel> restoreStudent();
    [[nodiscard]] static bool isExistStudent();
    static void deleteSaveStudent();
    // Empty when the stored user id is not a plain number (no file is used then).
    [[nodiscard]] static QString archivePath();

    static inline const QString kStudentChangeNotification = QStringLiteral("orbitcamps.student.change");
};

Q_DECLARE_METATYPE(StudentModel)
