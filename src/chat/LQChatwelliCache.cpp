/*
 * Keeps the signed-in user's contacts, classes, pupils and blocked groups in memory, filled from
 * the messaging kit, the school server and the local tables. Contacts go from the kit's names
 * through a school lookup that keeps staff only; classes become sections whose pupils arrive
 * later. Requests note a generation number when they start, and resetCache raises it, so a late
 * answer for the previous user cannot fill the emptied cache. Group ids and messaging names used
 * as keys are in lower case.
 */
#include "chat/LQChatwelliCache.h"

#include "chat/LQChatwelliGroup.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RecordMapper.h"
#include "platform/kits/im/ImKit.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"

#include <QJsonArray>
#include <QThreadPool>

#include <climits>
#include <memory>

namespace {

platform::Error error(const char *domain, int code)
{
    return platform::Error{QString::fromUtf8(domain), code, {}};
}

} // namespace

LQChatwelliCache &LQChatwelliCache::shareCache()
{
    // Lives until the program ends, which is why the callbacks below can hold a plain this
    // pointer.
    static LQChatwelliCache cache;
    return cache;
}

void LQChatwelliCache::resetCache()
{
    // Requests under way are not cancelled; raising the number makes their answers fail the
    // generation test.
    ++m_generation;
    m_kitBuddyList.reset();
    m_orbydBuddyList.clear();
    m_teacherBuddyMap.clear();
    m_groupIdStudentMap.clear();
    m_orbydSectionList.clear();
    m_classIdSectionMap.clear();
    m_isGetBlockGroup = false;
    m_blockGourpSet.clear();
}

void LQChatwelliCache::fetchBuddyListWithCompletion(
    std::function<void(const QList<platform::ImBuddy> &, const Error &)> completion)
{
    const quint64 generation = m_generation;
    platform::ImKit::shared().asyncFetchBuddyList(
        [this, generation, completion](const QList<platform::ImBuddy> &buddies, const Error &kitError) {
            // After a reset the list is not stored, but the caller still gets its answer. A failed
            // fetch keeps the list from an earlier one.
            if (generation == m_generation && !kitError)
                m_kitBuddyList = buddies;
            if (completion)
                completion(buddies, kitError);
        });
}

QStringList LQChatwelliCache::kitBuddyNames() const
{
    // Before the first successful fetch there is no list, and the result is empty.
    return platform::ImBuddy::usernames(m_kitBuddyList.value_or(QList<platform::ImBuddy>()));
}

void LQChatwelliCache::fetchOrbitYardBuddyListWithCompletion(
    std::function<void(const std::optional<QList<LQChatwelliBuddy>> &, const Error &)> completion)
{
    // Teachers and heads of the kindergarten, whichever way the kit's list
    // came: heads would otherwise be missing right after every sign-in.
    static const QSet<qint64> staff{2, 3};
    // A list already in memory saves the trip to the kit; a missing or empty one is fetched first.
    if (m_kitBuddyList && !m_kitBuddyList->isEmpty()) {
        const QStringList names = kitBuddyNames();
        if (names.isEmpty()) {
            if (completion)
                completion(std::nullopt, std::nullopt);
            return;
        }
        lookUpStaff(names, staff, std::move(completion));
        return;
    }
    const quint64 generation = m_generation;
    fetchBuddyListWithCompletion([this, generation, completion](const QList<platform::ImBuddy> &, const Error &) {
        // fetchBuddyListWithCompletion stores the list before it calls back, so the names are read
        // from the member. A failed fetch or a reset leaves no names, and the completion then gets
        // neither a list nor an error.
        const QStringList names = generation == m_generation ? kitBuddyNames() : QStringList();
        if (names.isEmpty()) {
            if (completion)
                completion(std::nullopt, std::nullopt);
            return;
        }
        lookUpStaff(names, staff, completion);
    });
}

// Asks for the school records of the names and keeps those with a wanted role. The lookup can
// answer twice, from the table and from the server, so the completion may run twice; after a reset
// it does not run at all.
void LQChatwelliCache::lookUpStaff(
    const QStringList &names, const QSet<qint64> &roles,
    std::function<void(const std::optional<QList<LQChatwelliBuddy>> &, const Error &)> completion)
{
    const quint64 generation = m_generation;
    LQChatwelliBuddy::fetchBuddyByEmchatNames(
        names, [this, generation, roles, completion](const std::optional<QList<LQChatwelliBuddy>> &buddies, bool,
                                                     const Error &lookupError) {
            if (generation != m_generation)
                return;
            if (lookupError) {
                if (completion)
                    completion(std::nullopt, lookupError);
                return;
            }
            QList<LQChatwelliBuddy> list;
            for (const LQChatwelliBuddy &buddy : buddies.value_or(QList<LQChatwelliBuddy>())) {
                if (!roles.contains(buddy.roleId))
                    continue;
                list.append(buddy);
                // The map only gains or overwrites entries until resetCache, whereas the list
                // below is replaced by each answer.
                if (!buddy.chatUserName.isEmpty())
                    m_teacherBuddyMap.insert(buddy.chatUserName.toLower(), buddy);
            }
            m_orbydBuddyList = list;
            if (completion)
                completion(list, std::nullopt);
        });
}

