/*
 * Connects the contact cache and the audio device manager to their users by filling three tables
 * of callbacks: the shell's hooks, the contact lookups and the voice recording. A callback that
 * needs a shared instance asks for it when it runs, not when it is installed. Map lookups answer
 * at once, while the fetches answer later through a completion, which may be empty. The cache's
 * own records are cut down to small info structs on the way out.
 */
#include "chat/ChatServices.h"

#include "chat/ChatContacts.h"
#include "chat/EMCDDeviceManager.h"
#include "chat/TCBottomInputBar.h"
#include "platform/ui/ViewController.h"
#include "chat/LQChatwelliCache.h"

#include "ui/ShellHooks.h"

namespace {

// The values are matched by position, not by name, so their order here must follow ChatBuddyInfo.
// The role id is narrowed to int.
ChatBuddyInfo buddyInfo(const LQChatwelliBuddy &buddy)
{
    return ChatBuddyInfo{buddy.chatUserName, buddy.nick, buddy.picturePath, buddy.userName, int(buddy.roleId)};
}

ChatPupilInfo pupilInfo(const LQChatwelliStudent &student)
{
    return ChatPupilInfo{student.groupId, student.studentName, student.photoPath};
}

} // namespace

void installChatServices()
{
    // The account service installs its own part of the same hooks: keep it.
    ShellHooks::ChatwellServices services = ShellHooks::chatwellServices();
    // The null completions mean that the shell starts these fetches without being told when they
    // end.
    services.getBlockGroup = [] { LQChatwelliCache::shareCache().asyncGetBlockGroup(nullptr); };
    services.fetchClassList = [] { LQChatwelliCache::shareCache().fetchOrbitYradClassListWithCompletion(nullptr); };
    services.fetchBuddyList = [] { LQChatwelliCache::shareCache().fetchOrbitYardBuddyListWithCompletion(nullptr); };
    services.resetCache = [] { LQChatwelliCache::shareCache().resetCache(); };
    ShellHooks::installChatwellServices(std::move(services));

    ChatContacts::Lookups lookups;
    // The name is lowered before the search, so "AnnA" finds an entry stored under "anna". The
    // answer is a copy, so it stays valid whatever happens to the map later.
    lookups.teacherBuddy = [](const QString &name) -> std::optional<ChatBuddyInfo> {
        const auto &map = LQChatwelliCache::shareCache().teacherBuddyMap();
        const auto found = map.constFind(name.toLower());
        return found == map.constEnd() ? std::nullopt : std::optional(buddyInfo(*found));
    };
    lookups.groupStudent = [](const QString &groupId) -> std::optional<ChatPupilInfo> {
        const auto &map = LQChatwelliCache::shareCache().groupIdStudentMap();
        const auto found = map.constFind(groupId.toLower());
        return found == map.constEnd() ? std::nullopt : std::optional(pupilInfo(*found));
    };
    // Student and error are passed on separately: a missing student becomes nullopt and the error
    // goes through as it came, so the receiver has to look at both.
    lookups.fetchStudentByGroupId = [](const QString &groupId, auto completion) {
        LQChatwelliCache::shareCache().fetchStudentByGroupId(
            groupId, [completion](const std::optional<LQChatwelliStudent> &student,
                                  const std::optional<platform::Error> &error) {
                if (completion)
                    completion(student ? std::optional(pupilInfo(*student)) : std::nullopt, error);
            });
    };
    lookups.fetchBuddyByEmchatNames = [](const QStringList &names, auto completion) {
        LQChatwelliBuddy::fetchBuddyByEmchatNames(
            names, [completion](const std::optional<QList<LQChatwelliBuddy>> &buddies, bool,
                                const std::optional<platform::Error> &error) {
                // Missing records become an empty list, so only the error tells a failed fetch
                // from one that matched nobody.
                QList<ChatBuddyInfo> infos;
                for (const LQChatwelliBuddy &buddy : buddies.value_or(QList<LQChatwelliBuddy>()))
                    infos.append(buddyInfo(buddy));
                if (completion)
                    completion(infos, error);
            });
    };
    ChatContacts::install(std::move(lookups));

    // The input bar's hold-to-talk records through the audio device manager.
    TCVoiceRecording recording;
    recording.microphoneAvailable = [] { return EMCDDeviceManager::sharedInstance()->emCheckMicrophoneAvailability(); };
    recording.canRecord = [] { return EMCDDeviceManager::sharedInstance()->emCheckMicrophoneAvailability(); };
    recording.peekRecorderVoiceMeter = [] { return EMCDDeviceManager::sharedInstance()->emPeekRecorderVoiceMeter(); };
    recording.startRecording = [](const QString &fileName) {
        EMCDDeviceManager::sharedInstance()->asyncStartRecordingWithFileName(fileName, nullptr);
    };
    // The completion is copied into the inner callback because stopping may finish after this call
    // has returned. Path, seconds and error go through unchanged, which leaves judging a failed
    // recording to the receiver.
    recording.stopRecording = [](auto completion) {
        EMCDDeviceManager::sharedInstance()->asyncStopRecordingWithCompletion(
            [completion](const QString &amrPath, int seconds, std::optional<platform::Error> error) {
                if (completion)
                    completion(amrPath, seconds, error);
            });
    };
    recording.cancelRecording = [] { EMCDDeviceManager::sharedInstance()->cancelCurrentRecording(); };
    TCVoiceRecording::install(std::move(recording));
}
