/*
 * Declares a page that shows two separately paged lists in a single table view. The controller is
 * the table's data source and delegate and also the delegate of its cells, so row counts, row
 * contents, taps and booking requests come back to it. Both tabs have their own pager and their
 * own list of shared records, while the table, the empty view and the loading flag serve the two
 * together.
 */
#pragma once

#include "live/LQClassMyCell.h"
#include "live/LiveRecords.h"

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>

#include <memory>

class LiveListPager;
class LQEmptyPromptView;
class QPushButton;

// "我的学堂": the teacher's booked and watched live lessons ("公开课") and
// watched recorded videos ("视频点播") in two tabs; lessons not started are
// booked or cancelled from their row.
class LQClassMyViewController final : public CommonViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate,
                                      public ClassMyCellDelegate
{
    Q_OBJECT

public:
    static inline const QString kLiveAction = QStringLiteral("sdLive_findOrdAndHistoryByUserId.action");
    static inline const QString kRecordAction = QStringLiteral("sdRecord_findHistoryByUserId.action");

    explicit LQClassMyViewController(QWidget *parent = nullptr);
    // Defined out of line because LiveListPager is incomplete here, and the unique_ptr members
    // need the full type to delete it.
    ~LQClassMyViewController() override;

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QPushButton *publicBtn() const { return m_publicBtn; }
    [[nodiscard]] QPushButton *bunchBtn() const { return m_bunchBtn; }
    [[nodiscard]] QWidget *goLabel() const { return m_goLabel; }
    [[nodiscard]] LQEmptyPromptView *emptyView() const { return m_emptyView; }
    // Both list getters return the member itself; take a copy, which QList shares cheaply, to keep
    // a snapshot across a reload.
    [[nodiscard]] const QList<LQEducateLiveRadioModelPtr> &publicList() const { return m_publicList; }
    [[nodiscard]] const QList<LQMyClassBunchModelPtr> &bunchList() const { return m_bunchList; }
    [[nodiscard]] bool listIsLoading() const { return m_isLoading; }
    [[nodiscard]] bool publicSelected() const;

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    // The table passes a section and a row but no tab, so the same row number can mean a live
    // lesson or a recorded video.
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void classMyCell(LQClassMyCell *cell, const LQEducateLiveRadioModelPtr &publicModel, const QString &order) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Tab { Public, Bunch };
    void configView();
    void makePagers();
    void tabPressed(Tab tab);
    void setIsLoading(bool loading);
    void layoutTabs();
    [[nodiscard]] LiveListPager *pager(Tab tab) const;
    // Cells are reused for other records, so the result is for immediate use and not for keeping.
    [[nodiscard]] LQClassMyCell *cellShowing(const LQEducateLiveRadioModelPtr &record) const;
    void cancelled(const LQEducateLiveRadioModelPtr &record);

    platform::TableView *m_tableView = nullptr;
    QWidget *m_tabStrip = nullptr;
    QPushButton *m_publicBtn = nullptr;
    QPushButton *m_bunchBtn = nullptr;
    QWidget *m_goLabel = nullptr;
    LQEmptyPromptView *m_emptyView = nullptr;
    std::unique_ptr<LiveListPager> m_publicPager;
    std::unique_ptr<LiveListPager> m_bunchPager;
    // The lists are declared after the pagers and so are destroyed before them: a pager must not
    // touch them from its destructor.
    QList<LQEducateLiveRadioModelPtr> m_publicList;
    QList<LQMyClassBunchModelPtr> m_bunchList;
    Tab m_pullTab = Tab::Public;
    bool m_isLoading = false;
};
