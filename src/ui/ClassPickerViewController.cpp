/*
 * Sets up a table of the cached classes and leaves the header, the footer, the starting ticks and
 * the confirm action to subclasses. At load it builds the table, then copies the cached records
 * into m_classArray with their ticks set, and reloads. The data source methods read that array, so
 * a change to it shows once the rows are loaded again.
 */
#include "ui/ClassPickerViewController.h"

#include "platform/ui/NavigationItem.h"
#include "ui/ClassPickerLook.h"
#include "ui/LQSelectClassCell.h"

#include <QLabel>
#include <QPointer>

ClassPickerViewController::ClassPickerViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void ClassPickerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_classArray.clear();
    setTitleMessage(kTitle);
    setLeftItemWithWithTitle(kCancel);

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    layoutTable();
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setRowHeight(44);
    // cellForRowAtIndexPath casts each dequeued cell to LQSelectClassCell without a check, so the
    // factory under this identifier must go on making that type.
    m_tableView->registerCellFactory(LQSelectClassCell::kIdentifier, [] { return new LQSelectClassCell; });
    // makeHeader must also set m_headerLabel, since loadClassData writes the class count into it
    // further down.
    m_tableView->setTableHeaderView(makeHeader());
    if (auto *footer = makeFooter())
        m_tableView->setTableFooterView(footer);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->show();

    QPointer<ClassPickerViewController> self(this);
    navigationItem()->setRightBarButtonItem(ClassPickerLook::confirmItem([self] {
        if (self)
            self->enterBtnClicked();
    }));

    loadClassData();
    m_tableView->reloadData();
}

void ClassPickerViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutTable();
}

void ClassPickerViewController::viewLayoutGuidesChanged()
{
    BaseViewController::viewLayoutGuidesChanged();
    layoutTable();
}

// Runs on each resize and guide change, which can come before viewDidLoad has made the table,
// hence the null test. On a 320 x 568 screen with a guide of 64, the table starts at y = 64 and is
// 504 high.
void ClassPickerViewController::layoutTable()
{
    // The list starts under the bar, as automatic scroll insets place it.
    if (m_tableView)
        m_tableView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}

void ClassPickerViewController::loadClassData()
{
    const auto cached = ClassModel::restoreClass();
    // Without cached classes the list stays empty and the header keeps the text makeHeader gave
    // it.
    if (!cached || cached->isEmpty())
        return;
    // Each record is a copy, so ticking it leaves the restored list as it was. startsTicked sees
    // the cached count before setTicked replaces it.
    for (auto record : *cached) {
        ClassPickerLook::setTicked(record, startsTicked(record));
        m_classArray.append(record);
    }
    m_headerLabel->setText(ClassPickerLook::headerText(int(m_classArray.size())));
}

int ClassPickerViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_classArray.size());
}

platform::TableViewCell *ClassPickerViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                          const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQSelectClassCell *>(tableView->dequeueReusableCell(LQSelectClassCell::kIdentifier));
    ClassPickerLook::fillCell(cell, m_classArray.at(indexPath.row), indexPath.row);
    return cell;
}
