/*
 * Declares a table screen that serves as its own data source and delegate. One array holds the
 * notices, and the fetch, the row methods and the selection meet in it.
 */
#pragma once

#include "notices/LQInformModel.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

class NoticeEmptyView;

// "通知": the system notices addressed to the user, fetched once per opening.
class LQInformViewController final : public CommonViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit LQInformViewController(QWidget *parent = nullptr);

    [[nodiscard]] const QList<LQInformModel> &informModelArray() const { return m_informModelArray; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] NoticeEmptyView *emptyView() const { return m_emptyView; }

    // Starts a fetch whose result replaces the whole array; there is no paging. The view must be
    // loaded first, since the empty view is used immediately.
    void downloadDate();

    int numberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    static inline const QString kTitle = QStringLiteral("通知");

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setIsLoading(bool loading);

    // Row n shows element n. Filled only by a successful reply.
    QList<LQInformModel> m_informModelArray;
    platform::TableView *m_tableView = nullptr;
    // Built on top of m_tableView in viewDidLoad, and null before that.
    NoticeEmptyView *m_emptyView = nullptr;
    // True from the start of a fetch until either of its callbacks runs.
    bool m_isLoading = false;
};
