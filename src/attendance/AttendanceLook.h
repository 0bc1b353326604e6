#pragma once

#include <QColor>
#include <QString>

class QFont;
class QLabel;
class QWidget;
class CommonViewController;
namespace platform {
class ImageView;
class ProgressHUD;
} // namespace platform

// What the attendance and leave screens share: colours, the screen width the
// row heights are computed for, picture paths, text heights and the HUD.
namespace AttendanceLook {

[[nodiscard]] QColor accent();     // red 0.3, green 0.5, blue 0.17
[[nodiscard]] QColor background(); // grey 244
[[nodiscard]] QColor rgb(int r, int g, int b);

// Width of the key window (375 without one).
[[nodiscard]] double screenWidth();
[[nodiscard]] double screenHeight();

// A path beginning "http://" or "https://" unchanged, else main base + "/" + path.
[[nodiscard]] QString photoURL(const QString &path);
// Loads `path` into the view with the named placeholder; no path: the placeholder.
void loadPhoto(platform::ImageView *view, const QString &path, const QString &placeholder);

// Height of `text` in the system font of `pointSize`, wrapped at words within `width`, rounded up.
[[nodiscard]] double textHeight(const QString &text, int pointSize, double width);

[[nodiscard]] QFont font(int pixelSize);
// A label for outside text (plain text only).
[[nodiscard]] QLabel *plainLabel(QWidget *parent, int pixelSize, const QColor &color,
                                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The "正在获取"/"正在加载..." progress HUD over a screen's view (dimmed).
platform::ProgressHUD *showProgress(QWidget *view, const QString &text);

// Empty-list view: "loading_icon" while loading, else "empty_list_ attendance_icon", with a title.
[[nodiscard]] QWidget *emptyView(const QString &title, const QColor &titleColor, bool loading);
void setEmptyState(QWidget *emptyView, const QString &title, bool loading);

// "审批人: %@" with its first four characters light grey (rich text; the name is escaped).
[[nodiscard]] QString approverText(const QString &name);

// The 16-character cut of a "yyyy-MM-dd HH:mm:ss" text.
[[nodiscard]] QString minutesOf(const QString &text);
// "yyyy-MM-dd HH:mm:ss" read and written again with `pattern`; "" when it does not read.
[[nodiscard]] QString reformat(const QString &text, const QString &pattern);

// The state text of a leave request: "未审核" for isAudit "N", then "已同意"/"未同意" by isPass
// (lower case too when `lowerCase`), isPass winning; null when neither matches.
[[nodiscard]] QString leaveStateText(const QString &isAudit, const QString &isPass, bool lowerCase);


} // namespace AttendanceLook
