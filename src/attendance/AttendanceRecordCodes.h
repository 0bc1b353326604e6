#pragma once

#include <QString>

// The codes every attendance record carries.
namespace AttendanceRecordCodes {

inline const QString kElectron = QStringLiteral("ELECTRON");
inline const QString kTalvern = QStringLiteral("TALVERN");
inline const QString kVelmorant = QStringLiteral("VELMORANT");
inline const QString kLeft = QStringLiteral("0");
inline const QString kEntered = QStringLiteral("1");

// Row height of a record: 86 for a roll call, else screen width / 1.5 + 60.
[[nodiscard]] double cellHeight(const QString &machineType);

} // namespace AttendanceRecordCodes
