#pragma once

#include "notices/ClassNoticeCell.h"
#include "notices/NoticePagedList.h"
#include "notices/OCClassNoticeModel.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class NoticeEmptyView;
class QPushButton;
class QVariantAnimation;

// A teacher's school-affair notices in three tabs (not acknowledged,
// acknowledged, all), ten a page, with pictures and the acknowledge button.
class ClassNoticeViewController final : public CommonViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate,
                                        public ClassNoticeCellDelegate
{
    Q_OBJECT

public:
    struct TabInfo
    {
        QString title;
        QString action;
        QString emptyText;
    };
    [[nodiscard]] static const QList<TabInfo> &tabs();

    explicit ClassNoticeViewController(QWidget *parent = nullptr);
    ~ClassNoticeViewController() override;

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] const QList<std::shared_ptr<OCClassNoticeModel>> &dataSource() const { return m_dataSource; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] QList<QPushButton *> menuButtons() const { return m_menuButtons; }
    [[nodiscard]] NoticeEmptyView *emptyView() const { return m_emptyView; }

    void loadNewData();
    void loadMoreData();
    void menuButtonClicked(int index);
    void knownSchoolAffair(const std::shared_ptr<OCClassNoticeModel> &model);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    void classNoticeCellImageViewTapedWithIndex(ClassNoticeCell *cell, int index,
                                                const QList<platform::ImageView *> &imageViewArray) override;
    void knownSettingButtonClickedAtClassNoticeCell(ClassNoticeCell *cell) override;

    static inline const QString kTitle = QStringLiteral("校务通知");
    static inline const QString kLoadingText = QStringLiteral("正在加载...");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setIsLoading(bool loading);
    void placeUnderline(bool animated);

    platform::TableView *m_tableView = nullptr;
    QList<std::shared_ptr<OCClassNoticeModel>> m_dataSource;
    QWidget *m_topTabMenuView = nullptr;
    QWidget *m_menuBottomLineView = nullptr;
    QList<QPushButton *> m_menuButtons;
    QVariantAnimation *m_lineAnimation = nullptr;
    NoticeEmptyView *m_emptyView = nullptr;
    int m_selectedIndex = 0;
    std::unique_ptr<NoticePagedList> m_pages;
    bool m_isLoading = false;
};
