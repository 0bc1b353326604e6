/*
 * Declares a controller that is data source and delegate of its own table and also receives the
 * composer's result. The public load methods feed one private request(), and the row methods
 * answer from the list it fills.
 */
#pragma once

#include "notices/LQNoticeModel.h"
#include "notices/ClassNoticePublishing.h"
#include "notices/SendNoticeViewControllerDelegate.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"
#include "ui/ListPulls.h"

#include <memory>

// The compact class-notice list: the notices of the current class, ten a
// page, one row each with the pupils by read state; resend and publish.
class LQGradeNoticeViewController final : public CommonViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate,
                                          public SendNoticeViewControllerDelegate
{
    Q_OBJECT

public:
    explicit LQGradeNoticeViewController(QWidget *parent = nullptr);

    [[nodiscard]] const QList<std::shared_ptr<LQNoticeModel>> &noticeList() const { return m_noticeList; }
    // Null until viewDidLoad has run.
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] bool isPlaceholderShown() const;

    void loadFirstPage();
    void refresh();
    void loadMore();
    // Reaches only the pupils of this notice whose flag is not set.
    void resend(const std::shared_ptr<LQNoticeModel> &notice);
    void compose();

    QString SendNotice(const QString &text, const QVariantList &images, const QList<ClassModel> &classArray,
                       const QString &replacing = {}) override;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    static inline const QString kTitle = QStringLiteral("班级通知");
    static inline const QString kPlaceholder = QStringLiteral("暂无班级通知信息...");

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] ClassNoticePublishing::Options publishing() const;
    [[nodiscard]] ClassNoticePublishing::Published whenPublished();
    void request(ListPulls::Page page);
    void showPlaceholder();

    // Row n of the table is element n here. The pointers are shared with the cells, so a cell
    // keeps its notice alive even after the list has been replaced.
    QList<std::shared_ptr<LQNoticeModel>> m_noticeList;
    platform::TableView *m_tableView = nullptr;
    // Stays null until a request finds no class or school id; then a child widget of this
    // controller.
    QWidget *m_emptyPromptView = nullptr;
    // Number of the latest load from the top. A reply carrying another number is dropped.
    int m_generation = 0;
};
