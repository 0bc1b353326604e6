/*
 * Fetches video clips into a cache folder and keeps a record of what is known about them. A
 * download passes its checks, gets a record and a task, and is sent as a signed request; the
 * reply's callbacks then update the record, report progress and finish the task. Tasks are found
 * by cache file name, and the record of a task by its id, so both tables must change together. A
 * task lives until its download ends or is deleted, pauses included, while the record stays on and
 * is archived.
 */
#include "video/LQSmall2BigDownloadManager.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "service/ServiceConfig.h"
#include "ui/AppNames.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

// One download: a request that may be paused (its reply dropped, the file
// kept) and resumed with a new ranged request.
class LQSmall2BigDownloadTask final
{
public:
    // Its text is the key of the task's record in m_sessionModels, and callbacks use it to find
    // the task again.
    quint32 identifier = 0;
    QString url;
    QString fileId;
    QString fileName;
    platform::HttpClient::Task reply;
    bool running = false;
    bool replyHandled = false; // the current reply's headers were taken in
};

namespace {

qint64 fileSize(const QString &path)
{
    // A missing file and a folder both count as 0 bytes.
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : 0;
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
               == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

LQSmall2BigDownloadManager *LQSmall2BigDownloadManager::sharedInstance()
{
    // Made on first use and never deleted, so it stays valid until the process ends.
    static LQSmall2BigDownloadManager *instance = new LQSmall2BigDownloadManager;
    return instance;
}

LQSmall2BigDownloadManager::LQSmall2BigDownloadManager(QObject *parent)
    : QObject(parent)
{
}

LQSmall2BigDownloadManager::~LQSmall2BigDownloadManager()
{
    qDeleteAll(m_tasks);
}

QString LQSmall2BigDownloadManager::cacheDirectory()
{
    return QDir(platform::Sandbox::libraryCaches()).filePath(AppNames::kVideoCacheFolder);
}

QString LQSmall2BigDownloadManager::cacheFileName(const QString &url)
{
    const auto last = url.split(QLatin1Char('/')).constLast();
    // Taken from text anyone may post: an empty, dotted or separator-bearing
    // name, or the archive's own name, is no cache file.
    if (last.isEmpty() || last.size() > 200 || platform::Sandbox::safeFileName(last) != last
        || last == kArchiveName)
        return {};
    return last;
}

QString LQSmall2BigDownloadManager::cachePath(const QString &url)
{
    const auto name = cacheFileName(url);
    return name.isEmpty() ? QString() : QDir(cacheDirectory()).filePath(name);
}

bool LQSmall2BigDownloadManager::isVideoServerUrl(const QString &url)
{
    const QUrl address(url);
    const QUrl base(ServiceConfig::videoFileBase());
    // send appends its own "?token=...", so an address that already has a query or fragment can't
    // be signed that way and is refused.
    return address.isValid() && (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"))
        && sameServer(address, base) && !address.hasQuery() && !address.hasFragment();
}

QString LQSmall2BigDownloadManager::token(const QString &fileId, const QString &ts)
{
    // `ts` must be the same text that goes into the request, or the hash won't match it.
    return platform::md5Hex(fileId + ServiceConfig::videoSigningSalt() + ts);
}

void LQSmall2BigDownloadManager::loadIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the work below, because sessionModelForUrl and isCompletion come back here; set
    // later, they would recurse without end.
    m_loaded = true;
    m_sessionModelsArray.clear();
    const auto path = QDir(cacheDirectory()).filePath(kArchiveName);
    const auto records = platform::Archiver::unarchiveList<LQSmall2BigSessionModel>(path);
    // An archive that yields no list counts as an empty one.
    for (const auto &record : records.value_or(QList<LQSmall2BigSessionModel>{})) {
        // One record per URL: an older archive may hold repeats.
        if (record.url.isEmpty() || sessionModelForUrl(record.url))
            continue;
        m_sessionModelsArray.append(std::make_shared<LQSmall2BigSessionModel>(record));
    }
    // The split into downloaded and downloading is not archived. It is worked out again from the
    // file sizes on disk, once all the records are in place for isCompletion to find.
    m_downloadedArray.clear();
    m_downloadingArray.clear();
    for (const auto &model : std::as_const(m_sessionModelsArray))
        (isCompletion(model->url) ? m_downloadedArray : m_downloadingArray).append(model);
}

void LQSmall2BigDownloadManager::save()
{
    QList<LQSmall2BigSessionModel> records;
    for (const auto &model : std::as_const(m_sessionModelsArray))
        records.append(*model);
    // The folder may not exist yet, or may have been removed by deleteAllFile.
    QDir().mkpath(cacheDirectory());
    platform::Archiver::archiveList(records, QDir(cacheDirectory()).filePath(kArchiveName)); // a failed write is ignored
}

LQSmall2BigDownloadManager::SessionModel LQSmall2BigDownloadManager::sessionModelForUrl(const QString &url)
{
    if (!m_loaded)
        loadIfNeeded();
    // Compares the full URL text, unlike taskFor, which goes by the file name alone.
    for (const auto &model : std::as_const(m_sessionModelsArray)) {
        if (model->url == url)
            return model;
    }
    return {};
}

LQSmall2BigDownloadManager::SessionModel LQSmall2BigDownloadManager::sessionModelMadeForUrl(const QString &url,
                                                                                          bool *created)
{
    auto model = sessionModelForUrl(url);
    if (created)
        *created = !model;
    if (!model) {
        model = std::make_shared<LQSmall2BigSessionModel>();
        model->url = url;
        // The same shared record goes into both lists, so a change made through one shows in the
        // other. It isn't archived here; callers save once they have filled it in.
        m_sessionModelsArray.append(model);
        m_downloadingArray.append(model);
    }
    return model;
}

QList<LQSmall2BigDownloadManager::SessionModel> LQSmall2BigDownloadManager::sessionModelsArray()
{
    loadIfNeeded();
    // The caller gets its own list, but the records in it are shared with the manager.
    return m_sessionModelsArray;
}

QList<LQSmall2BigDownloadManager::SessionModel> LQSmall2BigDownloadManager::downloadedArray()
{
    loadIfNeeded();
    return m_downloadedArray;
}

QList<LQSmall2BigDownloadManager::SessionModel> LQSmall2BigDownloadManager::downloadingArray()
{
    loadIfNeeded();
    return m_downloadingArray;
}

LQSmall2BigDownloadTask *LQSmall2BigDownloadManager::taskFor(const QString &url) const
{
    // URLs that end in the same name share one cache file, and so one task.
    const auto name = cacheFileName(url);
    return name.isEmpty() ? nullptr : m_tasks.value(name);
}

bool LQSmall2BigDownloadManager::hasTask(const QString &url) const
{
    return taskFor(url) != nullptr;
}

qint64 LQSmall2BigDownloadManager::fileTotalLength(const QString &url)
{
    const auto model = sessionModelForUrl(url);
    return model ? model->totalLength : 0;
}

bool LQSmall2BigDownloadManager::isSelfVideoOrNot(const QString &url)
{
    const auto model = sessionModelForUrl(url);
    return model && model->isSelfVideo;
}

bool LQSmall2BigDownloadManager::isCompletion(const QString &url)
{
    const qint64 total = fileTotalLength(url);
    // With an expected length of 1000, a file of 1000 bytes is complete and one of 400 is not,
    // unless it is the user's own video. A length of 0 means unknown; without this test a missing
    // file, also 0 bytes, would look complete.
    if (total != 0)
        return fileSize(cachePath(url)) == total || isSelfVideoOrNot(url);
    return isSelfVideoOrNot(url);
}

double LQSmall2BigDownloadManager::progress(const QString &url)
{
    const qint64 total = fileTotalLength(url);
    // 250 bytes of 1000 give 0.25; an unknown length gives 0 rather than a division by zero.
    return total == 0 ? 0.0 : double(fileSize(cachePath(url))) / double(total);
}

bool LQSmall2BigDownloadManager::isFileDownloadingForUrl(const QString &url, ProgressBlock progress)
{
    const auto *task = taskFor(url);
    // Also true for a paused download, since the record stays in this table until the task is
    // forgotten.
    const auto model = task ? m_sessionModels.value(QString::number(task->identifier)) : SessionModel();
    if (!model)
        return false;
    // The new block replaces the old one, so one listener at a time gets the progress. Without a
    // block the present one stays.
    if (progress)
        model->progressBlock = std::move(progress);
    return true;
}

QStringList LQSmall2BigDownloadManager::currentDownloads() const
{
    QStringList urls;
    // Paused downloads are listed too.
    for (const auto &model : m_sessionModels)
        urls.append(model->url);
    return urls;
}

void LQSmall2BigDownloadManager::download(const QString &url, const QString &fileId, ProgressBlock progress,
                                          StateBlock state)
{
    loadIfNeeded();
    const auto fileName = cacheFileName(url);
    if (fileName.isEmpty() || !isVideoServerUrl(url) || fileId.isEmpty()) {
        if (state)
            state(Failed);
        return;
    }
    // Comes after the URL checks and before the task lookup, so a finished clip is reported
    // without a task being made.
    if (isCompletion(url)) {
        if (state)
            state(Complete);
        return;
    }
    // A second call for a clip in progress toggles between pause and resume; the blocks passed
    // with it are not stored.
    if (m_tasks.contains(fileName)) {
        handle(url);
        return;
    }
    QDir().mkpath(cacheDirectory());

    auto *task = new LQSmall2BigDownloadTask;
    task->identifier = ++m_nextTaskId; // unique for the life of the process
    task->url = url;
    task->fileId = fileId;
    task->fileName = fileName;
    m_tasks.insert(fileName, task);

    // One record per URL: a start after a failed first try reuses its record.
    bool created = false;
    const auto model = sessionModelMadeForUrl(url, &created);
    model->fileName = fileName;
    if (created)
        save();
    // The blocks and the table entry must be in place before start, which looks the record up by
    // task id and reports Downloading through it.
    model->progressBlock = std::move(progress);
    model->stateBlock = std::move(state);
    model->startTime = QDateTime::currentDateTime();
    m_sessionModels.insert(QString::number(task->identifier), model);
    start(url);
}

void LQSmall2BigDownloadManager::handle(const QString &url)
{
    const auto *task = taskFor(url);
    if (!task)
        return;
    if (task->running)
        pause(url);
    else
        start(url);
}

void LQSmall2BigDownloadManager::start(const QString &url)
{
    auto *task = taskFor(url);
    if (!task || task->running)
        return;
    // Set before sending, because the callbacks ignore a task that isn't running.
    task->running = true;
    send(task);
    // The local copy of the pointer keeps the record alive while its block runs, whatever the
    // block does to the tables.
    if (const auto model = m_sessionModels.value(QString::number(task->identifier)); model && model->stateBlock)
        model->stateBlock(Downloading);
}

void LQSmall2BigDownloadManager::pause(const QString &url)
{
    auto *task = taskFor(url);
    if (!task || !task->running)
        return;
    // The flag is cleared and the reply taken out before the cancel, so a completion it sets off
    // no longer matches the task and can't end the download. Task, record and partial file stay
    // for start to resume.
    task->running = false;
    const auto reply = std::exchange(task->reply, {});
    platform::HttpClient::cancel(reply); // its completion finds the task paused
    if (const auto model = m_sessionModels.value(QString::number(task->identifier)); model && model->stateBlock)
        model->stateBlock(Paused);
}

void LQSmall2BigDownloadManager::send(LQSmall2BigDownloadTask *task)
{
    // One timestamp serves both the hash and the query. It is taken anew for each request, so a
    // resumed download carries a fresh signature.
    const auto ts = QString::number(QDateTime::currentSecsSinceEpoch());
    const QUrl signedUrl(QStringLiteral("%1?token=%2&ts=%3").arg(task->url, token(task->fileId, ts), ts));
    const auto path = QDir(cacheDirectory()).filePath(task->fileName);
    // A resumed download gets a new reply, whose headers have to be taken in again.
    task->replyHandled = false;
    QPointer<LQSmall2BigDownloadManager> self(this);
    const quint32 identifier = task->identifier;
    // Looks the task up instead of holding its pointer, which may have been deleted by the time a
    // callback runs. The id alone is not enough: after a pause and resume the task has the same id
    // and is running again, and only the reply tells a late callback of the old request from the
    // new one.
    const auto current = [self, identifier](const platform::HttpClient::Task &reply) -> LQSmall2BigDownloadTask * {
        if (!self)
            return nullptr;
        for (auto *task : std::as_const(self->m_tasks)) {
            if (task->identifier == identifier && task->running && task->reply == reply)
                return task;
        }
        return nullptr;
    };
    // The callbacks are made before download returns the reply they must compare with, so they
    // share this holder, which is filled in afterwards.
    auto holder = std::make_shared<platform::HttpClient::Task>();
    *holder = platform::HttpClient::shared().download(
        signedUrl, path, this,
        [self, current, holder](const platform::HttpResponse &response) {
            auto *task = current(*holder);
            if (!task)
                return; // paused, deleted or cleared meanwhile
            self->completed(task, response.httpStatus, response.error ? response.error->code : 0,
                            response.error.has_value());
        },
        [self, current, holder](qint64, qint64 total) {
            auto *task = current(*holder);
            if (!task || !task->reply)
                return;
            // Only the clip's own bytes count: an error page is not the file.
            const int status = platform::HttpClient::httpStatus(task->reply);
            // 200 is the whole file, 206 the rest of one asked for by range.
            if (status != 200 && status != 206)
                return;
            // Progress arrives many times per reply, but the length is taken in and archived just
            // once.
            if (!task->replyHandled) {
                task->replyHandled = true;
                self->replyReceived(task, total);
            }
            self->dataReceived(task);
        });
    task->reply = *holder;
}

void LQSmall2BigDownloadManager::replyReceived(LQSmall2BigDownloadTask *task, qint64 total)
{
    const auto model = m_sessionModels.value(QString::number(task->identifier));
    if (!model)
        return;
    // A reply that names no length leaves the known one as it is.
    if (total > 0) {
        model->totalLength = total;
        model->totalSize = LQSmall2BigSessionModel::sizeText(quint64(total));
    }
    // Archived now, so that after a relaunch a partial file can still be measured against its full
    // length.
    save();
    if (!m_downloadingArray.contains(model))
        m_downloadingArray.append(model);
}

void LQSmall2BigDownloadManager::dataReceived(LQSmall2BigDownloadTask *task)
{
    const auto model = m_sessionModels.value(QString::number(task->identifier));
    if (!model)
        return;
    const qint64 received = fileSize(QDir(cacheDirectory()).filePath(task->fileName));
    const double seconds = double(model->startTime.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    // Bytes on disk over the seconds since the start: 2,000,000 after 4 s give 500,000 per second.
    // With 5,000,000 expected, 3,000,000 are left, which makes 6 s remaining. With no time passed,
    // the byte count itself stands in for the speed.
    const auto speed = quint64(seconds > 0 ? double(received) / seconds : double(received));
    // Guards the division by speed below.
    if (speed == 0)
        return;
    const auto speedText = QStringLiteral("%1%2/s")
                               .arg(double(LQSmall2BigSessionModel::calculateFileSizeInUnit(speed)), 0, 'f', 2)
                               .arg(LQSmall2BigSessionModel::calculateUnit(speed));
    // Without a known length the difference would be negative, and the unsigned cast below would
    // turn it into a huge number.
    const qint64 left = std::max<qint64>(0, model->totalLength - received);
    const auto remaining = LQSmall2BigSessionModel::remainingTimeText(qint64(quint64(left) / speed));
    const auto written = LQSmall2BigSessionModel::sizeText(quint64(received));
    if (model->stateBlock)
        model->stateBlock(Downloading);
    // A fraction needs a known length; until there is one, just the state is reported.
    if (model->progressBlock && model->totalLength > 0)
        model->progressBlock(double(received) / double(model->totalLength), speedText, remaining, written,
                             model->totalSize);
    if (m_delegate)
        m_delegate->downloadResponse(model);
}

void LQSmall2BigDownloadManager::completed(LQSmall2BigDownloadTask *task, int httpStatus, int errorCode, bool failed)
{
    const auto key = QString::number(task->identifier);
    const auto model = m_sessionModels.value(key);
    // The record is taken out of the table before forget drops its entry there; the pointer held
    // here keeps it usable to the end.
    if (model) {
        const qint64 onDisk = fileSize(QDir(cacheDirectory()).filePath(task->fileName));
        // A resumed request refused with 416 because nothing was missing, or
        // an answer that named no length: the file as it stands is the clip.
        if (!failed && onDisk > 0 && (httpStatus == 416 || model->totalLength == 0)) {
            model->totalLength = onDisk;
            model->totalSize = LQSmall2BigSessionModel::sizeText(quint64(onDisk));
            save();
        }
    }
    // Done before the callbacks, so that one of them may call download for the same clip and get a
    // new task instead of toggling this one. The task is deleted here and must not be touched
    // below.
    forget(task);
    if (!model)
        return;
    // A download refused before any byte came never reached its row: the
    // row learns of it now, to offer its play button again.
    if (failed && !model->stateBlock && m_delegate)
        m_delegate->downloadResponse(model);
    // A copy, because the callback may start a new download that replaces the record's own block
    // while it is still running.
    const auto stateBlock = model->stateBlock;
    if (isCompletion(model->url)) {
        if (stateBlock)
            stateBlock(Complete);
    } else if (failed && stateBlock) {
        stateBlock(Failed);
    }
    m_downloadingArray.removeAll(model);
    if (errorCode != platform::HttpClient::kErrorCancelled && !m_downloadedArray.contains(model))
        m_downloadedArray.append(model);
}

void LQSmall2BigDownloadManager::forget(LQSmall2BigDownloadTask *task)
{
    // Both entries go before the delete, as their keys are read from the task. The record itself
    // and the file are left alone.
    m_sessionModels.remove(QString::number(task->identifier));
    m_tasks.remove(task->fileName);
    delete task;
}

int LQSmall2BigDownloadManager::getNumOfFileInCachePath(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return 0;
    int count = 0;
    // Counts folders as well as files, hidden ones included, at every depth: a subfolder holding
    // two files adds 3. The folder given is not counted.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void LQSmall2BigDownloadManager::deleteAllFile()
{
    if (!QFileInfo(cacheDirectory()).isDir())
        return;
    // The tables are emptied before the cancels, so a completion set off by one finds no task to
    // work on. No state is reported to the blocks.
    const auto tasks = std::exchange(m_tasks, {});
    m_sessionModels.clear();
    for (auto *task : tasks) {
        task->running = false;
        platform::HttpClient::cancel(std::exchange(task->reply, {}));
        delete task;
    }
    QDir(cacheDirectory()).removeRecursively();
    m_sessionModelsArray.clear();
    m_downloadedArray.clear();
    m_downloadingArray.clear();
    m_loaded = false; // read again (now missing) on next use
}

void LQSmall2BigDownloadManager::deleteFile(const QString &url)
{
    loadIfNeeded();
    auto *task = taskFor(url);
    if (task) {
        // Cleared before the cancel, so that its completion is ignored, as in pause.
        task->running = false;
        platform::HttpClient::cancel(std::exchange(task->reply, {}));
    }
    const auto path = cachePath(url);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QFile::remove(path);
    // The loop walks a copy because it removes entries from the list itself.
    const auto copy = m_sessionModelsArray;
    for (const auto &model : copy) {
        if (model->url == url)
            m_sessionModelsArray.removeAll(model);
    }
    // Waits until here because forget deletes the task, whose table entries are no longer needed
    // once the file and record are gone.
    if (task)
        forget(task);
    save();
}

void LQSmall2BigDownloadManager::addNewSessionModelWithVideoUrl(const QString &url)
{
    loadIfNeeded();
    const auto fileName = cacheFileName(url);
    if (fileName.isEmpty())
        return;
    const auto model = sessionModelMadeForUrl(url, nullptr);
    model->fileName = fileName;
    // Makes isCompletion true whatever the length says.
    model->isSelfVideo = true;
    const qint64 size = fileSize(cachePath(url));
    // An empty or missing file leaves the earlier length in place, as 0 would mean unknown.
    if (size > 0) {
        model->totalLength = size;
        model->totalSize = LQSmall2BigSessionModel::sizeText(quint64(size));
    }
    save();
}
