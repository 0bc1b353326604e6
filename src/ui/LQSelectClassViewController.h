#pragma once

#include "ui/ClassPickerViewController.h"

#include <QPointer>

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
class LQSelectClassViewController final : public ClassPickerViewController
{
    Q_OBJECT

public:
    static const QString kOnlySelf;     // "仅自己可见"
    static const QString kSelectAll;    // "全选"
    static const QString kConfirm;      // "确定"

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
    [[nodiscard]] QWidget *footView() const { return m_footView; }
    [[nodiscard]] QPushButton *selectedOnlyButton() const { return m_selectedOnlyButton; }
    [[nodiscard]] QPushButton *selectAllButton() const { return m_selectAllButton; }

    void enterBtnClicked() override;
    void selectedAllButtonClicked();
    void selectedOnlyButtonClicked();

    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    [[nodiscard]] QWidget *makeHeader() override;
    [[nodiscard]] QWidget *makeFooter() override;
    [[nodiscard]] bool startsTicked(const ClassModel &record) const override;

private:
    platform::WeakDelegate<LQSelectClassViewControllerDelegate> m_delegate;
    QList<ClassModel> m_selectedClassArray;
    bool m_isShowFootView = false;
    bool m_isChoose = false;
    bool m_isChooseOnly = false;
    QWidget *m_footView = nullptr;
    QPushButton *m_selectedOnlyButton = nullptr;
    QPushButton *m_selectAllButton = nullptr;
};
