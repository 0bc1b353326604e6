/*
 * Declares a page that is the data source of its own table and derives what it shows from the
 * permission type and class names of one reply.
 */
#pragma once

#include "platform/ui/TableView.h"
#include "ui/CommonViewController.h"

#include <QStringList>

class QLabel;

// "谁可以看": the classes that see a post, or "仅自己可见" for a private one.
class LQFriendVisibleViewController final : public CommonViewController, public platform::TableViewDataSource
{
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("谁可以看");
    static inline const QString kAction = QStringLiteral("talkRecord_findByTalkRecordId.action");

    explicit LQFriendVisibleViewController(QWidget *parent = nullptr);

    // Takes effect only before viewDidLoad, the one place that starts the request; a later call
    // changes the id but loads nothing.
    void setTalkRecordId(const QString &talkRecordId) { m_talkRecordId = talkRecordId; }
    [[nodiscard]] QStringList classNames() const { return m_classNames; }
    // Also false before a reply has come, as the type is then empty; check isLoaded() to tell the
    // two apart.
    [[nodiscard]] bool isPrivate() const { return m_permissionType == QLatin1String("PRIVATE"); }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    // Null unless the header for a private post is showing.
    [[nodiscard]] QLabel *onlyLabel() const { return m_onlyLabel; }

    int numberOfRowsInSection(platform::TableView *, int) override
    {
        // A private post has no rows, whatever names are stored.
        return isPrivate() ? 0 : int(m_classNames.size());
    }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadHttpData();
    void setHeaderShown(bool shown);

    platform::TableView *const m_tableView;
    QLabel *m_onlyLabel = nullptr;
    QString m_talkRecordId;
    QString m_permissionType;
    QStringList m_classNames;
    bool m_loaded = false;
};
