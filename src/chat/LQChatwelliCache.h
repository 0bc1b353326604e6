#pragma once

#include "chat/LQChatwelliBuddy.h"
#include "chat/LQChatwelliClass.h"
#include "chat/LQChatwelliSection.h"
#include "chat/LQChatwelliStudent.h"

#include "platform/foundation/Error.h"
#include "platform/kits/im/ImChatManagerDelegate.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The messaging side of the teacher's contacts: staff buddies with their
// school information, class sections with their pupils, the pupil behind each
// family group and the family groups blocked on the school server. Answers
// first from the user's tables, then from the server; completions run on the
// main thread and may run twice. Messaging names and group ids are keyed in
// lower case. Main thread only.
class LQChatwelliCache
{
public:
    using Error = std::optional<platform::Error>;
    using SectionPtr = std::shared_ptr<LQChatwelliSection>;

    static LQChatwelliCache &shareCache();

    // Forgets everything held in memory; the tables stay.
    void resetCache();

    void fetchBuddyListWithCompletion(std::function<void(const QList<platform::ImBuddy> &, const Error &)> completion);
    void fetchOrbitYardBuddyListWithCompletion(
        std::function<void(const std::optional<QList<LQChatwelliBuddy>> &, const Error &)> completion);
    void fetchOrbitYardInfoByEmchatNames(const QStringList &names, LQChatwelliBuddy::Completion completion);
    void fetchOrbitYradClassListWithCompletion(
        std::function<void(const std::optional<QList<LQChatwelliClass>> &, const Error &)> completion);
    // A class id below 1 does nothing.
    void requsetAllStudentsWithClassId(
        qint64 classId,
        std::function<void(const std::optional<QList<LQChatwelliStudent>> &, bool, const Error &)> completion);
    void fetchStudentByGroupId(const QString &groupId,
                               std::function<void(const std::optional<LQChatwelliStudent> &, const Error &)> completion);
    void asyncBlockGroup(const QString &groupId, std::function<void(const Error &)> completion);
    void asyncUnBlockGroup(const QString &groupId, std::function<void(const Error &)> completion);
    void asyncGetBlockGroup(std::function<void(const std::optional<QStringList> &, const Error &)> completion);
    void loadBlockGroupFromDB(std::function<void(const std::optional<QSet<QString>> &, const Error &)> completion);

    [[nodiscard]] const QList<LQChatwelliBuddy> &orbydBuddyList() const { return m_orbydBuddyList; }
    [[nodiscard]] const QHash<QString, LQChatwelliBuddy> &teacherBuddyMap() const { return m_teacherBuddyMap; }
    [[nodiscard]] const QList<SectionPtr> &orbydSectionList() const { return m_orbydSectionList; }
    [[nodiscard]] const QHash<QString, SectionPtr> &classIdSectionMap() const { return m_classIdSectionMap; }
    [[nodiscard]] const QHash<QString, LQChatwelliStudent> &groupIdStudentMap() const { return m_groupIdStudentMap; }
    [[nodiscard]] const QSet<QString> &blockGourpSet() const { return m_blockGourpSet; }
    [[nodiscard]] bool isGetBlockGroup() const { return m_isGetBlockGroup; }

private:
    LQChatwelliCache() = default;
    void lookUpStaff(const QStringList &names, const QSet<qint64> &roles,
                     std::function<void(const std::optional<QList<LQChatwelliBuddy>> &, const Error &)> completion);
    QStringList kitBuddyNames() const;
    void buildSections(const QList<std::pair<qint64, QString>> &classes,
                       const std::function<void(const std::optional<QList<LQChatwelliClass>> &, const Error &)> &completion);
    void shield(const QString &action, bool block, const QString &groupId, std::function<void(const Error &)> completion);

    std::optional<QList<platform::ImBuddy>> m_kitBuddyList;
    QList<LQChatwelliBuddy> m_orbydBuddyList;
    QHash<QString, LQChatwelliBuddy> m_teacherBuddyMap;
    QHash<QString, LQChatwelliStudent> m_groupIdStudentMap;
    QList<SectionPtr> m_orbydSectionList;
    QHash<QString, SectionPtr> m_classIdSectionMap;
    QSet<QString> m_blockGourpSet;
    bool m_isGetBlockGroup = false;
    // Bumped by each reset: answers to requests of an earlier sign-in are dropped.
    quint64 m_generation = 0;
};
