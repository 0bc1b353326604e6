#include "ui/LQSelectSingleClassViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/ClassPickerLook.h"
#include "ui/LQSelectClassCell.h"
#include "ui/LQSelectClassViewController.h"

#include <QLabel>
#include <QPointer>

LQSelectSingleClassViewController::LQSelectSingleClassViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void LQSelectSingleClassViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_classArray.clear();
    setTitleMessage(LQSelectClassViewController::kTitle);
    setLeftItemWithWithTitle(LQSelectClassViewController::kCancel);

    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    layoutTable();
    m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
    m_tableView->setRowHeight(44);
    m_tableView->registerCellFactory(LQSelectClassCell::kIdentifier, [] { return new LQSelectClassCell; });
    const auto header = ClassPickerLook::headerView(false);
    m_headerLabel = header.label;
    m_tableView->setTableHeaderView(header.view);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->show();

    QPointer<LQSelectSingleClassViewController> self(this);
    navigationItem()->setRightBarButtonItem(ClassPickerLook::confirmItem([self] {
        if (self)
            self->enterBtnClicked();
    }));

    loadClassData();
    m_tableView->reloadData();
}

void LQSelectSingleClassViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutTable();
}

void LQSelectSingleClassViewController::viewLayoutGuidesChanged()
{
    BaseViewController::viewLayoutGuidesChanged();
    layoutTable();
}

void LQSelectSingleClassViewController::layoutTable()
{
    // The list starts under the bar, as automatic scroll insets place it.
    if (m_tableView)
        m_tableView->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
}

void LQSelectSingleClassViewController::loadClassData()
{
    const auto cached = ClassModel::restoreClass();
    if (!cached || cached->isEmpty())
        return;
    for (auto record : *cached) {
        ClassPickerLook::setTicked(record, record.className == m_selectedClass);
        m_classArray.append(record);
    }
    m_headerLabel->setText(ClassPickerLook::headerText(int(m_classArray.size())));
}

int LQSelectSingleClassViewController::numberOfRowsInSection(platform::TableView *, int)
{
    return int(m_classArray.size());
}

platform::TableViewCell *LQSelectSingleClassViewController::cellForRowAtIndexPath(
    platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    auto *cell = static_cast<LQSelectClassCell *>(tableView->dequeueReusableCell(LQSelectClassCell::kIdentifier));
    ClassPickerLook::fillCell(cell, m_classArray.at(indexPath.row), indexPath.row);
    return cell;
}

void LQSelectSingleClassViewController::didSelectRowAtIndexPath(platform::TableView *tableView,
                                                                const platform::IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_classArray.size())
        return;
    const platform::IndexPath stored = m_selectedIndexpath.value_or(platform::IndexPath::forRow(0, 0));
    // A stored row the list no longer has is simply left alone.
    if (stored.row >= 0 && stored.row < m_classArray.size())
        ClassPickerLook::setTicked(m_classArray[stored.row], false);
    ClassPickerLook::setTicked(m_classArray[indexPath.row], true);
    for (const auto &path : {indexPath, stored}) {
        if (path.row < 0 || path.row >= m_classArray.size())
            continue;
        if (auto *cell = qobject_cast<LQSelectClassCell *>(tableView->cellForRowAtIndexPath(path)))
            cell->setIsChecked(ClassPickerLook::isTicked(m_classArray.at(path.row)));
    }
    m_selectedIndexpath = indexPath;
}

void LQSelectSingleClassViewController::enterBtnClicked()
{
    QPointer<LQSelectSingleClassViewController> self(this);
    const auto path = m_selectedIndexpath.value_or(platform::IndexPath{-1, -1});
    const auto records = m_classArray;
    for (const auto &record : records) {
        if (!self)
            return;
        if (!ClassPickerLook::isTicked(record))
            continue;
        if (auto *delegate = m_delegate.get())
            delegate->selectClassViewController(this, record.className, path);
    }
    if (self && navigationController())
        navigationController()->popViewController(true);
}
