#pragma once

#include "platform/ui/TableView.h"
#include "service/ClassModel.h"
#include "ui/BaseViewController.h"

#include <QList>

#include <optional>

class QLabel;
class LQSelectSingleClassViewController;

class SelectSingleClassViewControllerDelegate
{
public:
    virtual ~SelectSingleClassViewControllerDelegate() = default;
    virtual void selectClassViewController(LQSelectSingleClassViewController *picker, const QString &selectedClass,
                                           const platform::IndexPath &withSelectIndexPath) {}
};

// Picks one of the teacher's cached classes; the tick moves with each tap.
class LQSelectSingleClassViewController final : public BaseViewController,
                                                public platform::TableViewDataSource,
                                                public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit LQSelectSingleClassViewController(QWidget *parent = nullptr);

    void setDelegate(SelectSingleClassViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] QString selectedClass() const { return m_selectedClass; }
    void setSelectedClass(const QString &className) { m_selectedClass = className; }
    [[nodiscard]] std::optional<platform::IndexPath> selectedIndexpath() const { return m_selectedIndexpath; }
    void setSelectedIndexpath(const platform::IndexPath &indexPath) { m_selectedIndexpath = indexPath; }
    [[nodiscard]] QList<ClassModel> classArray() const { return m_classArray; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QLabel *headerTitleLabel() const { return m_headerLabel; }

    void enterBtnClicked();

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

private:
    void loadClassData();
    void layoutTable();

    platform::WeakDelegate<SelectSingleClassViewControllerDelegate> m_delegate;
    QString m_selectedClass;
    std::optional<platform::IndexPath> m_selectedIndexpath;
    QList<ClassModel> m_classArray;
    platform::TableView *m_tableView = nullptr;
    QLabel *m_headerLabel = nullptr;
};
