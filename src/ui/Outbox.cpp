/*
 * Keeps every outgoing letter on disk until the server has taken it, so a failed or interrupted
 * one can be offered again. Outbox::post() copies the content into a folder of its own and starts
 * a trip, which uploads the pictures one by one, notes each in letter.json and then publishes.
 * Success deletes the folder; failure stores the reason and offers the letter for editing or
 * resending. The sets sending() and offered() live in memory only, so after a restart whatever is
 * still on disk counts as unsent.
 */
#include "ui/Outbox.h"

#include "platform/foundation/RecordMapper.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "service/LQHttpDownload.h"
#include "service/OrbitCampusService.h"
#include "service/Preference.h"
#include "service/THCImageUploadManager.h"
#include "ui/ScreenLook.h"
#include "ui/StatusBarBanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kLetterFile = QStringLiteral("letter.json");
constexpr int kSnippet = 20;

// A letter as kept: the letter, whose it is, and what of it the server
// already stored (one entry per picture; empty until stored).
struct Kept
{
    Outbox::Letter letter;
    QString userId;
    // Milliseconds since the epoch; keptOf() sorts by it.
    qint64 created = 0;
    QJsonArray stored;
};

// One letter on its way.
struct Trip
{
    Outbox::Kind kind;
    QString id;
    // The list may be closed during an upload. The trip then carries on without it and skips the
    // toasts and the offer.
    QPointer<platform::ViewController> list;
    Outbox::Sent sent;
};

// Ids with a trip under way, shared by all lists. Every way a trip can end must remove its id, or
// start() would refuse that letter until the app restarts.
QSet<QString> &sending()
{
    static QSet<QString> ids;
    return ids;
}

// Ids whose alert is open, so reopening a list does not stack a second alert for the same letter.
QSet<QString> &offered()
{
    static QSet<QString> ids;
    return ids;
}

QString outboxFolder()
{
    return platform::Sandbox::documents() + QStringLiteral("/Outbox");
}

QString letterFolder(const QString &id)
{
    return outboxFolder() + QLatin1Char('/') + platform::Sandbox::safeFileName(id);
}

QString currentUser()
{
    return Preference::defaultPreference().userId();
}

