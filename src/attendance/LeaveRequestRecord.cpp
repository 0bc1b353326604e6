/*
 * Derives row heights from the reason text: a label 40 high plus 113 fixed gives 153.
 */
#include "attendance/LeaveRequestRecord.h"

#include "attendance/AttendanceLook.h"

void LeaveRequestRecord::measureReason(double inset, double fixedHeight)
{
    reasonLabelHeight = AttendanceLook::textHeight(reason, 15, AttendanceLook::screenWidth() - inset);
    cellHeight = reasonLabelHeight + fixedHeight;
}
