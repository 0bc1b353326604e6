#pragma once

#include "live/LiveRecords.h"

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QJsonArray>
#include <QList>

#include <memory>

class LiveListPager;
class LQClassReviewCell;
class LQEmptyPromptView;

// The lecture lists of the lecture tab: lecture rows ten at a time from the
// live server, pull to refresh, load more, and an empty view that says
// "正在加载..." while the first page is on its way. Each list says what it
// asks for, which record a row holds and what a tap opens.
class LQLectureListViewController : public CommonViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate
{
    Q_OBJECT

public:
    ~LQLectureListViewController() override;

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] LQEmptyPromptView *emptyView() const { return m_emptyView; }
    [[nodiscard]] bool listIsLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

protected:
    struct Descriptor
    {
        QString title;
        QString action;
        QString listKey;
        QString emptyText;
    };
    explicit LQLectureListViewController(Descriptor descriptor, QWidget *parent = nullptr);

    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

    [[nodiscard]] virtual qsizetype rowCount() const = 0;
    virtual void takeItems(const QJsonArray &items, bool replace) = 0;
    virtual void fillCell(LQClassReviewCell *cell, int row) = 0;
    virtual void openRow(int row) = 0;

private:
    void configView();

    const Descriptor m_descriptor;
    platform::TableView *m_tableView = nullptr;
    LQEmptyPromptView *m_emptyView = nullptr;
    std::unique_ptr<LiveListPager> m_pager;
    bool m_isLoading = false;
};

// "公开课": live lessons; a row opens the lesson's summary page.
class LQClassPublicViewController final : public LQLectureListViewController
{
    Q_OBJECT

public:
    explicit LQClassPublicViewController(QWidget *parent = nullptr);
    [[nodiscard]] const QList<LQEducateLiveRadioModelPtr> &liveList() const { return m_liveList; }

protected:
    qsizetype rowCount() const override { return m_liveList.size(); }
    void takeItems(const QJsonArray &items, bool replace) override;
    void fillCell(LQClassReviewCell *cell, int row) override;
    void openRow(int row) override;

private:
    QList<LQEducateLiveRadioModelPtr> m_liveList;
};

// "课程回顾": ended lessons; a row opens the replay and counts a view.
class LQClassReviewViewController final : public LQLectureListViewController
{
    Q_OBJECT

public:
    explicit LQClassReviewViewController(QWidget *parent = nullptr);
    [[nodiscard]] const QList<LQClassReviewModelPtr> &reviewList() const { return m_reviewList; }

protected:
    qsizetype rowCount() const override { return m_reviewList.size(); }
    void takeItems(const QJsonArray &items, bool replace) override;
    void fillCell(LQClassReviewCell *cell, int row) override;
    void openRow(int row) override;

private:
    QList<LQClassReviewModelPtr> m_reviewList;
};

// "视频点播": recorded videos; a row opens the recorded-lesson page and
// counts a play.
class LQClassBunchViewController final : public LQLectureListViewController
{
    Q_OBJECT

public:
    explicit LQClassBunchViewController(QWidget *parent = nullptr);
    [[nodiscard]] const QList<LQEducateChildrenModelPtr> &recordList() const { return m_recordList; }

protected:
    qsizetype rowCount() const override { return m_recordList.size(); }
    void takeItems(const QJsonArray &items, bool replace) override;
    void fillCell(LQClassReviewCell *cell, int row) override;
    void openRow(int row) override;

private:
    QList<LQEducateChildrenModelPtr> m_recordList;
};
