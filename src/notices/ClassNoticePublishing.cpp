/*
 * Turns a composed class notice into an outbox letter and later into a publish request. publish
 * checks the input, freezes the request's fields and posts the letter; the outbox then calls send
 * with the stored picture addresses, or edit to reopen the composer. offerUnsent builds the same
 * kind, so kept letters go through the same two functions. What send and edit need travels in the
 * letter, since neither sees the arguments of publish.
 */
#include "notices/ClassNoticePublishing.h"

#include "notices/LQSendNoticeViewController.h"
#include "notices/NoticeSupport.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "service/LQHttpDownload.h"
#include "ui/Outbox.h"
#include "ui/ClassComposer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kKind = QStringLiteral("classNotice");

// The request as it was when she tapped "发布", but for the body, which
// needs the stored photos.
QJsonObject formOf(const QString &text, const QList<ClassModel> &classes, const ClassNoticePublishing::Options &options)
{
    QJsonObject form{
        {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()},
        {QStringLiteral("noticeTitle"), ClassNoticePublishing::kTitle},
    };
    // Two classes give "classIds[0]" and "classIds[1]" with the title as remark; one class gives a
    // plain "classId", and its remark may come from the text.
    if (classes.size() > 1) {
        form.insert(QStringLiteral("remark"), ClassNoticePublishing::kTitle);
        for (qsizetype i = 0; i < classes.size(); ++i)
            form.insert(QStringLiteral("classIds[%1]").arg(i), classes.at(i).classId);
    } else {
        // Relies on the list not being empty, which publish checks before it calls this.
        form.insert(QStringLiteral("classId"), classes.first().classId);
        form.insert(QStringLiteral("remark"),
                    options.remarkFromText ? NoticeSupport::cut(text, 20) : ClassNoticePublishing::kTitle);
    }
    return form;
}

// Adds the body to the frozen form and publishes it. `done` is called from the reply, whether it
// brought an error or not, so that the outbox learns the outcome.
void send(const Outbox::Letter &letter, const QStringList &images, const QStringList &thumbnails,
          std::function<void(const Outbox::Outcome &)> done)
{
    auto form = letter.fields.value(QStringLiteral("form")).toObject().toVariantMap();
    form.insert(QStringLiteral("content"), NoticeSupport::composeContent(letter.text(), images, thumbnails));
    // Has to split at the same count as formOf, because each action goes with its own class
    // fields: "classIds[i]" for several, "classId" for one.
    const bool several = Outbox::classesOf(letter).size() > 1;
    const auto action = several ? QStringLiteral("notice_publishNotices.action")
                                : QStringLiteral("notice_publishNotice.action");
    LQHttpDownload::download(action, form,
                             [done](const QByteArray &, const QJsonDocument &json,
                                    const std::optional<platform::Error> &error) {
                                 done(Outbox::outcomeOfPublish(json, error));
                             });
}

// The composer again over `list`, holding what the letter holds.
void edit(const Outbox::Letter &letter, platform::ViewController *list)
{
    // A cross-cast: the list must also implement the composer's delegate. If it doesn't, or isn't
    // in a navigation stack, the composer doesn't open.
    auto *delegate = dynamic_cast<SendNoticeViewControllerDelegate *>(list);
    auto *navigation = list->navigationController();
    if (!delegate || !navigation)
        return;
    auto *composer = new LQSendNoticeViewController;
    composer->setDelegate(delegate);
    // Set before the push, so that the composer already holds the letter's content when it
    // appears.
    composer->setLetter(letter);
    navigation->pushViewController(composer, true);
}

Outbox::Kind kindFor(const ClassNoticePublishing::Options &options)
{
    Outbox::Kind kind;
    kind.name = kKind;
    kind.title = ClassNoticePublishing::kTitle;
    kind.running = options.runningBanner;
    kind.pictureServer = Outbox::PictureServer::School;
    kind.pictureFailedBanner = ClassNoticePublishing::kUploadFailedBanner;
    kind.pictureFailedToast = ClassNoticePublishing::kUploadFailedToast;
    kind.publish = send;
    kind.edit = edit;
    return kind;
}

// Wraps the screen's callback for the outbox. The number of classes is taken from the letter, so
// it is also right for a notice kept earlier. An empty callback is allowed.
Outbox::Sent sentFor(ClassNoticePublishing::Published published)
{
    return [published](const Outbox::Letter &letter, const QJsonObject &) {
        if (published)
            published(Outbox::classesOf(letter).size() > 1);
    };
}

} // namespace

// Gives the reason as text when a check or the saving fails, and an empty string once the outbox
// has taken the notice. An empty result means it was accepted, not that it has been published.
QString ClassNoticePublishing::publish(platform::ViewController *list, const QString &text, const QVariantList &images,
                                    const QList<ClassModel> &classes, const Options &options, Published published,
                                    const QString &replacing)
{
    // Comes first because formOf takes the first class of the list without a check.
    if (classes.isEmpty())
        return ClassComposer::kNoClass;
    if (NoticeSupport::firstSchoolId().isEmpty())
        return kNoSchool;
    // "text" and "classes" let the composer and the class count be restored from the letter;
    // "form" is what send puts in the request.
    const QJsonObject fields{
        {QStringLiteral("text"), text},
        {QStringLiteral("classes"), Outbox::keepClasses(classes)},
        {QStringLiteral("form"), formOf(text, classes, options)},
    };
    if (!Outbox::post(kindFor(options), fields, images, {}, {}, replacing, list, sentFor(std::move(published))))
        return Outbox::kSaveFailed;
    return {};
}

void ClassNoticePublishing::offerUnsent(platform::ViewController *list, const Options &options, Published published)
{
    Outbox::offerUnsent(kindFor(options), list, sentFor(std::move(published)));
}
