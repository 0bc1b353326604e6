#pragma once

#include "attendance/AuditedLeaveList.h"

// The decided leave requests: pupils' requests decided by the class teacher.
class ApplicationRecordsViewController final : public AuditedLeaveList
{
    Q_OBJECT

public:
    ApplicationRecordsViewController() : AuditedLeaveList(Group::Pupils) {}
};
