/*
 * Declares a screen that is data source and delegate for both a table and a grid, and also the
 * delegate of the rows showing today's lessons. It keeps the records in lists of its own, and the
 * table and the grid ask for counts, cells and taps through the overrides. Three requests fill
 * those lists, each with its own serial number, so that a late reply can be told from the current
 * one. The public accessors only read this state; loadHttpNewData is the one public call outside
 * the overrides that starts a load.
 */
#pragma once

#include "live/LQBabyTodayClassCell.h"
#include "live/LiveRecords.h"

#include "lessons/LQRecommendClassModel.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QStringList>

// Only pointers to these two classes appear below, so forward declarations are enough; a source
// file that calls into them has to include their headers.
class LiveTapArea;
class LQImgsScrollView;

// The "学堂" tab: the lessons on air in a carousel, four entries (public
// lessons, replays, recorded videos, "我的学堂"), today's lessons and the
// recommended recorded videos. Made once by the tab bar.
class LQBabyClassViewController final : public CommonViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate,
                                        public platform::CollectionViewDataSource,
                                        public platform::CollectionViewDelegate,
                                        public BabyTodayClassCellDelegate
{
    Q_OBJECT

public:
    // Static inline lets these strings be defined in the header while the whole program shares one
    // object for each.
    static inline const QString kOnAirAction = QStringLiteral("sdLive_findByLiveStateOn.action");
    static inline const QString kTodayAction = QStringLiteral("sdLive_findAllLive.action");
    static inline const QString kRecommendAction = QStringLiteral("sdRecord_findByRecommend.action");
    // Tile i carries tag kFirstTileTag + i, so tag 52 stands for index 2.
    static constexpr int kFirstTileTag = 50;

    explicit LQBabyClassViewController(QWidget *parent = nullptr);
    ~LQBabyClassViewController() override;

    // The view accessors hand out the stored pointers, which are null until the views have been
    // made, so a caller that can run early has to check.
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] QWidget *headView() const { return m_headView; }
    [[nodiscard]] QWidget *topView() const { return m_topView; }
    [[nodiscard]] LQImgsScrollView *scrollView() const { return m_scrollView; }
    [[nodiscard]] QWidget *middleView() const { return m_middleView; }
    [[nodiscard]] QWidget *footView() const { return m_footView; }
    [[nodiscard]] platform::CollectionView *collectionView() const { return m_collectionView; }
    // The entry tile of tag 50 + i.
    [[nodiscard]] LiveTapArea *tile(int i) const { return m_tiles.value(i); }
    // The lists are returned by reference and follow every later change; take a copy to keep rows
    // across a reload.
    [[nodiscard]] const QList<LQEducateLiveRadioModelPtr> &liveList() const { return m_liveList; }
    [[nodiscard]] const QList<LQEducateLiveRadioModelPtr> &orderList() const { return m_orderList; }
    [[nodiscard]] const QList<LQRecommendClassModel> &recommendList() const { return m_recommendList; }
    [[nodiscard]] const QStringList &imgsArray() const { return m_imgsArray; }

    // The pull-to-refresh: the whole chain again, two seconds after the pull.
    void loadHttpNewData();

    // Table.
    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    // Grid.
    int numberOfItemsInSection(platform::CollectionView *collectionView, int section) override;
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *collectionView,
                                                         const platform::IndexPath &indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView *collectionView, const platform::IndexPath &indexPath) override;
    // Today's rows.
    void babyTodayClassCell(LQBabyTodayClassCell *cell, const LQEducateLiveRadioModelPtr &liveRadioModel) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configView();
    QWidget *tableHeadView();
    QWidget *tableFootView();
    void loadCycleImgsData();
    void loadLiveRadioData(bool thenRecommended);
    void loadRecommendRadioData();
    void showOnAir();
    void collapseFooter();
    void tapGestureAction(int tag);
    void openSummary(const LQEducateLiveRadioModelPtr &record);
    [[nodiscard]] int screenWidth() const;

    platform::TableView *m_tableView = nullptr;
    QWidget *m_headView = nullptr;
    QWidget *m_topView = nullptr;
    LQImgsScrollView *m_scrollView = nullptr;
    QWidget *m_middleView = nullptr;
    // tile() reads this list with value(), so an index outside it gives null instead of an invalid
    // access.
    QList<LiveTapArea *> m_tiles;
    QWidget *m_footView = nullptr;
    QWidget *m_recommendView = nullptr;
    platform::CollectionView *m_collectionView = nullptr;
    // This list and m_orderList hold pointers to records, while m_recommendList holds its models
    // by value.
    QList<LQEducateLiveRadioModelPtr> m_liveList;
    QList<LQEducateLiveRadioModelPtr> m_orderList;
    QList<LQRecommendClassModel> m_recommendList;
    QStringList m_imgsArray;
    // Serials of the latest request of each list: an older reply is dropped.
    int m_onAirSerial = 0;
    // Each list counts separately, so a new request for one does not make a pending reply for
    // another look old. With this counter at 5, a reply to request 4 is out of date.
    int m_todaySerial = 0;
    int m_recommendSerial = 0;
};
