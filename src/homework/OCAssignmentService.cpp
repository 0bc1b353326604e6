/*
 * Turns homework operations into form posts and their replies into typed results. Calls that need
 * a text or an id list answer through refuse when it is empty; otherwise a call fills a
 * QVariantMap and hands it to post with a small lambda. post sends the form, steers errors and bad
 * statuses to the failure handler, and gives the lambda the reply only when the status is 1. The
 * two list calls pass their JSON array through records, which yields shared records ready for
 * display. Nothing is kept between calls: the handlers travel inside the lambdas until the reply
 * comes.
 */
#include "homework/OCAssignmentService.h"

#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {

using Parse = std::function<void(const QJsonObject &reply)>;

// Runs the failure handler on the caller's own stack, so code that follows a service call may find
// its handler has already run.
void refuse(const OCAssignmentService::Failure &failure, const QString &message)
{
    if (failure)
        failure(platform::Error{message, OCAssignmentService::kArgumentError});
}

// Spreads a list over numbered keys: ids 7 and 9 under classIds become classIds[0]=7 and
// classIds[1]=9. The map sorts by key text, so classIds[10] comes before classIds[2]; the index in
// the key, not the place in the form, carries the order. An empty list adds no key at all.
void addIndexed(QVariantMap &form, const QString &name, const QList<qint64> &ids)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        form.insert(QStringLiteral("%1[%2]").arg(name).arg(i), ids.at(i));
}

// An unset value leaves the key out, which is not the same as sending zero: a start of 0 is set
// and goes into the form.
void addWhenGiven(QVariantMap &form, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        form.insert(key, *value);
}

// The reply is read again from its bytes: a body that is not a JSON object,
// or has no "status", reads as status 0.
void post(const QString &action, const QVariantMap &form, Parse parse, OCAssignmentService::Failure failure)
{
    LQHttpDownload::download(
        action, form,
        [parse = std::move(parse), failure = std::move(failure)](
            const QByteArray &data, const QJsonDocument &, const std::optional<platform::Error> &error) {
            // An error from the download is passed on with its own code and message, and the body
            // is not looked at.
            if (error) {
                if (failure)
                    failure(*error);
                return;
            }
            const auto document = QJsonDocument::fromJson(data);
            const auto reply = document.object();
            // The key is tested first so that a missing status gives 0 whatever statusOf would
            // answer. A document that is not an object yields an empty object here and takes the
            // same path.
            const qint64 status = reply.contains(QLatin1String("status")) ? LQHttpDownload::statusOf(document) : 0;
            // Only 1 is success. With status 5, failure gets the description of 5 and code 5, and
            // parse does not run.
            if (status != 1) {
                if (failure)
                    failure(platform::Error{OCServiceStatusCode::descriptionWithCode(status), int(status)});
                return;
            }
            if (parse)
                parse(reply);
        });
}

// Builds one record per usable entry, in array order. Entries that are not objects, or for which
// fromReply gives nothing, are skipped without an error, so five entries with one bad one give
// four records. A value that is missing or not an array gives an empty list.
template <class Record>
QList<std::shared_ptr<Record>> records(const QJsonValue &list)
{
    QList<std::shared_ptr<Record>> result;
    for (const auto &value : list.toArray()) {
        if (!value.isObject())
            continue;
        auto record = Record::fromReply(value.toObject());
        if (!record)
            continue;
        // Both steps run before the record moves into its shared pointer, so success handlers
        // receive records that are already decoded and laid out.
        record->contentModel = OCContentModel::initWidthJsonString(record->content);
        record->contentHandle();
        result.append(std::make_shared<Record>(std::move(*record)));
    }
    return result;
}


} // namespace

void OCAssignmentService::publishAssignmentsWithClassIds(const QList<qint64> &classIds, const QString &assignmentType,
                                                         const std::optional<OCContentModel> &content,
                                                         std::function<void(qint64)> success, Failure failure)
{
    // The content must be tested here because it is dereferenced below.
    if (classIds.isEmpty() || assignmentType.isEmpty() || !content) {
        refuse(failure, kPublishRefused);
        return;
    }
    QVariantMap form;
    addIndexed(form, QStringLiteral("classIds"), classIds);
    const auto json = content->jsonString();
    // Content can be present and still yield no JSON text. Returning here drops the half-filled
    // form, so nothing is sent.
    if (json.isEmpty()) {
        refuse(failure, kPublishRefused);
        return;
    }
    form.insert(QStringLiteral("content"), json);
    form.insert(QStringLiteral("assignmentType"), assignmentType);
    post(kPublishAction, form,
         [success = std::move(success)](const QJsonObject &reply) {
             // Going through QVariant accepts the id as a number or as text: 42 and "42" both give
             // 42. A reply without the id still counts as success and gives 0.
             if (success)
                 success(reply.value(QLatin1String("assignmentId")).toVariant().toLongLong());
         },
         std::move(failure));
}

