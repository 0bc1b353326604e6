#pragma once

#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class LQSelectClassCell;
struct ClassModel;

namespace platform {
class BarButtonItem;
}

// What the two class pickers share: the header row, the "确定" item, the
// row look and the "1"/"0" flag kept in a record's count.
namespace ClassPickerLook {

struct Header
{
    QWidget *view = nullptr;
    QLabel *label = nullptr;
    QPushButton *selectAll = nullptr; // null without "全选"
};

// White, screen width x 44: "班级列表" and, when asked, the "全选" button.
[[nodiscard]] Header headerView(bool withSelectAll);
[[nodiscard]] QString headerText(int rows);
[[nodiscard]] platform::BarButtonItem *confirmItem(std::function<void()> action);
void fillCell(LQSelectClassCell *cell, const ClassModel &record, int row);

[[nodiscard]] bool isTicked(const ClassModel &record);
void setTicked(ClassModel &record, bool ticked);

} // namespace ClassPickerLook
