/*
 * Declares a picker that hands the chosen class to a delegate. A caller can preset the class name
 * and the row; the name decides which record starts ticked, while the row is what the next tap
 * unticks.
 */
#pragma once

#include "ui/ClassPickerViewController.h"

#include <optional>

class LQSelectSingleClassViewController;

class SelectSingleClassViewControllerDelegate
{
public:
    virtual ~SelectSingleClassViewControllerDelegate() = default;
    // The empty body makes overriding optional. The path is {-1, -1} when no row was tapped or
    // preset.
    virtual void selectClassViewController(LQSelectSingleClassViewController *picker, const QString &selectedClass,
                                           const platform::IndexPath &withSelectIndexPath) {}
};

// Picks one of the teacher's cached classes; the tick moves with each tap.
class LQSelectSingleClassViewController final : public ClassPickerViewController
{
    Q_OBJECT

public:
    explicit LQSelectSingleClassViewController(QWidget *parent = nullptr);

    void setDelegate(SelectSingleClassViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] QString selectedClass() const { return m_selectedClass; }
    void setSelectedClass(const QString &className) { m_selectedClass = className; }
    [[nodiscard]] std::optional<platform::IndexPath> selectedIndexpath() const { return m_selectedIndexpath; }
    void setSelectedIndexpath(const platform::IndexPath &indexPath) { m_selectedIndexpath = indexPath; }

    void enterBtnClicked() override;

    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    [[nodiscard]] QWidget *makeHeader() override;
    [[nodiscard]] bool startsTicked(const ClassModel &record) const override;

private:
    platform::WeakDelegate<SelectSingleClassViewControllerDelegate> m_delegate;
    // Compared with each record's className in startsTicked(). Taps do not update it, so it keeps
    // the preset name.
    QString m_selectedClass;
    // Empty until a tap or setSelectedIndexpath().
    std::optional<platform::IndexPath> m_selectedIndexpath;
};
