/*
 * Shows a table of general switches stored in the user defaults, plus a row that empties the media
 * caches. A row's position selects its caption and key through a fixed table, and the same
 * position is encoded in the switch's tag, from which a toggle finds the key to write. The
 * clean-up measures and deletes folders on a worker thread, then returns to the main thread to
 * clear the short-video cache and report the bytes freed.
 */
#include "account/LQGeneralSettingViewController.h"

#include "account/SettingsTable.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "ui/ShellHooks.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString kPushHint = QStringLiteral("若想允许通知，请到“设置”->“通知”->“岚河云苑”，把“允许通知“打开。");

struct Row
{
    // Null in the filler entries of the one-row sections; QString::fromUtf8 turns that into an
    // empty caption.
    const char *caption;
    const QString *key; // null: no stored value
    bool switchShown;
};

// Sections 0, 2 and 3 have one real row and an empty second entry. The clamping keeps the lookup
// inside the table: section 5, row 3 would read section 3, row 1, which is a filler.
const Row &rowAt(const platform::IndexPath &indexPath)
{
    static const Row rows[4][2] = {
        {{"自动登录", &AppNames::kAutomaticLoginKey, true}, {}},
        {{"消息免打扰模式", &AppNames::kMessageNoDisturbKey, true},
         {"接受推送消息", &AppNames::kAllowPushMessageKey, false}},
        {{"非wifi播放视频提醒", &AppNames::kAlertWhenPlayVideoInWifiKey, true}, {}},
        {{"清空缓存", nullptr, false}, {}},
    };
    return rows[std::clamp(indexPath.section, 0, 3)][std::clamp(indexPath.row, 0, 1)];
}

// Must agree with the cases in switchStateChange: section 1, row 1 gives 1000 + 10 + 1 = 1011. A
// row added or moved here needs its case changed there as well.
int tagOf(const platform::IndexPath &indexPath)
{
    return 1000 + 10 * indexPath.section + indexPath.row;
}

// Adds up file sizes through all subfolders, hidden files included; a folder that does not exist
// counts as 0.
qint64 folderBytes(const QString &path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

qint64 removeFolder(const QString &path)
{
    // Measured before the removal, since afterwards there is nothing left to count.
    const qint64 bytes = folderBytes(path);
    QDir(path).removeRecursively();
    return bytes;
}

// Below 1 MiB the size is given in KB: 1536 bytes read "1.5 KB", 0 reads "0.0 KB", and 1048576 is
// the first value shown in MB, as "1.0 MB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

LQGeneralSettingViewController::LQGeneralSettingViewController(QWidget *parent)
    : SettingsScreen(QStringLiteral("通用设置"), Back::PopToRoot, parent)
{
}

platform::TableViewCell *LQGeneralSettingViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                               const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<GeneralSettingCell *>(
        tableView->dequeueReusableCell(GeneralSettingCell::kReuseIdentifier, indexPath));
    const Row &row = rowAt(indexPath);
    // Cells are reused, so caption, tag, visibility and state are all set again here; one left out
    // could keep the value of another row.
    cell->setDelegate(this);
    cell->cellNameLabel()->setText(QString::fromUtf8(row.caption));
    cell->sswitch()->setTag(tagOf(indexPath));
    cell->sswitch()->setVisible(row.switchShown);
    // A row without a key shows as off, and so does a key that has no stored value yet, because
    // the default is false.
    cell->sswitch()->setOn(row.key && platform::UserDefaults::standard().boolForKey(*row.key, false));
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    return cell;
}

qreal LQGeneralSettingViewController::heightForFooterInSection(platform::TableView *, int section)
{
    return section == 0 ? 10 : SettingsTable::captionHeight(width());
}

QWidget *LQGeneralSettingViewController::viewForFooterInSection(platform::TableView *, int section)
{
    if (section == 1)
        return SettingsTable::caption(QStringLiteral("通知提醒"));
    if (section == 3)
        return SettingsTable::caption(QStringLiteral("会清空你的聊天内容，包括图片文字"));
    return SettingsTable::caption({});
}

void LQGeneralSettingViewController::switchStateChange(platform::Switch *sswitch)
{
    const QString *key = nullptr;
    switch (sswitch->tag()) {
    case 1000: key = &AppNames::kAutomaticLoginKey; break;
    case 1010: key = &AppNames::kMessageNoDisturbKey; break;
    case 1011: key = &AppNames::kAllowPushMessageKey; break;
    case 1020: key = &AppNames::kAlertWhenPlayVideoInWifiKey; break;
    // An unknown tag leaves key null, so returning here keeps the dereference below valid.
    default: return;
    }
    platform::UserDefaults::standard().setBool(*key, sswitch->isOn());
}

void LQGeneralSettingViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The push row has no visible switch; tapping it explains where in the system settings
    // notifications are allowed.
    if (indexPath.section == 1 && indexPath.row == 1)
        (new platform::AlertView(QStringLiteral("提示"), kPushHint, nullptr, QStringLiteral("确定")))->show();
    else if (indexPath.section == 3)
        clearCache();
}

void LQGeneralSettingViewController::clearCache()
{
    // A clean-up that really removes the downloaded pictures and videos,
    // and says how much it freed.
    QPointer<platform::AlertView> notice =
        new platform::AlertView(QString(), kClearingText, nullptr, QString());
    notice->show();
    // The notice is held weakly because it may be gone before the worker finishes.
    clearMediaCaches(this, [notice](qint64 bytes) {
        if (notice)
            notice->dismissWithClickedButtonIndex(-1, true);
        (new platform::AlertView(QStringLiteral("提示"),
                                 kClearedText + QStringLiteral("\n已清理 ") + sizeText(bytes), nullptr,
                                 QStringLiteral("确定")))->show();
    });
}

// Paths are read on the calling thread and copied into the task. The worker sums the short videos
// and removes the other two folders; the final step runs on the main thread, where the guard is
// tested.
void LQGeneralSettingViewController::clearMediaCaches(const QObject *context, std::function<void(qint64)> done)
{
    auto &images = platform::ImageCache::shared();
    images.clearMemory();
    const QString caches = platform::Sandbox::libraryCaches();
    const QString imageFolder = images.diskFolder();
    QPointer<const QObject> guard(context);
    QThreadPool::globalInstance()->start([caches, imageFolder, guard, done = std::move(done)] {
        // The short-video cache clears itself (on the main thread), so that
        // its record archive and running downloads go with the files.
        qint64 bytes = folderBytes(QDir(caches).filePath(AppNames::kVideoCacheFolder));
        bytes += removeFolder(QDir(caches).filePath(QStringLiteral("QPCache")));
        bytes += removeFolder(imageFolder);
        QDir().mkpath(imageFolder); // the picture cache keeps writing there
        platform::dispatchMain([guard, done, bytes] {
            // Runs even when the context object is gone; the guard holds back just the callback.
            ShellHooks::deleteVideoCache();
            if (guard && done)
                done(bytes);
        });
    });
}