// Only the text is checked before sending; completaId goes out as given, and the two optional ids
// only when set.
void OCAssignmentService::addAssignmentsDisscussWithContent(const QString &content, qint64 completaId,
                                                            std::optional<qint64> userId,
                                                            std::optional<qint64> refDiscussAssignmentsId,
                                                            std::function<void(const QJsonValue &)> success,
                                                            Failure failure)
{
    if (content.isEmpty()) {
        refuse(failure, kCommentRefused);
        return;
    }
    QVariantMap form;
    form.insert(QStringLiteral("contents"), content);
    form.insert(QStringLiteral("completaId"), completaId);
    addWhenGiven(form, QStringLiteral("userId"), userId);
    addWhenGiven(form, QStringLiteral("refDiscussAssignmentsId"), refDiscussAssignmentsId);
    post(kDiscussAction, form,
         [success = std::move(success)](const QJsonObject &reply) {
             // The id is passed on as the raw JSON value, so the handler has to cope with a
             // number, a text or, when the reply lacks the key, an undefined value.
             if (success)
                 success(reply.value(QLatin1String("discussAssignmentsId")));
         },
         std::move(failure));
}

// Sends the id under a plain key, not an indexed one, and checks no argument, so a failure can
// come only from the download or the reply.
void OCAssignmentService::deleteCompletaById(qint64 completaId, Done success, Failure failure)
{
    post(kDeleteCompletaAction, {{QStringLiteral("completaId"), completaId}},
         [success = std::move(success)](const QJsonObject &) {
             if (success)
                 success();
         },
         std::move(failure));
}

void OCAssignmentService::getAssignmentsListByClassId(qint64 classId, std::optional<qint64> start,
                                                      std::optional<qint64> limit,
                                                      std::function<void(qint64, const AssignmentList &)> success,
                                                      Failure failure)
{
    QVariantMap form{{QStringLiteral("classId"), classId}};
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    post(kListAction, form,
         [success = std::move(success)](const QJsonObject &reply) {
             const auto list = records<OCAssignmentsModel>(reply.value(QLatin1String("assignmentsClassList")));
             // The count is read from the reply and not derived from the list. It may differ from
             // list.size(), for instance when records skipped an entry, and is 0 when missing.
             if (success)
                 success(reply.value(QLatin1String("assignmentsClassCount")).toVariant().toLongLong(), list);
         },
         std::move(failure));
}

void OCAssignmentService::GetCompletasListByAssignmentId(qint64 assignmentId, std::optional<qint64> start,
                                                         std::optional<qint64> limit,
                                                         std::optional<qint64> disscussStart,
                                                         std::optional<qint64> disscussLimit,
                                                         std::function<void(const CompletaList &)> success,
                                                         Failure failure)
{
    QVariantMap form{{QStringLiteral("assignmentId"), assignmentId}};
    addWhenGiven(form, QStringLiteral("start"), start);
    addWhenGiven(form, QStringLiteral("limit"), limit);
    addWhenGiven(form, QStringLiteral("disscussStart"), disscussStart);
    addWhenGiven(form, QStringLiteral("disscussLimit"), disscussLimit);
    post(kCompletasAction, form,
         [success = std::move(success)](const QJsonObject &reply) {
             // A reply with status 1 but no "completas" array ends in success with an empty list,
             // not in failure.
             const auto list = records<OCCompleteAssignmentModel>(reply.value(QLatin1String("completas")));
             if (success)
                 success(list);
         },
         std::move(failure));
}

void OCAssignmentService::reviewAssignmentsWithId(qint64 assignmentId, const QList<qint64> &completaIds,
                                                  const std::optional<QString> &reviewContent,
                                                  const std::optional<QString> &fewStar, Done success,
                                                  Failure failure)
{
    if (completaIds.isEmpty()) {
        refuse(failure, kReviewRefused);
        return;
    }
    QVariantMap form;
    addIndexed(form, QStringLiteral("completaIds"), completaIds);
    form.insert(QStringLiteral("assignmentId"), assignmentId);
    // A set but empty text is still sent as an empty value; only an unset optional leaves the key
    // out.
    if (reviewContent)
        form.insert(QStringLiteral("reviewContent"), *reviewContent);
    if (fewStar)
        form.insert(QStringLiteral("fewStar"), *fewStar);
    post(kReviewAction, form,
         [success = std::move(success)](const QJsonObject &) {
             if (success)
                 success();
         },
         std::move(failure));
}

void OCAssignmentService::deleteAssignmentsByIds(const QList<qint64> &assignmentIds, Done success, Failure failure)
{
    // Without this check addIndexed would add nothing and a delete request would go out naming no
    // homework.
    if (assignmentIds.isEmpty()) {
        refuse(failure, kDeleteRefused);
        return;
    }
    QVariantMap form;
    addIndexed(form, QStringLiteral("assignmentIds"), assignmentIds);
    post(kDeleteAction, form,
         [success = std::move(success)](const QJsonObject &) {
             if (success)
                 success();
         },
         std::move(failure));
}

void OCAssignmentService::deleteCompletaByIds(const QList<qint64> &completaIds, Done success, Failure failure)
{
    if (completaIds.isEmpty()) {
        refuse(failure, kDeleteCompletasRefused);
        return;
    }
    QVariantMap form;
    addIndexed(form, QStringLiteral("completaIds"), completaIds);
    post(kDeleteCompletasAction, form,
         [success = std::move(success)](const QJsonObject &) {
             if (success)
                 success();
         },
         std::move(failure));
}
