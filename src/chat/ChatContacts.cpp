/*
 * Forwards contact queries from the chat screens to one shared set of replaceable functions. Each
 * function may be absent: the cached lookups then return nothing, and the fetches report an error
 * through their completion.
 */
#include "chat/ChatContacts.h"

#include "service/ServiceConfig.h"

#include <QUrl>

namespace ChatContacts {

namespace {

Lookups &installed()
{
    // Created on first use, so installing does not depend on the order in which static objects are
    // built.
    static Lookups lookups;
    return lookups;
}

platform::Error notInstalled()
{
    return platform::Error{QStringLiteral("联系人不可用"), -1, {}};
}

} // namespace

void install(Lookups lookups)
{
    // Replaces the whole set, so a lookup left empty in the new one is no longer available.
    installed() = std::move(lookups);
}

void reset()
{
    installed() = {};
}

std::optional<ChatBuddyInfo> teacherBuddy(const QString &name)
{
    const auto &hook = installed().teacherBuddy;
    return hook ? hook(name.toLower()) : std::nullopt;
}

std::optional<ChatPupilInfo> groupStudent(const QString &groupId)
{
    const auto &hook = installed().groupStudent;
    return hook ? hook(groupId.toLower()) : std::nullopt;
}

void fetchStudentByGroupId(
    const QString &groupId,
    std::function<void(const std::optional<ChatPupilInfo> &, const std::optional<platform::Error> &)> completion)
{
    // The id goes on with its case unchanged, unlike in groupStudent. With no hook, the completion
    // runs before this call returns.
    if (const auto &hook = installed().fetchStudentByGroupId)
        hook(groupId, std::move(completion));
    else if (completion)
        completion(std::nullopt, notInstalled());
}

void fetchBuddyByEmchatNames(
    const QStringList &names,
    std::function<void(const QList<ChatBuddyInfo> &, const std::optional<platform::Error> &)> completion)
{
    if (const auto &hook = installed().fetchBuddyByEmchatNames)
        hook(names, std::move(completion));
    else if (completion)
        completion({}, notInstalled());
}

QUrl pictureUrl(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl(ServiceConfig::pictureUrl(path));
}

} // namespace ChatContacts
