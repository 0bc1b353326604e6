#pragma once

#include <QJsonObject>
#include <QRect>
#include <QSize>
#include <QString>

namespace platform {
class ViewController;
}

// What the two lesson pages do alike.
namespace LQLessonPage {

// The player's frame: under the 20-point status strip at 16:9 in portrait,
// the whole page in landscape.
[[nodiscard]] QRect playerFrame(const QSize &page, bool landscape);
// A count of the reply (a number, or a number as text); 0 when absent.
[[nodiscard]] qint64 countOf(const QJsonObject &reply, const QString &key);
// Pushes the online expert's chat.
void openExpertChat(platform::ViewController *page);
// A lesson page coming into view: its own bar replaces the navigation bar
// and the analytics page `pageName` begins.
void pageWillAppear(platform::ViewController *page, const QString &pageName, bool animated);
// Leaving: the screens under it stand upright and get their bar back.
void pageWillDisappear(platform::ViewController *page, const QString &pageName, bool animated);

} // namespace LQLessonPage
