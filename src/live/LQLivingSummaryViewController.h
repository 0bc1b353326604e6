#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

class LiveTapArea;
class QLabel;
class QPushButton;

namespace platform {
class ImageView;
} // namespace platform

// One live lesson's page: a 16:9 picture with the lesson's state over it,
// its name, time with a head count, and its introduction; shared when the
// lesson allows it. A tap on the picture of a lesson on air opens the
// classroom. Shows the record it is given at once, then the server's.
class LQLivingSummaryViewController final : public CommonViewController,
                                            public platform::TableViewDataSource,
                                            public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kDetailAction = QStringLiteral("sdLive_findByLiveId.action");
    static inline const QString kDefaultShareText = QStringLiteral("我在岚河云苑观看了直播，点击查看");

    explicit LQLivingSummaryViewController(QWidget *parent = nullptr);
    ~LQLivingSummaryViewController() override;

    void setLiveInfoModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveInfoModel() const { return m_model; }
    // The header's look for "L", "N" or "E"; any other value changes nothing.
    void setLivingState(const QString &state);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] LiveTapArea *tableHeaderView() const { return m_tableHeaderView; }
    [[nodiscard]] platform::ImageView *livingSumaryImageView() const { return m_livingSumaryImageView; }
    [[nodiscard]] QLabel *playStateLabel() const { return m_playStateLabel; }
    [[nodiscard]] QWidget *livingStateView() const { return m_livingStateView; }
    [[nodiscard]] QLabel *courseNameLabel() const { return m_courseNameLabel; }
    [[nodiscard]] QLabel *courseTimeLabel() const { return m_courseTimeLabel; }
    [[nodiscard]] QPushButton *visitorNumberButton() const { return m_visitorNumberButton; }
    [[nodiscard]] QLabel *summaryLabel() const { return m_summaryLabel; }
    [[nodiscard]] qreal summaryTextHeight() const { return m_summaryTextHeight; }
    // Whether the share item is on the page's bar.
    [[nodiscard]] bool sharesLesson() const;
    // The time text of row 1 for a lesson's start and end.
    [[nodiscard]] static QString timeText(const QString &start, const QString &end);

    void rightItemAction();

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configLivingSummaryViewControllerUI();
    void buildHeader();
    void applyRecord();
    void fillTimeRow();
    void requsetLiveInfoWithLiveId(const QString &liveId);
    void tableHeaderViewTapAction();

    LQEducateLiveRadioModelPtr m_model;
    platform::TableView *m_tableView = nullptr;
    LiveTapArea *m_tableHeaderView = nullptr;
    platform::ImageView *m_livingSumaryImageView = nullptr;
    QLabel *m_playStateLabel = nullptr;
    QWidget *m_livingStateView = nullptr;
    QLabel *m_courseNameLabel = nullptr;
    QLabel *m_courseTimeLabel = nullptr;
    QPushButton *m_visitorNumberButton = nullptr;
    QLabel *m_summaryLabel = nullptr;
    qreal m_summaryTextHeight = 15;
    int m_detailSerial = 0;
};
