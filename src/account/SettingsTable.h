#pragma once

#include <QString>

class QWidget;

// Pieces the settings screens share.
namespace SettingsTable {

// 44 points, 54 on screens 414 points wide or wider.
[[nodiscard]] int rowHeight(int screenWidth);
// Section captions: 30 points, 40 on wide screens.
[[nodiscard]] int captionHeight(int screenWidth);
// A grey 14-point caption 15 points from the left, or an empty view.
[[nodiscard]] QWidget *caption(const QString &text);

} // namespace SettingsTable
