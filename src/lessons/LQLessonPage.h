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

} // namespace LQLessonPage