// Reads a letter back, or nothing when its file cannot be opened or names another id. Damaged JSON
// parses to an empty object, so it fails the id check as well.
std::optional<Kept> readKept(const QString &id)
{
    QFile file(letterFolder(id) + QLatin1Char('/') + kLetterFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto object = QJsonDocument::fromJson(file.readAll()).object();
    if (object.value(QStringLiteral("id")).toString() != id)
        return std::nullopt;
    const QString folder = letterFolder(id) + QLatin1Char('/');
    // Only names of files in the letter's own folder are taken from the file.
    const auto inFolder = [&folder](const QJsonValue &name) {
        const auto text = name.toString();
        // An empty name stays empty instead of becoming the folder's path, since an empty path
        // means there is no such file.
        return text.isEmpty() ? QString() : folder + platform::Sandbox::safeFileName(text);
    };
    Kept kept;
    kept.letter.id = id;
    kept.letter.kind = object.value(QStringLiteral("kind")).toString();
    kept.letter.fields = object.value(QStringLiteral("fields")).toObject();
    for (const auto &name : object.value(QStringLiteral("pictures")).toArray())
        kept.letter.pictures.append(inFolder(name));
    kept.letter.clip = inFolder(object.value(QStringLiteral("clip")));
    kept.letter.clipCover = inFolder(object.value(QStringLiteral("clipCover")));
    kept.letter.failure = object.value(QStringLiteral("failure")).toString();
    kept.userId = object.value(QStringLiteral("userId")).toString();
    kept.created = object.value(QStringLiteral("created")).toInteger();
    kept.stored = object.value(QStringLiteral("stored")).toArray();
    // Gives every picture an entry, so the others can index `stored` by picture number. With 3
    // pictures and 1 entry, two nulls are added, and null means not uploaded yet.
    while (kept.stored.size() < kept.letter.pictures.size())
        kept.stored.append(QJsonValue());
    return kept;
}

// Writes file names without their folder; readKept() puts the current folder in front again, so
// kept letters survive a change of the documents path.
[[nodiscard]] bool writeKept(const Kept &kept)
{
    QJsonArray pictures;
    for (const auto &path : kept.letter.pictures)
        pictures.append(QFileInfo(path).fileName());
    const QJsonObject object{
        {QStringLiteral("id"), kept.letter.id},
        {QStringLiteral("kind"), kept.letter.kind},
        {QStringLiteral("userId"), kept.userId},
        {QStringLiteral("created"), kept.created},
        {QStringLiteral("fields"), kept.letter.fields},
        {QStringLiteral("pictures"), pictures},
        {QStringLiteral("clip"), kept.letter.clip.isEmpty() ? QString() : QFileInfo(kept.letter.clip).fileName()},
        {QStringLiteral("clipCover"),
         kept.letter.clipCover.isEmpty() ? QString() : QFileInfo(kept.letter.clipCover).fileName()},
        {QStringLiteral("failure"), kept.letter.failure},
        {QStringLiteral("stored"), kept.stored},
    };
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the previous
    // letter.json intact.
    QSaveFile file(letterFolder(kept.letter.id) + QLatin1Char('/') + kLetterFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return file.write(bytes) == bytes.size() && file.commit();
}

void removeLetter(const QString &id)
{
    QDir(letterFolder(id)).removeRecursively();
}

// A copy of one picture in the letter's folder: its path, empty when it could not be kept.
QString keepPicture(const QVariant &picture, const QString &folder, int index)
{
    // A picture comes either as an image in memory, which is encoded here, or as a path, whose
    // file is copied unchanged.
    if (picture.typeId() == QMetaType::QImage) {
        const auto path = folder + QStringLiteral("/picture%1.jpg").arg(index);
        const auto image = picture.value<QImage>();
        return !image.isNull() && image.save(path, "JPEG", 95) ? path : QString();
    }
    const auto source = picture.toString();
    if (source.isEmpty())
        return {};
    // The index keeps the names apart, which matters because QFile::copy() does not overwrite an
    // existing file.
    const auto path = folder + QStringLiteral("/picture%1.%2").arg(index).arg(
                                   platform::Sandbox::safeFileName(QFileInfo(source).suffix().left(8)));
    return QFile::copy(source, path) ? path : QString();
}

// Shortens a text to 20 UTF-16 units for the alert. A 25-unit text becomes its first 20 plus dots;
// if the cut falls inside a surrogate pair, the lone half is dropped too, leaving 19.
QString snippet(const QString &text)
{
    QString cut = text.left(kSnippet);
    if (cut.size() == kSnippet && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.size() < text.size() ? cut + QStringLiteral("...") : cut;
}

void toast(platform::ViewController *list, const QString &text)
{
    if (list && !text.isEmpty())
        ScreenLook::showToast(list->view(), text);
}

void offer(const Outbox::Kind &kind, const Outbox::Letter &letter, platform::ViewController *list, Outbox::Sent sent);
void uploadNext(const std::shared_ptr<Trip> &trip);

void fail(const std::shared_ptr<Trip> &trip, const QString &banner, const QString &toastText)
{
    // Must come before offer(), which ignores letters that are still being sent.
    sending().remove(trip->id);
    // Read afresh, so that writing the failure keeps the pictures already recorded as stored.
    auto kept = readKept(trip->id);
    if (!kept)
        return;
    kept->letter.failure = banner;
    if (!writeKept(*kept))
        qWarning("outbox: the failure of %s was not written", qPrintable(trip->id));
    StatusBarBanner::showFor(banner);
    toast(trip->list, toastText);
    if (trip->list)
        offer(trip->kind, kept->letter, trip->list, trip->sent);
}

// Hands over the finished letter with its image and thumbnail addresses in picture order. The id
// stays in sending() until the answer arrives.
void publish(const std::shared_ptr<Trip> &trip, const Kept &kept)
{
    QStringList images;
    QStringList thumbnails;
    for (const auto &entry : kept.stored) {
        images.append(entry.toObject().value(QStringLiteral("image")).toString());
        thumbnails.append(entry.toObject().value(QStringLiteral("thumbnail")).toString());
    }
    // The callback keeps its own copy, because trip->sent still gets the letter after its folder
    // has been removed.
    const auto letter = kept.letter;
    trip->kind.publish(letter, images, thumbnails, [trip, letter](const Outbox::Outcome &outcome) {
        if (!outcome.taken) {
            fail(trip, outcome.banner, outcome.toast);
            return;
        }
        sending().remove(trip->id);
        removeLetter(trip->id);
        if (!outcome.banner.isEmpty())
            StatusBarBanner::showFor(outcome.banner);
        toast(trip->list, outcome.toast);
        if (trip->sent)
            trip->sent(letter, outcome.reply);
    });
}

// Records an uploaded picture on disk before the next one starts. If picture 2 of 3 then fails, a
// resend continues with picture 2 and does not upload the first again.
void pictureStored(const std::shared_ptr<Trip> &trip, int index, const QString &image, const QString &thumbnail)
{
    auto kept = readKept(trip->id);
    if (!kept) {
        sending().remove(trip->id);
        return;
    }
    kept->stored[index] = QJsonObject{{QStringLiteral("image"), image}, {QStringLiteral("thumbnail"), thumbnail}};
    if (!writeKept(*kept)) {
        fail(trip, Outbox::kSaveFailed, {});
        return;
    }
    uploadNext(trip);
}

// Takes the next step of a trip. All progress is read from letter.json, so a new trip, a resumed
// one and one between two pictures enter here alike.
void uploadNext(const std::shared_ptr<Trip> &trip)
{
    const auto kept = readKept(trip->id);
    if (!kept) { // taken away meanwhile (edited into a new letter)
        sending().remove(trip->id);
        return;
    }
    int index = 0;
    // Finds the first picture without a stored object. For [object, null, null] that is index 1;
    // with no pictures, or all of them stored, the letter goes on to publish().
    while (index < kept->stored.size() && kept->stored.at(index).isObject())
        ++index;
    if (index >= kept->letter.pictures.size()) {
        publish(trip, *kept);
        return;
    }
    // One picture per request, so each success can be recorded separately.
    const QVariantList one{kept->letter.pictures.at(index)};
    // A batch of one may answer success and failure both; the first answer counts.
    auto answered = std::make_shared<bool>(false);
    const auto stored = [trip, index, answered](const QStringList &images, const QStringList &thumbnails) {
        if (std::exchange(*answered, true))
            return;
        // A success without an address is handled as a failure, since there would be nothing to
        // publish for that picture.
        if (images.isEmpty() || images.first().isEmpty()) {
            fail(trip, trip->kind.pictureFailedBanner, trip->kind.pictureFailedToast);
            return;
        }
        // value(0) gives an empty string when the server sent no thumbnail, and the picture still
        // counts as stored.
        pictureStored(trip, index, images.first(), thumbnails.value(0));
    };
    const auto failed = [trip, answered](const platform::Error &) {
        if (std::exchange(*answered, true))
            return;
        fail(trip, trip->kind.pictureFailedBanner, trip->kind.pictureFailedToast);
    };
    if (trip->kind.pictureServer == Outbox::PictureServer::School)
        OrbitCampusService::uploadImages(one, stored, failed);
    else
        THCImageUploadManager::uploadImages2ImageServerIsAddCommonWatermask(
            one, kept->letter.fields.value(Outbox::kWatermarkField).toBool(), stored, failed);
}

// Begins a trip unless one is already running for this id, so a repeated resend has no effect.
void start(const Outbox::Kind &kind, const QString &id, platform::ViewController *list, Outbox::Sent sent)
{
    if (sending().contains(id))
        return;
    sending().insert(id);
    auto trip = std::make_shared<Trip>(Trip{kind, id, list, std::move(sent)});
    if (!kind.running.isEmpty())
        StatusBarBanner::show(kind.running);
    uploadNext(trip);
}

// Asks the user about an unsent letter. A letter with no recorded failure was cut off before it
// could fail, for example by the app ending, and is described as interrupted.
void offer(const Outbox::Kind &kind, const Outbox::Letter &letter, platform::ViewController *list, Outbox::Sent sent)
{
    if (offered().contains(letter.id) || sending().contains(letter.id))
        return;
    offered().insert(letter.id);
    const QString why = letter.failure.isEmpty() ? Outbox::kInterrupted : letter.failure;
    const QString text = letter.text();
    const QString message = text.isEmpty() ? why : why + QLatin1Char('\n') + snippet(text);
    QPointer<platform::ViewController> where(list);
    const QString id = letter.id;
    auto *alert = new platform::AlertView(Outbox::kUnsentTitle.arg(kind.title), message, Outbox::kLater,
                                          {Outbox::kEdit, Outbox::kResend},
                                          [kind, id, where, sent](platform::AlertView *, int index) {
                                              // Cleared on every answer, so a letter left for
                                              // later can be offered again.
                                              offered().remove(id);
                                              // Much may have changed while the alert was open, so
                                              // the letter is read again and the list checked
                                              // before acting.
                                              const auto kept = readKept(id);
                                              if (!kept || !where)
                                                  return;
                                              // Index 1 is edit and 2 is resend, in the order of
                                              // the button list; any other answer leaves the
                                              // letter on disk.
                                              if (index == 1 && kind.edit)
                                                  kind.edit(kept->letter, where);
                                              else if (index == 2)
                                                  start(kind, id, where, sent);
                                          });
    alert->show();
}

// Collects the current user's letters of one kind, oldest first. Letters of other users or kinds
// stay on disk untouched.
QList<Kept> keptOf(const QString &kind)
{
    QList<Kept> found;
    const auto user = currentUser();
    for (const auto &name : QDir(outboxFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The folder name serves as the id, which works because post() makes ids of hexadecimal
        // digits only.
        auto kept = readKept(name);
        if (kept && kept->letter.kind == kind && kept->userId == user)
            found.append(*kept);
        // A letter is written whole on this thread before anything else
        // looks: a folder without one is what an app ended mid-copy left.
        if (!kept && !QFileInfo::exists(letterFolder(name) + QLatin1Char('/') + kLetterFile))
            removeLetter(name);
    }
    std::sort(found.begin(), found.end(), [](const Kept &a, const Kept &b) { return a.created < b.created; });
    return found;
}

} // namespace

// Returns true once the letter is complete on disk and its trip has begun; whether it was
// published is known only later, through `sent`. False means that nothing was kept.
bool Outbox::post(const Kind &kind, const QJsonObject &fields, const QVariantList &pictures, const QString &clip,
                  const QImage &clipCover, const QString &replacing, platform::ViewController *list, Sent sent)
{
    Kept kept;
    // Id128 gives 32 hexadecimal digits without braces or hyphens.
    kept.letter.id = QUuid::createUuid().toString(QUuid::Id128);
    kept.letter.kind = kind.name;
    kept.letter.fields = fields;
    kept.userId = currentUser();
    kept.created = QDateTime::currentMSecsSinceEpoch();
    const QString folder = letterFolder(kept.letter.id);
    // Turns false at the first copy that fails; later copies are then skipped and the partial
    // folder is removed below.
    bool whole = QDir().mkpath(folder);
    for (int i = 0; whole && i < pictures.size(); ++i) {
        const auto path = keepPicture(pictures.at(i), folder, i);
        whole = !path.isEmpty();
        kept.letter.pictures.append(path);
        kept.stored.append(QJsonValue());
    }
    if (whole && !clip.isEmpty()) {
        kept.letter.clip = folder + QStringLiteral("/clip.") + platform::Sandbox::safeFileName(QFileInfo(clip).suffix().left(8));
        whole = QFile::copy(clip, kept.letter.clip);
    }
    if (whole && !clipCover.isNull()) {
        kept.letter.clipCover = folder + QStringLiteral("/cover.jpg");
        whole = clipCover.save(kept.letter.clipCover, "JPEG", 95);
    }
    if (!whole || !writeKept(kept)) {
        removeLetter(kept.letter.id);
        return false;
    }
    // The replaced letter goes only after the new one is written, so a failed post loses neither.
    // One whose trip is still running is left to finish.
    if (!replacing.isEmpty() && replacing != kept.letter.id && !sending().contains(replacing))
        removeLetter(replacing);
    start(kind, kept.letter.id, list, std::move(sent));
    return true;
}

// Shows one alert per unsent letter; offer() passes over those being sent or already on screen.
void Outbox::offerUnsent(const Kind &kind, platform::ViewController *list, Sent sent)
{
    for (const auto &kept : keptOf(kind.name))
        offer(kind, kept.letter, list, sent);
}

// Does nothing when the letter is gone or unreadable.
void Outbox::resend(const Kind &kind, const QString &id, platform::ViewController *list, Sent sent)
{
    if (readKept(id))
        start(kind, id, list, std::move(sent));
}

QList<Outbox::Letter> Outbox::letters(const QString &kind)
{
    QList<Letter> found;
    for (const auto &kept : keptOf(kind))
        found.append(kept.letter);
    return found;
}

bool Outbox::isSending(const QString &id)
{
    return sending().contains(id);
}

// Turns classes into JSON for a letter's fields. classesOf() looks under the key "classes", so the
// caller has to store the array there.
QJsonArray Outbox::keepClasses(const QList<ClassModel> &classes)
{
    QJsonArray kept;
    for (const auto &klass : classes)
        kept.append(platform::RecordMapper::toJson(klass));
    return kept;
}

QList<ClassModel> Outbox::classesOf(const Letter &letter)
{
    return platform::RecordMapper::listFromJson<ClassModel>(letter.fields.value(QStringLiteral("classes")).toArray());
}

// Turns a publish reply into an outcome. A transport error is tested first, then any status other
// than 1 counts as a refusal; both keep the letter for another try. Only status 1 marks it as
// taken, which lets publish() delete it, and passes the reply on.
Outbox::Outcome Outbox::outcomeOfPublish(const QJsonDocument &json, const std::optional<platform::Error> &error)
{
    if (error)
        return {false, QStringLiteral("网络似乎有问题"), QStringLiteral("网络似乎有问题"), {}};
    if (LQHttpDownload::statusOf(json) != 1)
        return {false, QStringLiteral("发表失败请重试..."), QStringLiteral("发表失败"), {}};
    return {true, QStringLiteral("发表成功"), QStringLiteral("发表成功"), json.object()};
}
