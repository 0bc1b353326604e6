#pragma once

#include "ui/Outbox.h"

#include "notices/LQSchoolMasterOrderCell.h"
#include "notices/NoticePagedList.h"
#include "notices/SendOrderViewControllerDelegate.h"
#include "notices/SidePanelContainer.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

#include "notices/LQSchoolMasterOrderKnownDetailViewController.h"
class NoticeEmptyView;

// The director's school-affair notices: publish, delete own, acknowledge
// others', pictures full screen, and the acknowledgement panel of an own
// notice beside the list.
class LQSchoolMasterOrderViewController final : public CommonViewController,
                                                public platform::TableViewDataSource,
                                                public platform::TableViewDelegate,
                                                public LQSchoolMasterOrderCellDelegate,
                                                public SendOrderViewControllerDelegate,
                                                public SidePanelContainerDelegate
{
    Q_OBJECT

public:
    explicit LQSchoolMasterOrderViewController(QWidget *parent = nullptr);
    ~LQSchoolMasterOrderViewController() override;

    // The container holding this list and its panel, ready to be pushed;
    // the container owns the list.
    [[nodiscard]] static SidePanelContainer *makeContainer();
    // Wraps the list in its container and pushes it on the opener's stack.
    void presentSelfWithSuperViewController(platform::ViewController *superViewController);

    [[nodiscard]] const QList<std::shared_ptr<LQSchoolMasterModel>> &dataSource() const { return m_dataSource; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] SidePanelContainer *sidePanelContainer() const { return m_sidePanelContainer; }
    [[nodiscard]] LQSchoolMasterOrderKnownDetailViewController *knownDetailVC() const { return m_knownDetailVC; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }

    void loadNewData();
    void loadMoreData();
    void publicItemAction();
    void knownSchoolAffair(const std::shared_ptr<LQSchoolMasterModel> &model);
    void deleteSchoolAffairsByAffairId(qint64 schoolAffairId);
    // The row menu's choice for a record ("删除" for own, "知晓" for others').
    void menuChosen(const std::shared_ptr<LQSchoolMasterModel> &model);

    QString sendOrder(const QString &text, const QVariantList &images, const QString &replacing = {}) override;
    // The composer over this list, empty or holding a kept notice to edit.
    void openComposer(const std::optional<Outbox::Letter> &letter);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    void schoolMasterOrderCellMoreButtonClicked(LQSchoolMasterOrderCell *cell,
                                                const std::shared_ptr<LQSchoolMasterModel> &model) override;
    void schoolMasterOrderCellImageViewTapedWithIndex(LQSchoolMasterOrderCell *cell, int index,
                                                      const QList<platform::ImageView *> &imageViewArray) override;
    void knownImageViewTapedInSchoolMasterOrderCell(LQSchoolMasterOrderCell *cell) override;

    static inline const QString kTitle = QStringLiteral("校务通知");
    static inline const QString kPublishing = QStringLiteral("正在提交校务通知请稍后...");
    static inline const QString kUploadFailed = QStringLiteral("图片上传失败，请重试...");
    static inline const QString kNoSchool = QStringLiteral("没有学校信息，无法发表");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] Outbox::Sent whenPublished();
    void setIsLoading(bool loading);

    QList<std::shared_ptr<LQSchoolMasterModel>> m_dataSource;
    std::shared_ptr<LQSchoolMasterModel> m_selectedModel;
    QPointer<SidePanelContainer> m_sidePanelContainer;
    QPointer<LQSchoolMasterOrderKnownDetailViewController> m_knownDetailVC;
    platform::TableView *m_tableView = nullptr;
    NoticeEmptyView *m_emptyView = nullptr;
    std::unique_ptr<NoticePagedList> m_pages;
    bool m_isLoading = false;
};
