/*
 * Looks up school records for messaging names from two sources at once: the stored table, read on
 * a pool thread, and the server. A shared flag lets the table's answer through only while no
 * server answer has succeeded. The completion can therefore run twice, and callers must accept a
 * later list that replaces the first.
 */
#include "chat/LQChatwelliBuddy.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RecordMapper.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"

#include <QHash>
#include <QJsonArray>
#include <QThreadPool>

#include <memory>

void LQChatwelliBuddy::fetchBuddyByEmchatNames(const QStringList &names, Completion completion)
{
    QVariantMap form;
    // The names go out as an indexed list: "emchatUserNames[0]", "emchatUserNames[1]" and so on.
    for (qsizetype i = 0; i < names.size(); ++i)
        form.insert(QStringLiteral("emchatUserNames[%1]").arg(i), names.at(i));

    // The stored rows answer first; read before the server's records were
    // saved but handed over after them, they would replace them with an older
    // list. After a failed request they still stand in for the server.
    const auto serverAnswered = std::make_shared<bool>(false);
    QThreadPool::globalInstance()->start([names, completion, serverAnswered] {
        // Indexed by lower-case name, so letter case does not matter and each name costs one
        // lookup. If two rows share a name, the later one wins.
        QHash<QString, LQChatwelliBuddy> byName;
        for (const LQChatwelliBuddy &row : queryAllRecords()) {
            if (!row.chatUserName.isEmpty())
                byName.insert(row.chatUserName.toLower(), row);
        }
        // The result follows the order of the request; a name without a stored row is left out,
        // not reported.
        QList<LQChatwelliBuddy> found;
        for (const QString &name : names) {
            const auto row = byName.constFind(name.toLower());
            if (row != byName.constEnd())
                found.append(*row);
        }
        // The flag is tested here rather than on the pool thread, because the server may answer
        // while this call is still queued.
        platform::dispatchMain([completion, found, serverAnswered] {
            if (completion && !*serverAnswered)
                completion(found, true, std::nullopt);
        });
    });

    LQHttpDownload::download(
        QStringLiteral("user_findByEmchatNames.action"), form,
        [completion, serverAnswered](const QByteArray &, const QJsonDocument &json,
                                     const std::optional<platform::Error> &error) {
            if (error) {
                if (completion)
                    completion(std::nullopt, false, error);
                return;
            }
            if (!json.isObject()) {
                if (completion)
                    completion(std::nullopt, true, OCServiceStatusCode::errorWithCode(OCServiceStatusCode::kNoDataStatus));
                return;
            }
            const qint64 status = LQHttpDownload::statusOf(json);
            if (status != 1) {
                if (completion)
                    completion(std::nullopt, true, OCServiceStatusCode::errorWithCode(status));
                return;
            }
            QList<LQChatwelliBuddy> buddies;
            for (const QJsonValue &element : json.object().value(QStringLiteral("userList")).toArray()) {
                if (element.isObject())
                    buddies.append(platform::RecordMapper::fromJson<LQChatwelliBuddy>(element.toObject()));
            }
            // An empty list still counts as an answer: there is nothing to store, but the
            // completion gets it and later table rows are held back.
            if (!buddies.isEmpty())
                saveRecordsWithArray(buddies);
            *serverAnswered = true;
            if (completion)
                completion(buddies, false, std::nullopt);
        });
}
