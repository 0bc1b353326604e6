#pragma once

#include "platform/ui/TableView.h"
#include "service/ClassModel.h"
#include "ui/BaseViewController.h"

#include <QList>

class QLabel;

// What the two class pickers share: the list of the teacher's cached classes
// under "选择班级" with "取消" and "确定", each row ticked or not by the
// "1"/"0" flag kept in the record's count.
class ClassPickerViewController : public BaseViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("选择班级");
    static inline const QString kCancel = QStringLiteral("取消");

    [[nodiscard]] QList<ClassModel> classArray() const { return m_classArray; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QLabel *headerTitleLabel() const { return m_headerLabel; }

    // "确定": tells the choice and goes back.
    virtual void enterBtnClicked() = 0;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;

protected:
    explicit ClassPickerViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewLayoutGuidesChanged() override;

    // The list's header, its label kept in m_headerLabel.
    [[nodiscard]] virtual QWidget *makeHeader() = 0;
    // The list's footer; none by default.
    [[nodiscard]] virtual QWidget *makeFooter() { return nullptr; }
    // Whether a cached class shows ticked when the list opens.
    [[nodiscard]] virtual bool startsTicked(const ClassModel &record) const = 0;

    QList<ClassModel> m_classArray;
    platform::TableView *m_tableView = nullptr;
    QLabel *m_headerLabel = nullptr;

private:
    void loadClassData();
    void layoutTable();
};
