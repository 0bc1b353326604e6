#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

class LQEmptyPromptView;
class QLabel;

// What the lecture screens share of their look: colours, fonts, the live
// server's picture addresses and the lessons' time texts.
namespace livelook {

// The lecture screens' accent green and their grey background.
[[nodiscard]] inline QColor green() { return QColor::fromRgbF(0.3f, 0.5f, 0.17f); }
[[nodiscard]] inline QColor grey244() { return QColor(244, 244, 244); }
// The platform's light grey and dark grey (2/3 and 1/3 white).
[[nodiscard]] inline QColor lightGray() { return QColor(170, 170, 170); }
[[nodiscard]] inline QColor darkGray() { return QColor(85, 85, 85); }

// A label for text from the server: plain text, the given size and colour;
// a line too long for it ends with an ellipsis.
QLabel *plainLabel(QWidget *parent, int pixelSize, const QColor &colour);

// A record's picture under the live server: an http(s) address as it is,
// a path joined to the live base.
[[nodiscard]] QUrl livePicture(const QString &path);
// The same under the school server's main base.
[[nodiscard]] QUrl mainPicture(const QString &path);

// The colour of a lesson's category tag.
[[nodiscard]] QColor tagColour(const QString &tagName);

// "MM-dd HH:mm" of the start and "HH:mm" of the end, each read as
// "yyyy-MM-dd HH:mm:ss"; `joiner` between them. A time that cannot be read
// gives its text unchanged.
[[nodiscard]] QString timeRange(const QString &start, const QString &end, const QString &joiner);

// The lists' empty view: the turning "loading_icon" and "正在加载..." while
// a first page is on its way, else "empty_list_common_icon" and `emptyText`.
void showEmptyState(LQEmptyPromptView *view, bool loading, const QString &emptyText);

} // namespace livelook
