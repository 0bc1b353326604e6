/*
 * Declares the static calls that publish, list, review, comment on and delete homework, together
 * with the action names and refusal texts they use. A call takes its arguments first, then a
 * success handler and a failure handler. Optional arguments that are not set are left out of the
 * request instead of being sent as zero. List results hold shared pointers, so a caller may keep a
 * single record after the list itself is gone.
 */
#pragma once

#include "homework/OCAssignmentsModel.h"
#include "homework/OCCompleteAssignmentModel.h"
#include "platform/foundation/Error.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The homework calls of the school server. Stateless; every handler may be
// empty, and at most one of the two runs per call, on the main thread (none
// after a forced logout). A refused argument answers code 10100 before the
// call returns and sends nothing. Lists arrive decoded, with their heights.
class OCAssignmentService final
{
public:
    // The class serves only as a scope for static members, so no instance can be made.
    OCAssignmentService() = delete;

    using Failure = std::function<void(const platform::Error &error)>;
    using Done = std::function<void()>;
    using AssignmentList = QList<std::shared_ptr<OCAssignmentsModel>>;
    using CompletaList = QList<std::shared_ptr<OCCompleteAssignmentModel>>;

    // Refused when the class list or type is empty, or when the content is unset or gives no JSON
    // text. The handler gets 0 if the reply names no id.
    static void publishAssignmentsWithClassIds(const QList<qint64> &classIds, const QString &assignmentType,
                                               const std::optional<OCContentModel> &content,
                                               std::function<void(qint64 assignmentId)> success, Failure failure);
    // An empty text is refused. The success handler receives the id undecoded, as the reply holds
    // it.
    static void addAssignmentsDisscussWithContent(const QString &content, qint64 completaId,
                                                  std::optional<qint64> userId,
                                                  std::optional<qint64> refDiscussAssignmentsId,
                                                  std::function<void(const QJsonValue &discussId)> success,
                                                  Failure failure);
    static void deleteCompletaById(qint64 completaId, Done success, Failure failure);
    // The count comes from the reply on its own and need not match the size of the list, since
    // unusable entries are left out of the list.
    static void getAssignmentsListByClassId(qint64 classId, std::optional<qint64> start, std::optional<qint64> limit,
                                            std::function<void(qint64 count, const AssignmentList &list)> success,
                                            Failure failure);
    static void GetCompletasListByAssignmentId(qint64 assignmentId, std::optional<qint64> start,
                                               std::optional<qint64> limit, std::optional<qint64> disscussStart,
                                               std::optional<qint64> disscussLimit,
                                               std::function<void(const CompletaList &list)> success, Failure failure);
    // Needs at least one submission id; the review text and fewStar are independent, and either
    // may be left unset.
    static void reviewAssignmentsWithId(qint64 assignmentId, const QList<qint64> &completaIds,
                                        const std::optional<QString> &reviewContent,
                                        const std::optional<QString> &fewStar, Done success, Failure failure);
    static void deleteAssignmentsByIds(const QList<qint64> &assignmentIds, Done success, Failure failure);
    static void deleteCompletaByIds(const QList<qint64> &completaIds, Done success, Failure failure);

    // The refusals in this class share this code, so only the message tells which check turned the
    // call down.
    static constexpr int kArgumentError = 10100;
    // The action names are handed unchanged to the download, so editing one changes which server
    // call is made.
    static inline const QString kPublishAction = QStringLiteral("assignmentsClass_publishAssignments.action");
    static inline const QString kDiscussAction = QStringLiteral("assignmentsDisscuss_publishDisscuss.action");
    static inline const QString kDeleteCompletaAction = QStringLiteral("assignmentsCompleta_deleteCompleta.action");
    static inline const QString kListAction = QStringLiteral("assignmentsClass_findByClassId.action");
    static inline const QString kCompletasAction =
        QStringLiteral("assignmentsCompleta_findCompletasByAssignmentId.action");
    static inline const QString kReviewAction = QStringLiteral("assignmentsClass_review.action");
    static inline const QString kDeleteAction = QStringLiteral("assignmentsClass_deleteByIds.action");
    static inline const QString kDeleteCompletasAction =
        QStringLiteral("assignmentsCompleta_deleteCompletaByIds.action");
    static inline const QString kPraiseListAction =
        QStringLiteral("assignmentsCompleta_findPraiseListByCompletaId.action");
    static inline const QString kDisscussListAction =
        QStringLiteral("assignmentsCompleta_findDisscussListByCompletaId.action");

    // One text covers three arguments, so the caller cannot tell from it which of them was empty.
    static inline const QString kPublishRefused = QStringLiteral("参数错误:班级列表、作业类型、作业内容不能为空。");
    static inline const QString kCommentRefused = QStringLiteral("参数错误:评论内容不能为空。");
    static inline const QString kReviewRefused = QStringLiteral("参数错误:点评作业，学生作业的Id不能空");
    static inline const QString kDeleteRefused = QStringLiteral("参数错误:班级作业的Id不能空");
    static inline const QString kDeleteCompletasRefused = QStringLiteral("参数错误:学生作业的Id不能空");
};
