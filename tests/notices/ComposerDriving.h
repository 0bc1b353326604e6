#pragma once

// A teacher's hands on the composers: taps on the real widgets, text as an
// input method commits it, the class picker's rows and a tag's remove mark.
#include "platform/ui/EditMenu.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/Wait.h"
#include "ui/LQSelectClassCell.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/THCTagView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace composer_driving {

inline void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The bar's item titled `title` as the bar shows it.
inline QAbstractButton *barButton(platform::NavigationController *navigation, const QString &title)
{
    for (auto *button : navigation->navigationBar()->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == title)
            return button;
    }
    return nullptr;
}

inline void tapBarButton(platform::NavigationController *navigation, const QString &title)
{
    auto *button = barButton(navigation, title);
    ASSERT_NE(button, nullptr) << title.toStdString();
    tap(button);
    navigation->finishTransition();
}

// A tap into the field, then the text as the input method commits it.
inline void typeInto(QWidget *field, QWidget *tapTarget, const QString &text)
{
    ASSERT_NO_FATAL_FAILURE(tap(tapTarget));
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// A row of the class picker, tapped where the finger lands: on the table.
inline void tapPickerRow(LQSelectClassViewController *picker, int row)
{
    auto *table = picker->tableView();
    table->scrollToRowAtIndexPath(platform::IndexPath::forRow(row, 0), platform::TableViewScrollPosition::Middle, false);
    auto *cell = table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0));
    ASSERT_NE(cell, nullptr);
    const QPoint point = cell->mapTo(table, cell->rect().center());
    QTest::mousePress(table, Qt::LeftButton, {}, point);
    QTest::mouseRelease(table, Qt::LeftButton, {}, point);
}

inline bool isTicked(LQSelectClassViewController *picker, int row)
{
    auto *cell = qobject_cast<LQSelectClassCell *>(
        picker->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
    return cell && cell->checkBoxButton()->isChecked();
}

// The tag's remove mark, then "删除" in the menu it opens.
inline void removeTag(THCTagView *tags, int index)
{
    ASSERT_LT(index, tags->tagItemViews().size());
    auto *mark = tags->tagItemViews().at(index)->findChild<QToolButton *>(QStringLiteral("delete"));
    ASSERT_NO_FATAL_FAILURE(tap(mark));
    platform::EditMenu *menu = nullptr;
    ASSERT_SOON((menu = tags->editMenu()) != nullptr && menu->isVisible(), 3000);
    ASSERT_EQ(menu->buttons().size(), 1);
    EXPECT_EQ(menu->buttons().first()->text(), THCTagView::kDeleteTitle);
    QTest::mouseClick(menu->buttons().first(), Qt::LeftButton);
}

} // namespace composer_driving
