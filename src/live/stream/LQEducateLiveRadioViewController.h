#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/CommonViewController.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>

class LiveListPager;
class LQEmptyPromptView;
class QLabel;
namespace platform {
class ImageView;
}

// A row of the live list: the lecturer, the lesson, its start, viewers
// online, the cover and the state badge.
class LQEducateLiveRadioCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("radioListCell");
    [[nodiscard]] static qreal rowHeight(int screenWidth) { return (screenWidth - 20) / 1.5 + 64 + 40 + 6; }

    explicit LQEducateLiveRadioCell(QWidget *parent = nullptr);
    void setLiveRadioModel(const LQEducateLiveRadioModelPtr &model);
    [[nodiscard]] LQEducateLiveRadioModelPtr liveRadioModel() const { return m_liveRadioModel; }

    [[nodiscard]] QLabel *nickLabel() const { return m_nickLabel; }
    [[nodiscard]] QLabel *titLabel() const { return m_titLabel; }
    [[nodiscard]] QLabel *introLabel() const { return m_introLabel; }
    [[nodiscard]] QLabel *onlineCountLabel() const { return m_onlineCountLabel; }
    [[nodiscard]] QLabel *radioStatusLabel() const { return m_radioStatusLabel; }
    [[nodiscard]] platform::ImageView *radioImgView() const { return m_radioImgView; }

protected:
    void layoutSubviews() override;

private:
    LQEducateLiveRadioModelPtr m_liveRadioModel;
    platform::ImageView *const m_nickImgView;
    QLabel *const m_nickLabel;
    QLabel *const m_titLabel;
    QLabel *const m_introLabel;
    QLabel *const m_onlineCountLabel;
    platform::ImageView *const m_radioImgView;
    QLabel *const m_radioStatusLabel;
};

// "直播": every live lesson of the live server in large cover rows. A tapped
// row asks for the lesson's times and opens the stream player while it is on
// (or its times are unknown), else the placeholder page saying it has not
// started or has ended.
class LQEducateLiveRadioViewController final : public CommonViewController,
                                               public platform::TableViewDataSource,
                                               public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kPageName = QStringLiteral("视频直播");
    static inline const QString kListAction = QStringLiteral("sdLive_findAllLive.action");
    static inline const QString kDetailAction = QStringLiteral("sdLive_findByLiveId.action");

    explicit LQEducateLiveRadioViewController(QWidget *parent = nullptr);
    ~LQEducateLiveRadioViewController() override;

    // 0 times unknown or start after end, 1 not started, 2 on air, 3 ended.
    [[nodiscard]] static int classify(const QString &startTime, const QString &endTime, const QDateTime &now);
    void requsetLiveInfoWithLiveId(const QString &liveId, std::function<void(int result)> resultCallBack);

    [[nodiscard]] const QList<LQEducateLiveRadioModelPtr> &liveList() const { return m_liveList; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // Tests: the time a row tap compares with.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configView();
    void takeItems(const QJsonArray &items, bool replace);
    void openLesson(const LQEducateLiveRadioModelPtr &lesson, const QImage &cover, int result);

    platform::TableView *m_tableView = nullptr;
    LQEmptyPromptView *m_emptyView = nullptr;
    QList<LQEducateLiveRadioModelPtr> m_liveList;
    std::unique_ptr<LiveListPager> m_pager;
    bool m_isLoading = false;
    bool m_refreshing = false;
    int m_tapGeneration = 0;
    std::function<QDateTime()> m_now;
};