void LQChatwelliCache::fetchOrbitYardInfoByEmchatNames(const QStringList &names, LQChatwelliBuddy::Completion completion)
{
    // Nothing is cached here and no role is filtered out, so parents are included, unlike in
    // lookUpStaff.
    LQChatwelliBuddy::fetchBuddyByEmchatNames(names, std::move(completion));
}

void LQChatwelliCache::fetchOrbitYradClassListWithCompletion(
    std::function<void(const std::optional<QList<LQChatwelliClass>> &, const Error &)> completion)
{
    // Class ids arrive as text; one that is not a number becomes 0, for which no pupils are
    // requested.
    const auto toPairs = [](const QList<ClassModel> &classes) {
        QList<std::pair<qint64, QString>> pairs;
        for (const ClassModel &model : classes)
            pairs.append({model.classId.toLongLong(), model.className});
        return pairs;
    };
    // Stored classes are enough: the server is asked only when there are none.
    if (const auto stored = ClassModel::restoreClassModelArray(); stored && !stored->isEmpty()) {
        buildSections(toPairs(*stored), completion);
        return;
    }
    const quint64 generation = m_generation;
    ClassModel::getCurrentClassInfo(
        [this, generation, completion, toPairs](const QList<ClassModel> &classes) {
            // If the cache was reset in between, the classes are dropped and the completion does
            // not run.
            if (generation == m_generation)
                buildSections(toPairs(classes), completion);
        },
        [completion](const platform::Error &failure) {
            if (completion)
                completion(std::nullopt, failure);
        });
}

void LQChatwelliCache::buildSections(
    const QList<std::pair<qint64, QString>> &classes,
    const std::function<void(const std::optional<QList<LQChatwelliClass>> &, const Error &)> &completion)
{
    // The list is rebuilt from nothing, so a second call does not show classes twice; in the map
    // each new section replaces the one with the same id.
    m_orbydSectionList.clear();
    QList<LQChatwelliClass> rows;
    for (const auto &[classId, className] : classes) {
        LQChatwelliClass row;
        row.classId = classId;
        row.className = className;
        rows.append(row);
        auto section = std::make_shared<LQChatwelliSection>();
        section->classId = classId;
        section->sectionName = className;
        m_orbydSectionList.append(section);
        // List and map share one section object, so pupils stored through the map also show up in
        // the list. The entry has to be there before the request below, whose answers find the
        // section by this key.
        m_classIdSectionMap.insert(QString::number(classId), section);
        requsetAllStudentsWithClassId(classId, nullptr);
    }
    if (!rows.isEmpty())
        LQChatwelliClass::saveRecordsWithArray(rows);
    // Runs while the pupils are still loading, so the caller gets the classes with sections that
    // may be empty.
    if (completion)
        completion(rows, std::nullopt);
}

