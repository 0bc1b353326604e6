#pragma once

#include "attendance/AuditedLeaveList.h"

// The decided leave requests: teachers' requests decided by the director.
class TeacherApplicationRecordViewController final : public AuditedLeaveList
{
    Q_OBJECT

public:
    TeacherApplicationRecordViewController() : AuditedLeaveList(Group::Teachers) {}
};
