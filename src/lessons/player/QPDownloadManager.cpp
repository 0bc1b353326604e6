/*
 * Runs resumable downloads keyed by URL and remembers them in a list on disk. State lives in three
 * places: m_tasks holds running and paused transfers with their callbacks, m_list holds the saved
 * records, and the size of the file itself tells how much has arrived. download() makes the record
 * and the entry and hands over to start(), whose HTTP callbacks lead to chunk() for progress and
 * finished() for the end. A paused transfer stays in m_tasks; one that ends or is deleted leaves
 * it.
 */
#include "lessons/player/QPDownloadManager.h"

#include "platform/foundation/Archiver.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

namespace {

const QString kFinishedLogLine = QStringLiteral("----该资源已下载完成");

// A file that does not exist counts as 0 bytes, so a download that has not begun reads as no
// progress.
qint64 sizeOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

// The thresholds must match those of calculateUnit(), since sizeText() joins the two results: 1536
// gives 1.5 here and "KB" there, shown as "1.50 KB".
float QPSessionModel::calculateFileSizeInUnit(quint64 bytes)
{
    if (bytes >= (quint64(1) << 30))
        return float(double(bytes) / double(quint64(1) << 30));
    if (bytes >= (quint64(1) << 20))
        return float(double(bytes) / double(quint64(1) << 20));
    if (bytes < 1024)
        return float(bytes);
    return float(double(bytes) / 1024.0);
}

QString QPSessionModel::calculateUnit(quint64 bytes)
{
    if (bytes >= (quint64(1) << 30))
        return QStringLiteral("GB");
    if (bytes >= (quint64(1) << 20))
        return QStringLiteral("MB");
    if (bytes < 1024)
        return QStringLiteral("B");
    return QStringLiteral("KB");
}

QString QPSessionModel::sizeText(quint64 bytes)
{
    return QStringLiteral("%1 %2").arg(double(calculateFileSizeInUnit(bytes)), 0, 'f', 2).arg(calculateUnit(bytes));
}

QPDownloadManager &QPDownloadManager::sharedInstance()
{
    static QPDownloadManager manager;
    return manager;
}

QString QPDownloadManager::cacheDirectory()
{
    return QDir(platform::Sandbox::documents()).filePath(kFolderName);
}

QString QPDownloadManager::fileNameForUrl(const QString &url)
{
    // Takes what follows the last slash, including a query if there is one; a URL ending in a
    // slash gives an empty name.
    return url.section(QLatin1Char('/'), -1);
}

QString QPDownloadManager::filePathForUrl(const QString &url)
{
    // The name comes from outside: reduced to a safe one, and told apart by
    // the whole URL so that two videos named alike never share a file.
    const QString name = platform::Sandbox::safeFileName(fileNameForUrl(url));
    return QDir(cacheDirectory()).filePath(platform::md5Hex(url).left(16) + QLatin1Char('-') + name);
}

// Pieces that are zero are left out: 3725 gives 1 hour, 2 minutes and 5 seconds, 3600 only the
// hour, and 0 an empty text.
QString QPDownloadManager::remainingText(qint64 seconds)
{
    QString text;
    if (seconds >= 3600)
        text += QStringLiteral("%1 小时 ").arg(seconds / 3600);
    if (seconds % 3600 >= 60)
        text += QStringLiteral("%1 分 ").arg(seconds % 3600 / 60);
    if (seconds % 60 > 0)
        text += QStringLiteral("%1 秒").arg(seconds % 60);
    return text;
}

QList<QPSessionModel> &QPDownloadManager::sessionModelsArray()
{
    // Read from disk on first use and kept in memory after that. A list that cannot be read starts
    // empty.
    if (!m_list) {
        const auto path = QDir(cacheDirectory()).filePath(kListFileName);
        m_list = platform::Archiver::unarchiveList<QPSessionModel>(path).value_or(QList<QPSessionModel>());
    }
    return *m_list;
}

void QPDownloadManager::save()
{
    // The folder may not exist yet, or may have been removed by deleteAllFile().
    QDir().mkpath(cacheDirectory());
    platform::Archiver::archiveList(sessionModelsArray(), QDir(cacheDirectory()).filePath(kListFileName));
}

// The pointer goes into the list itself, so it is good only until records are added or removed or
// the list is reset.
QPSessionModel *QPDownloadManager::recordFor(const QString &url)
{
    for (auto &record : sessionModelsArray())
        if (record.url == url)
            return &record;
    return nullptr;
}

const QPSessionModel *QPDownloadManager::recordFor(const QString &url) const
{
    // Even a lookup may have to load the list, which changes m_list. The cast also selects the
    // non-const overload; without it this would call itself.
    return const_cast<QPDownloadManager *>(this)->recordFor(url);
}

bool QPDownloadManager::isCompletion(const QString &url) const
{
    const auto *record = recordFor(url);
    // Complete means the length is known and the file has exactly that size, so a partial file or
    // an unknown length does not count.
    return record && record->totalLength > 0 && sizeOnDisk(filePathForUrl(url)) == record->totalLength;
}

double QPDownloadManager::progress(const QString &url) const
{
    const qint64 total = fileTotalLength(url);
    return total > 0 ? double(sizeOnDisk(filePathForUrl(url))) / double(total) : 0.0;
}

// 0 stands both for no record and for a length not yet known; progress() relies on this to avoid
// dividing by zero.
qint64 QPDownloadManager::fileTotalLength(const QString &url) const
{
    const auto *record = recordFor(url);
    return record ? record->totalLength : 0;
}

int QPDownloadManager::taskIdentifier(const QString &url) const
{
    const auto it = m_tasks.constFind(url);
    // Ids start at 1, which leaves 0 free for "no entry". A paused transfer still has its entry
    // and so its id.
    return it == m_tasks.cend() ? 0 : it->id;
}

void QPDownloadManager::download(const QString &url, QPSessionModel::Progress progress, QPSessionModel::State state)
{
    if (url.isEmpty())
        return;
    if (isCompletion(url)) {
        if (state)
            state(Completed);
        qInfo().noquote() << kFinishedLogLine;
        return;
    }
    // A second call for a URL already in m_tasks toggles between pause and resume, and the entry
    // keeps the callbacks it has.
    if (m_tasks.contains(url)) {
        handle(url);
        return;
    }
    QDir().mkpath(cacheDirectory());
    Transfer transfer;
    // Every transfer its own id: replies are never matched to another's record.
    transfer.id = ++m_nextTaskId;
    transfer.url = url;
    transfer.progress = std::move(progress);
    transfer.state = std::move(state);
    // Every download has its record, also over a file left from before.
    if (!recordFor(url)) {
        QPSessionModel record;
        record.url = url;
        record.fileName = fileNameForUrl(url);
        sessionModelsArray().append(record);
        save();
    }
    // The entry must be in place before start(), which looks it up and does nothing without it.
    m_tasks.insert(url, transfer);
    start(url);
}

void QPDownloadManager::handle(const QString &url)
{
    const auto it = m_tasks.find(url);
    if (it == m_tasks.end())
        return;
    if (it->running)
        pause(url);
    else
        start(url);
}

void QPDownloadManager::start(const QString &url)
{
    auto it = m_tasks.find(url);
    if (it == m_tasks.end() || it->running)
        return;
    it->running = true;
    it->startTime = QDateTime::currentDateTime();
    // Bytes from earlier runs are the baseline that chunk() subtracts, so the speed counts only
    // what this run fetched.
    it->startBytes = sizeOnDisk(filePathForUrl(url));
    // The callbacks capture the id and look the entry up afresh, since an iterator may not outlive
    // changes to the hash. If a URL is deleted and downloaded again, its id goes from, say, 3 to
    // 4, and late replies for 3 are dropped. A resume keeps the id.
    const int id = it->id;
    it->task = platform::HttpClient::shared().download(
        QUrl(url), filePathForUrl(url), this,
        [this, url, id](const platform::HttpResponse &response) {
            const auto current = m_tasks.constFind(url);
            if (current != m_tasks.cend() && current->id == id)
                finished(url, response);
        },
        [this, url, id](qint64 done, qint64 total) {
            const auto current = m_tasks.constFind(url);
            if (current != m_tasks.cend() && current->id == id)
                chunk(url, done, total);
        });
    report(*it, Downloading);
}

void QPDownloadManager::pause(const QString &url)
{
    auto it = m_tasks.find(url);
    if (it == m_tasks.end() || !it->running)
        return;
    // Cleared before the cancel, because finished() tells a pause from a failure by this flag;
    // were it still set, the entry would be erased and Failed reported.
    it->running = false;
    // The partial file stays; the next start asks for the rest.
    const auto task = it->task;
    it->task.clear();
    platform::HttpClient::cancel(task);
    // Looked up again in case a callback changed m_tasks during the cancel.
    it = m_tasks.find(url);
    if (it != m_tasks.end())
        report(*it, Suspended);
}

void QPDownloadManager::report(Transfer &transfer, int state)
{
    if (transfer.state)
        transfer.state(state);
}

void QPDownloadManager::chunk(const QString &url, qint64 written, qint64 total)
{
    auto it = m_tasks.find(url);
    auto *record = recordFor(url);
    if (it == m_tasks.end() || !record)
        return;
    // Saved only when the length changes, so the list is not rewritten for each chunk.
    if (total > 0 && record->totalLength != total) {
        record->totalLength = total;
        record->totalSize = QPSessionModel::sizeText(quint64(total));
        save();
    }
    // At least 1 ms is assumed, so the first chunk cannot divide by zero. With 1,000,000 bytes at
    // the start and 3,000,000 after 2 s, the speed is 1,000,000 bytes per second, shown as
    // "976.56KB/s"; of 8,000,000 in total, 5 s remain.
    const double seconds = qMax<qint64>(1, it->startTime.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    const auto speed = quint64(double(qMax<qint64>(0, written - it->startBytes)) / seconds);
    const QString speedText = QStringLiteral("%1%2/s").arg(double(QPSessionModel::calculateFileSizeInUnit(speed)), 0, 'f', 2)
                                  .arg(QPSessionModel::calculateUnit(speed));
    const qint64 remaining = speed > 0 ? (record->totalLength - written) / qint64(speed) : 0;
    report(*it, Downloading);
    if (it->progress)
        it->progress(speedText, remainingText(remaining), QPSessionModel::sizeText(quint64(written)),
                     record->totalSize, record->totalLength > 0 ? double(written) / double(record->totalLength) : 0.0);
}

void QPDownloadManager::finished(const QString &url, const platform::HttpResponse &response)
{
    auto it = m_tasks.find(url);
    if (it == m_tasks.end())
        return;
    if (response.error && response.error->code == platform::HttpClient::kErrorCancelled && !it->running)
        return; // paused: the entry waits for its next start
    // The entry is copied out and erased before the report, so a state callback can call
    // download() for the same URL and get a new transfer instead of toggling this one.
    Transfer transfer = *it;
    m_tasks.erase(it);
    if (!response.error) {
        // A whole answer without a length tells its length by its file.
        auto *record = recordFor(url);
        // A 5000 byte file gets the length 5000 and then passes isCompletion(); an empty one stays
        // at 0 and is reported as Failed.
        if (record && record->totalLength <= 0) {
            record->totalLength = sizeOnDisk(filePathForUrl(url));
            record->totalSize = QPSessionModel::sizeText(quint64(record->totalLength));
            save();
        }
    }
    // Whatever else ends a transfer short of the whole file is a failure, so
    // the screen never waits on a download that has stopped.
    report(transfer, isCompletion(url) ? Completed : Failed);
}

// Lets a newly opened screen take over the progress callback. Paused transfers count as well, and
// an empty callback leaves the present one in place.
bool QPDownloadManager::isFileDownloadingForUrl(const QString &url, QPSessionModel::Progress progress)
{
    auto it = m_tasks.find(url);
    if (it == m_tasks.end())
        return false;
    if (progress)
        it->progress = std::move(progress);
    return true;
}

QStringList QPDownloadManager::currentDownloads() const
{
    QStringList urls;
    // Paused transfers are listed too, in the hash's own order, which is unspecified.
    for (const auto &transfer : m_tasks)
        urls.append(transfer.url);
    return urls;
}

void QPDownloadManager::deleteFile(const QString &url)
{
    if (auto it = m_tasks.find(url); it != m_tasks.end()) {
        const auto task = it->task;
        // Erased before the cancel, so its callback finds no entry and reports nothing.
        m_tasks.erase(it);
        platform::HttpClient::cancel(task);
    }
    const QString path = filePathForUrl(url);
    if (!QFileInfo::exists(path))
        return;
    QFile::remove(path);
    auto &list = sessionModelsArray();
    list.erase(std::remove_if(list.begin(), list.end(), [&url](const QPSessionModel &record) { return record.url == url; }),
               list.end());
    save();
}

void QPDownloadManager::deleteAllFile()
{
    if (!QFileInfo::exists(cacheDirectory()))
        return;
    // Cancelling from a copy keeps the loop valid if a callback touches m_tasks, and the emptied
    // hash makes late replies count for nothing.
    const auto tasks = m_tasks;
    m_tasks.clear();
    for (const auto &transfer : tasks)
        platform::HttpClient::cancel(transfer.task);
    QDir(cacheDirectory()).removeRecursively();
    // The list file went with the folder; dropping the copy in memory keeps the old records from
    // being saved again.
    m_list.reset();
}

void QPDownloadManager::reloadForTesting()
{
    const auto tasks = m_tasks;
    m_tasks.clear();
    for (const auto &transfer : tasks)
        platform::HttpClient::cancel(transfer.task);
    m_list.reset();
}
