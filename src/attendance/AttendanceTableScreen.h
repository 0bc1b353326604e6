#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>

// A titled list screen of the attendance feature: a table below the bar on
// the grey background, an optional empty-list view that tells loading from
// empty, and requests whose replies are dropped once the screen is gone.
class AttendanceTableScreen : public CommonViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit AttendanceTableScreen(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] bool isLoadingList() const { return m_isLoading; }
    void setIsLoading(bool loading);
    // A list that did not come: the toast says why, and so does the empty
    // view, whose empty title is for an answer without rows.
    void showListFailure(const QString &message);
    // A refusal's status; those of "no records" are an empty answer.
    void showListFailure(qint64 status);

    using Reply = std::function<void(qint64 status, const QJsonObject &reply)>;
    using Failed = std::function<void(const platform::Error &error)>;
    // Posts through the request layer; `failed` defaults to the error's toast.
    void post(const QString &action, const QVariantMap &form, Reply reply, Failed failed = {});

    // The page name reported to the usage analytics while the screen is shown.
    [[nodiscard]] QString pageName() const { return m_pageName; }
    void setPageName(const QString &name) { m_pageName = name; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // With an empty-list view: the titles while loading and when there is nothing.
    void setEmptyTitles(const QString &loading, const QString &empty, const QColor &color);
    // The table's frame inside the view (below the bar by default).
    [[nodiscard]] virtual QRect tableFrame() const;

private:
    platform::TableView *m_tableView = nullptr;
    QPointer<QWidget> m_emptyView;
    QString m_pageName;
    QString m_loadingTitle;
    QString m_emptyTitle;
    bool m_isLoading = false;
};