// Answers from the stored rows and from the server, like
// LQChatwelliBuddy::fetchBuddyByEmchatNames, and also fills the group map and the class's section.
// The completion can run twice, or not at all after a reset.
void LQChatwelliCache::requsetAllStudentsWithClassId(
    qint64 classId, std::function<void(const std::optional<QList<LQChatwelliStudent>> &, bool, const Error &)> completion)
{
    // An id below 1 ends here without a call to the completion.
    if (classId < 1)
        return;
    const quint64 generation = m_generation;
    const QString key = QString::number(classId);

    // The stored rows answer first; read before the server's pupils were
    // saved but handed over after them, they would replace the class with an
    // older one. After a failed request they still stand in for the server.
    const auto serverAnswered = std::make_shared<bool>(false);
    QThreadPool::globalInstance()->start([this, generation, classId, key, completion, serverAnswered] {
        HSQueryCriteria criteria;
        criteria.where = QStringLiteral("classId = ?");
        criteria.whereValues = {classId};
        const QList<LQChatwelliStudent> rows = LQChatwelliStudent::queryRecordsWithCriteria(criteria);
        platform::dispatchMain([this, generation, key, rows, completion, serverAnswered] {
            // Tested on the main thread just before use, since a reset or the server's answer may
            // have come while the table was being read.
            if (generation != m_generation || *serverAnswered)
                return;
            for (const LQChatwelliStudent &row : rows)
                m_groupIdStudentMap.insert(row.groupId.toLower(), row);
            if (completion)
                completion(rows, false, std::nullopt);
            // A class that buildSections has not listed has no section; value() then returns a
            // null pointer, and the pupils go to the map and the completion only.
            if (const SectionPtr section = m_classIdSectionMap.value(key))
                section->students = rows;
        });
    });

    QVariantMap form;
    form.insert(QStringLiteral("classId"), classId);
    form.insert(QStringLiteral("start"), 0);
    // Start 0 with the largest int as the limit asks for the whole class in one page.
    form.insert(QStringLiteral("limit"), INT_MAX);
    LQHttpDownload::download(
        QStringLiteral("student_findByClassId.action"), form,
        [this, generation, key, completion, serverAnswered](const QByteArray &, const QJsonDocument &json,
                                                            const Error &failure) {
            if (generation != m_generation)
                return;
            // Holding the completion by reference is fine here, because the helper is used only
            // while this callback runs.
            const auto fail = [&completion](const platform::Error &e) {
                if (completion)
                    completion(std::nullopt, false, e);
            };
            if (failure)
                return fail(*failure);
            if (!json.isObject())
                return fail(error("获取数据错误", -1));
            const qint64 status = LQHttpDownload::statusOf(json);
            // A class without pupils is reported as an error, not as an empty list, and the
            // section keeps what it had.
            if (status == -122)
                return fail(error("班级没有学生", -122));
            if (status != 1)
                return fail(OCServiceStatusCode::errorWithCode(status));
            QList<LQChatwelliStudent> students;
            for (const QJsonValue &element : json.object().value(QStringLiteral("students")).toArray()) {
                if (!element.isObject())
                    continue;
                const auto student = platform::RecordMapper::fromJson<LQChatwelliStudent>(element.toObject());
                students.append(student);
                // A pupil without a group stays in the class list but not in the map, where all
                // such pupils would share one empty key.
                if (!student.groupId.isEmpty())
                    m_groupIdStudentMap.insert(student.groupId.toLower(), student);
            }
            *serverAnswered = true;
            if (const SectionPtr section = m_classIdSectionMap.value(key))
                section->students = students;
            // Saving a whole class runs on a pool thread with its own copy of the list, so the
            // main thread does not wait for the database.
            if (!students.isEmpty())
                QThreadPool::globalInstance()->start([students] { LQChatwelliStudent::saveRecordsWithArray(students); });
            if (completion)
                completion(students, false, std::nullopt);
        });
}

// Goes to the server each time and stores nothing in the cache, so it needs no generation test.
void LQChatwelliCache::fetchStudentByGroupId(
    const QString &groupId, std::function<void(const std::optional<LQChatwelliStudent> &, const Error &)> completion)
{
    // Only a null id is refused here; an empty one is still sent.
    if (groupId.isNull()) {
        if (completion)
            completion(std::nullopt, error("groupId为空", -1));
        return;
    }
    QVariantMap form;
    form.insert(QStringLiteral("groupId"), groupId);
    LQHttpDownload::download(
        QStringLiteral("student_findByGroupId.action"), form,
        [groupId, completion](const QByteArray &, const QJsonDocument &json, const Error &failure) {
            if (!completion)
                return;
            if (failure)
                return completion(std::nullopt, failure);
            if (!json.isObject())
                return completion(std::nullopt, error("返回数据为空", -1));
            const qint64 status = LQHttpDownload::statusOf(json);
            if (status != 1)
                return completion(std::nullopt, OCServiceStatusCode::errorWithCode(status));
            // The pupil's fields sit at the top level of the reply, not inside a list as in the
            // class request.
            auto student = platform::RecordMapper::fromJson<LQChatwelliStudent>(json.object());
            // Set from the request, so the record carries the id the caller asked for, whatever
            // the reply holds.
            student.groupId = groupId;
            completion(student, std::nullopt);
        });
}

void LQChatwelliCache::asyncBlockGroup(const QString &groupId, std::function<void(const Error &)> completion)
{
    shield(QStringLiteral("emchatUser_shielding.action"), true, groupId, std::move(completion));
}

void LQChatwelliCache::asyncUnBlockGroup(const QString &groupId, std::function<void(const Error &)> completion)
{
    shield(QStringLiteral("emchatUser_canelShielding.action"), false, groupId, std::move(completion));
}

