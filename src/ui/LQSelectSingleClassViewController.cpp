/*
 * Implements a picker in which a tap moves the tick from the stored row to the tapped one. The
 * ticks live in the records of m_classArray, and cells are repainted from them.
 * m_selectedIndexpath remembers the last tapped row, so the next tap knows which one to clear.
 * Confirming reports the ticked records to the delegate and then pops the screen.
 */
#include "ui/LQSelectSingleClassViewController.h"

#include "platform/ui/NavigationController.h"
#include "ui/ClassPickerLook.h"
#include "ui/LQSelectClassCell.h"

#include <QPointer>

LQSelectSingleClassViewController::LQSelectSingleClassViewController(QWidget *parent)
    : ClassPickerViewController(parent)
{
}

QWidget *LQSelectSingleClassViewController::makeHeader()
{
    const auto header = ClassPickerLook::headerView(false);
    m_headerLabel = header.label;
    return header.view;
}

bool LQSelectSingleClassViewController::startsTicked(const ClassModel &record) const
{
    return record.className == m_selectedClass;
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
    // The old row is cleared before this one is set. Tapping row 2 while row 2 is stored therefore
    // unticks and reticks it, and it ends ticked.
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
    // The delegate may close and destroy this picker during its callback, so the guard is tested
    // before each further use of members.
    QPointer<LQSelectSingleClassViewController> self(this);
    const auto path = m_selectedIndexpath.value_or(platform::IndexPath{-1, -1});
    // Iterates over a copy, so a callback that changes or destroys m_classArray cannot invalidate
    // the loop.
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
