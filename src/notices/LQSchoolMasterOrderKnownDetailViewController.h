/*
 * Declares the controller of the side panel, which is also the data source and delegate of its own
 * table. Its owner gives it the container and a notice id before showing it; the rows, the count
 * and the resend request all follow from that id.
 */
#pragma once

#include "notices/LQSchoolAffairKnownModel.h"
#include "notices/NoticePagedList.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class NoticeEmptyView;
class QLabel;
class SidePanelContainer;

// The side panel of the director's list: for one own notice, the school's
// teachers, those who have not acknowledged first, and "重新告知(n)".
class LQSchoolMasterOrderKnownDetailViewController final : public CommonViewController,
                                                           public platform::TableViewDataSource,
                                                           public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit LQSchoolMasterOrderKnownDetailViewController(QWidget *parent = nullptr);
    ~LQSchoolMasterOrderKnownDetailViewController() override;

    void setSidePanelContainer(SidePanelContainer *container) { m_sidePanelContainer = container; }
    // Only stores the id. The rows on show change with the next reloadData.
    void setSchoolAffairId(qint64 id) { m_schoolAffairId = id; }
    [[nodiscard]] qint64 schoolAffairId() const { return m_schoolAffairId; }

    [[nodiscard]] const QList<LQSchoolAffairKnownModel> &dataSource() const { return m_dataSource; }
    [[nodiscard]] qint64 unKnownCount() const { return m_unKnownCount; }
    // Also rewrites the bottom bar's title once that bar exists.
    void setUnKnownCount(qint64 count);
    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QWidget *bottomBarView() const { return m_bottomBarView; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] bool isSendingNotices() const { return m_isSendingNotices; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }

    // Empties the list before asking again, whereas loadNewData goes straight to the paging
    // helper. Does nothing until the view has loaded.
    void reloadData();
    void loadNewData();
    void loadMoreData();
    // Ignored while the list is empty or an earlier resend is still waiting for its answer.
    void resendSchoolAffairaction();
    void backButton();
    // The panel's toast sits on the window, centred on the screen.
    void showMessageWithHUD(const QString &message);

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    // The placeholder takes the number of teachers who have not acknowledged, so a count of 5
    // gives "重新告知(5)".
    static inline const QString kResendTitle = QStringLiteral("重新告知(%1)");
    static inline const QString kResent = QStringLiteral("重新告知成功");

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Returns nothing when the school id is not a number.
    [[nodiscard]] std::optional<NoticePagedList::Request> pageRequest() const;
    // Adds one reply to the list and returns that page's size with the reported total.
    NoticePagedList::Page appendPage(const QJsonObject &reply);
    void setIsLoading(bool loading);

    // Becomes null by itself when the container is destroyed, so it is checked before each use.
    QPointer<SidePanelContainer> m_sidePanelContainer;
    qint64 m_schoolAffairId = 0;
    // The widgets below stay null until viewDidLoad, which is why methods that can run earlier
    // test for them.
    QWidget *m_topBar = nullptr;
    QWidget *m_bottomBarView = nullptr;
    QLabel *m_titleLabel = nullptr;
    platform::TableView *m_tableView = nullptr;
    NoticeEmptyView *m_emptyView = nullptr;
    QList<LQSchoolAffairKnownModel> m_dataSource;
    qint64 m_unKnownCount = 0;
    // Created in viewDidLoad after the table it works on; loadNewData and loadMoreData must not be
    // called before that.
    std::unique_ptr<NoticePagedList> m_pages;
    // True from sending the resend request until its reply or error arrives.
    bool m_isSendingNotices = false;
    bool m_isLoading = true;
    bool m_loadedOnce = false;
};