// Blocking and unblocking differ only in the action, the direction of the change and the status
// that counts as already done. The caller's completion runs once on every path, even after a
// reset.
void LQChatwelliCache::shield(const QString &action, bool block, const QString &groupId,
                              std::function<void(const Error &)> completion)
{
    if (groupId.isNull()) {
        if (completion)
            completion(error("groupId为空", -1));
        return;
    }
    QVariantMap form;
    form.insert(QStringLiteral("groupId"), groupId);
    const quint64 generation = m_generation;
    LQHttpDownload::download(
        action, form,
        [this, generation, block, groupId, completion](const QByteArray &, const QJsonDocument &json,
                                                       const Error &failure) {
            Error result;
            if (failure) {
                result = failure;
            } else if (!json.isObject()) {
                result = error("数据为空", -1);
            } else {
                const qint64 status = LQHttpDownload::statusOf(json);
                if (status == 1) {
                    // The kit's push setting follows only after the server has accepted the
                    // change, so a refused request leaves both as they were.
                    platform::ImKit::shared().ignoreGroupPushNotification(groupId, block);
                    // The set may by now belong to another user; the change is recorded only if no
                    // reset came in between.
                    if (generation == m_generation) {
                        if (block)
                            m_blockGourpSet.insert(groupId.toLower());
                        else
                            m_blockGourpSet.remove(groupId.toLower());
                    }
                } else if (status != (block ? -420 : -421)) {
                    // Status -420 for a block and -421 for an unblock do not get here: they leave
                    // the result empty, which the caller sees as success, while the set and the
                    // kit stay untouched. The other way round, -420 for an unblock is an error.
                    result = error("数据为空", int(status));
                }
            }
            if (completion)
                completion(result);
        });
}

// Fetches the user's blocked groups and makes both the table and the set match the server's list.
// Failures return early and leave the two as they were.
void LQChatwelliCache::asyncGetBlockGroup(
    std::function<void(const std::optional<QStringList> &, const Error &)> completion)
{
    const quint64 generation = m_generation;
    LQHttpDownload::download(
        QStringLiteral("emchatUser_findByGroupId.action"), QVariantMap(),
        [this, generation, completion](const QByteArray &, const QJsonDocument &json, const Error &failure) {
            const auto fail = [&completion](const platform::Error &e) {
                if (completion)
                    completion(std::nullopt, e);
            };
            if (failure)
                return fail(*failure);
            if (!json.isObject())
                return fail(error("数据为空", -1));
            const qint64 status = LQHttpDownload::statusOf(json);
            // Status -421 passes as success too. If the reply then has no "groupIds", the list
            // comes out empty, and the table and the set are emptied with it.
            if (status != 1 && status != -421)
                return fail(error("数据为空", int(status)));
            QStringList ids;
            for (const QJsonValue &id : json.object().value(QStringLiteral("groupIds")).toArray())
                if (id.isString())
                    ids.append(id.toString());
            // A reply meant for the user before the last reset changes nothing.
            if (generation == m_generation) {
                QList<LQChatwelliGroup> rows;
                for (const QString &id : ids) {
                    LQChatwelliGroup row;
                    row.groupId = id;
                    row.isBlock = true;
                    rows.append(row);
                }
                // Saving alone would leave rows of groups that are no longer blocked, so the table
                // is cleared first, even when the new list is empty.
                LQChatwelliGroup::clearTable();
                if (!rows.isEmpty())
                    LQChatwelliGroup::saveRecordsWithArray(rows);
                m_blockGourpSet.clear();
                // The table and the completion get the ids as the server wrote them; only the set
                // folds them to lower case for lookups.
                for (const QString &id : ids)
                    m_blockGourpSet.insert(id.toLower());
                // Raised only after a successful answer; until then LQChatGroupInfoViewController
                // takes its first value from the table.
                m_isGetBlockGroup = true;
            }
            if (completion)
                completion(ids, std::nullopt);
        });
}

void LQChatwelliCache::loadBlockGroupFromDB(
    std::function<void(const std::optional<QSet<QString>> &, const Error &)> completion)
{
    // The table is read on a pool thread and the ids are handed over on the main thread. The
    // cache's own set and flag stay unchanged, so this is a stopgap until asyncGetBlockGroup has
    // answered.
    QThreadPool::globalInstance()->start([completion] {
        QSet<QString> ids;
        for (const LQChatwelliGroup &row : LQChatwelliGroup::queryAllRecords())
            ids.insert(row.groupId.toLower());
        platform::dispatchMain([completion, ids] {
            // No error is ever passed: an empty table simply gives an empty set.
            if (completion)
                completion(ids, std::nullopt);
        });
    });
}
