/*
 * Builds the parts of a class list that do not depend on the screen: its header row, its confirm
 * item and the content of its cells. A record's tick lives as text in its count field, written by
 * setTicked and read by isTicked, which fillCell uses to draw the check box.
 */
#include "ui/ClassPickerLook.h"

#include "platform/ui/BarButtonItem.h"
#include "service/ClassModel.h"
#include "ui/LQSelectClassCell.h"
#include "ui/UIScreenBounds.h"
#include "util/UIViewUtil.h"

#include <QLabel>
#include <QPushButton>

namespace ClassPickerLook {

Header headerView(bool withSelectAll)
{
    Header header;
    const int w = UIScreenBounds::width();
    // The view has no parent, so whoever asks for the header has to place it in one; the label and
    // the button are its children and go with it.
    header.view = new QWidget;
    header.view->setAttribute(Qt::WA_StyledBackground, true);
    header.view->setStyleSheet(QStringLiteral("background: white;"));
    header.view->resize(w, 44);
    header.label = new QLabel(QStringLiteral("班级列表"), header.view);
    header.label->setTextFormat(Qt::PlainText);
    header.label->setFont(UIScreenBounds::systemFont(16));
    header.label->setStyleSheet(QStringLiteral("color: rgb(194,194,194);"));
    header.label->setGeometry(12, 0, 200, 44);
    if (withSelectAll) {
        header.selectAll = new QPushButton(QStringLiteral("全选"), header.view);
        header.selectAll->setFont(UIScreenBounds::systemFont(13));
        header.selectAll->setStyleSheet(QStringLiteral("QPushButton { color: rgb(102,148,70); background: white;"
                                                       " border: 1px solid rgb(102,148,70); border-radius: 5px; }"));
        // The button keeps 10 free on the right: on a screen 320 wide it runs from 265 to 310.
        header.selectAll->setGeometry(w - 55, 9, 45, 25);
    }
    return header;
}

QString headerText(int rows)
{
    return QStringLiteral("班级列表(%1班)").arg(rows);
}

platform::BarButtonItem *confirmItem(std::function<void()> action)
{
    auto *item = new platform::BarButtonItem(QStringLiteral("确定"), std::move(action));
    item->setTitleColor(Qt::white);
    return item;
}

// Cells are reused between rows, so everything that differs by row is set on each call. Rows count
// from 0: rows 0 and 2 are grey, 1 and 3 white.
void fillCell(LQSelectClassCell *cell, const ClassModel &record, int row)
{
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(row % 2 == 1 ? QColor(Qt::white) : QColor(246, 246, 246));
    cell->setTag(row);
    cell->classNameLabel()->setText(record.className);
    cell->setIsChecked(isTicked(record));
    cell->checkBoxButton()->setVisible(true);
}

// Text that is not a number converts to 0, so an empty count reads as unticked, while " 2 " is
// trimmed and reads as ticked.
bool isTicked(const ClassModel &record)
{
    // The flag reads as a boolean: any non-zero number counts as ticked.
    return record.count.trimmed().toLongLong() != 0;
}

void setTicked(ClassModel &record, bool ticked)
{
    // This overwrites whatever count the record held, so pass a copy if that value is still
    // needed.
    record.count = ticked ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace ClassPickerLook
