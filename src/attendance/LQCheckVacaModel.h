#pragma once

#include "attendance/LeaveRequestRecord.h"

// A pupil's leave request covering one day, with its row heights.
struct LQCheckVacaModel : LeaveRequestRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 studentId MEMBER studentId)

public:
    [[nodiscard]] static LQCheckVacaModel vacationWithDict(const QJsonObject &dict);

    qint64 studentId{};
};
