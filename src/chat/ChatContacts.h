#pragma once

#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the chat screens read of the teacher's contacts: a colleague's or
// parent's school record behind a messaging name, and the pupil behind a
// family group. The contact cache fills these in when it installs its
// lookups; until then nothing is known and fetches fail.
struct ChatBuddyInfo
{
    QString chatUserName;
    QString nick;
    QString picturePath;
    QString userName;
    int roleId = 0;
};

struct ChatPupilInfo
{
    QString groupId;
    QString studentName;
    QString photoPath;
};

namespace ChatContacts {

struct Lookups
{
    // By lower-cased messaging name; what the cache holds now.
    std::function<std::optional<ChatBuddyInfo>(const QString &name)> teacherBuddy;
    // By lower-cased group id; what the cache holds now.
    std::function<std::optional<ChatPupilInfo>(const QString &groupId)> groupStudent;
    // Asks the server; the completion runs on the main thread.
    std::function<void(const QString &groupId,
                       std::function<void(const std::optional<ChatPupilInfo> &, const std::optional<platform::Error> &)>)>
        fetchStudentByGroupId;
    // School records of messaging names; the completion may run twice (store, then server).
    std::function<void(const QStringList &names,
                       std::function<void(const QList<ChatBuddyInfo> &, const std::optional<platform::Error> &)>)>
        fetchBuddyByEmchatNames;
};

void install(Lookups lookups);
void reset(); // tests

[[nodiscard]] std::optional<ChatBuddyInfo> teacherBuddy(const QString &name);
[[nodiscard]] std::optional<ChatPupilInfo> groupStudent(const QString &groupId);
void fetchStudentByGroupId(
    const QString &groupId,
    std::function<void(const std::optional<ChatPupilInfo> &, const std::optional<platform::Error> &)> completion);
void fetchBuddyByEmchatNames(
    const QStringList &names,
    std::function<void(const QList<ChatBuddyInfo> &, const std::optional<platform::Error> &)> completion);

// A picture path of the school server as a URL: none for an empty path.
[[nodiscard]] QUrl pictureUrl(const QString &path);

} // namespace ChatContacts
