/*
 * Declares a table screen that is its own table's data source and delegate. A caller configures it
 * through setRemindArray and setIsForList, which only store what they are given. The row count
 * comes from m_dataSource, a separate list, so neither setter alone changes what the table shows.
 */
#pragma once

#include "feed/LQTalkReminds.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"
#include "ui/LQEmptyPromptView.h"

#include <QList>
#include <QPointer>

// "消息": who liked or commented on the user's posts. Either the reminders
// the timeline's banner handed over, or all of them page by page.
class LQTalkRemindsViewController final : public CommonViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("消息");
    static inline const QString kByIdsAction = QStringLiteral("talkRecord_findByRemindIds.action");
    static inline const QString kListAction = QStringLiteral("talkRecord_findRemindListByUserId.action");
    static inline const QString kEmptyText = QStringLiteral("暂时还没有消息哦");
    static constexpr int kPageSize = 20;

    explicit LQTalkRemindsViewController(QWidget *parent = nullptr);

    // Takes a copy of the list and starts no request or redraw; the rows still follow
    // m_dataSource.
    void setRemindArray(const QList<LQTalkReminds> &reminds) { m_remindArray = reminds; }
    void setIsForList(bool forList) { m_isForList = forList; }
    // A reference to the live member, not a snapshot: it changes as the list does and must not be
    // kept beyond the controller's life.
    [[nodiscard]] const QList<LQTalkReminds> &dataSource() const { return m_dataSource; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    // Null whenever the view does not exist, so test the result before use.
    [[nodiscard]] LQEmptyPromptView *emptyView() const { return m_emptyView; }

    void reloadTalkRecordRemindList();
    void loadTalkRecordRemindMore();

    // The section is ignored: every section would report the whole list.
    int numberOfRowsInSection(platform::TableView *, int) override { return int(m_dataSource.size()); }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestTalkRecordRemind();
    void requestList(qsizetype start);
    void setLoading(bool loading);
    // Static, so it cannot touch the lists or the loading state; the caller has to store the
    // result.
    [[nodiscard]] static QList<LQTalkReminds> sortedPage(const QJsonValue &array);

    // The pointer is const, so it is set in the constructor and the table cannot be swapped later.
    platform::TableView *const m_tableView;
    QPointer<LQEmptyPromptView> m_emptyView; // owned by the table
    QList<LQTalkReminds> m_remindArray;
    QList<LQTalkReminds> m_dataSource;
    bool m_isForList = false;
    bool m_isLoading = false;
    int m_generation = 0;
};
