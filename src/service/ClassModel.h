#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <optional>

// One class the signed-in teacher teaches. The pickers reuse `count` on their
// own copies as the selection flag ("1" chosen, "0" not).
struct ClassModel
{
    Q_GADGET
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString className MEMBER className)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(QString teacherId MEMBER teacherId)

public:
    QString classId;
    QString className;
    QString count;
    QString teacherId;

    [[nodiscard]] bool operator==(const ClassModel &other) const = default;
    void copyToObject(ClassModel &target) const { target = *this; }

    using Success = std::function<void(const QList<ClassModel> &)>;
    using Failure = std::function<void(const platform::Error &)>;

    // "teacher_findClassByUserId.action". The archive and "LQClassNameArray"
    // are removed before anything is sent, so a failed refresh leaves no list.
    static void getCurrentClassInfo(Success success, Failure failure);

    // Null when there is no archive; both read the same file.
    [[nodiscard]] static std::optional<QList<ClassModel>> restoreClass();
    [[nodiscard]] static std::optional<QList<ClassModel>> restoreClassModelArray();
    static void deleteSaveClass();
    [[nodiscard]] static QString archivePath();

    static inline const QString kClassNameArrayKey = QStringLiteral("LQClassNameArray");
};

Q_DECLARE_METATYPE(ClassModel)
