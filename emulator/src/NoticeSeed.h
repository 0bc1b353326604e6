#pragma once

class Database;

// Tables of class notices (with each pupil's read state), school affairs
// (with each teacher's acknowledgement) and system notices, and their demo data.
void seedNotices(Database &db);
