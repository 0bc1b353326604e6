#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CommonViewController;

// What a lesson page shares: its web page on the live server, the lesson's
// name as title, a short text from its intro, and its cover.
struct LQLessonShareContent
{
    QString title;
    QString text;  // the share text followed by the link
    QUrl link;
    QUrl imageUrl;     // the cover, when the lesson has one
    QImage image;      // the cover as loaded, when it could be
    QString imageName; // else the app's own picture
    QStringList platforms;
};

namespace LQLessonShare {

inline const QString kShareAppKey = QStringLiteral("7b1f0c9a4e2d83a6f5c0b417");
inline const QString kDefaultText = QStringLiteral("我在岚河云苑观看了育儿视频，点击查看");
inline const QString kSuccessText = QStringLiteral("已分享成功");
inline const QString kTimelineKey = QStringLiteral("wxtimeline");
inline const QString kRecordShareAction = QStringLiteral("sdRecord_getShareByRecordId.action");
inline const QString kLiveShareAction = QStringLiteral("sdLive_getShareByLiveId.action");

// The page's address: the action on the live server's base (unless it is a
// whole address) with the id as the query value, percent-encoded.
[[nodiscard]] QUrl shareLink(const QString &liveBase, const QString &action, const QString &key, const QString &id);
// The intro's first 20 UTF-16 units and "..." (never half a character), the
// whole intro when shorter, the fixed sentence when empty.
[[nodiscard]] QString shareText(const QString &intro);
[[nodiscard]] LQLessonShareContent content(const QString &title, const QString &intro, const QUrl &link,
                                           const QString &recordPhoto);

using Sheet = std::function<void(const LQLessonShareContent &content,
                                 std::function<void(int responseCode, const QString &platformKey)> finished)>;
// Shows the app's share sheet for `content` once its cover is loaded (the
// app's own picture when it cannot be); a WeChat-timeline share that
// succeeds shows "已分享成功" on the page.
void present(CommonViewController *page, const LQLessonShareContent &content);
// Replaces the sheet (tests).
void setSheet(Sheet sheet);

} // namespace LQLessonShare
