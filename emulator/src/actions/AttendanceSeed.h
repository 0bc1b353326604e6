#pragma once

class Database;
class ImageStore;

// Attendance records (machine snapshots and roll calls) and leave requests of
// the demo school over the last two months, with their tables.
void seedAttendance(Database &db, ImageStore &images);
