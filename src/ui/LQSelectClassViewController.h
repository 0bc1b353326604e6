#pragma once

#include "platform/ui/TableView.h"
#include "service/ClassModel.h"
#include "ui/BaseViewController.h"

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class LQSelectClassViewController;

class LQSelectClassViewControllerDelegate
{
public:
    virtual ~LQSelectClassViewControllerDelegate() = default;
    // The ticked classes in list order, each carrying count "1"; may be empty.
    virtual void selectClassViewController(LQSelectClassViewController *picker,
                                           const QList<ClassModel> &selectedClass) {}
    // "仅自己可见" was chosen.
    virtual void selectClassViewController(LQSelectClassViewController *picker) {}
};

// Picks several of the teacher's cached classes, with "全选" and, when asked,
// a "仅自己可见" row that stands for no class at all. Works on its own copies
// of the cached records (count "1" ticked, "0" not) and never writes the cache.
class LQSelectClassViewController final : public BaseViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static const QString kTitle;        // "选择班级"
    static const QString kOnlySelf;     // "仅自己可见"
    static const QString kSelectAll;    // "全选"
    static const QString kConfirm;      // "确定"
    static const QString kCancel;       // "取消"

    explicit LQSelectClassViewController(QWidget *parent = nullptr);

    // A picker pushed over `screen` with `selected` ticked, `delegate` told
    // the choice; none when the screen has no navigation controller.
    static LQSelectClassViewController *pushOver(platform::ViewController *screen,
                                                 LQSelectClassViewControllerDelegate *delegate,
                                                 const QList<ClassModel> &selected);

    void setDelegate(LQSelectClassViewControllerDelegate *delegate) { m_delegate.set(delegate); }
    void setSelectedClassArray(const QList<ClassModel> &classes) { m_selectedClassArray = classes; }
    // Both before the view loads.
    void setIsShowFootView(bool show) { m_isShowFootView = show; }
    void setIsChoose(bool choose) { m_isChoose = choose; }
    [[nodiscard]] bool isChooseOnly() const { return m_isChooseOnly; }
    [[nodiscard]] QList<ClassModel> classArray() const { return m_classArray; }

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QWidget *footView() const { return m_footView; }
    [[nodiscard]] QPushButton *selectedOnlyButton() const { return m_selectedOnlyButton; }
    [[nodiscard]] QLabel *headerTitleLabel() const { return m_headerLabel; }
    [[nodiscard]] QPushButton *selectAllButton() const { return m_selectAllButton; }

    void enterBtnClicked();
    void selectedAllButtonClicked();
    void selectedOnlyButtonClicked();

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
    [[nodiscard]] QWidget *tableViewHeaderView();
    [[nodiscard]] QWidget *tableViewFootView();

    platform::WeakDelegate<LQSelectClassViewControllerDelegate> m_delegate;
    QList<ClassModel> m_selectedClassArray;
    QList<ClassModel> m_classArray;
    bool m_isShowFootView = false;
    bool m_isChoose = false;
    bool m_isChooseOnly = false;
    platform::TableView *m_tableView = nullptr;
    QWidget *m_footView = nullptr;
    QPushButton *m_selectedOnlyButton = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    QLabel *m_headerLabel = nullptr;
};
