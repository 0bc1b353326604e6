/*
 * Declares the discover tab's screen, its row cell and the record behind each row. The screen is
 * its own data source and delegate: the number of entries gives the number of sections, and the
 * section number leads back to the entry. The entries are filled in once, when the view loads, and
 * the table reads them through the overrides below.
 */
#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/CommonViewController.h"

#include <QList>
#include <QLabel>
#include <QPointer>

class QLabel;

// One entry of the discover list.
struct ImageAndItemModel
{
    QString imageName;
    QString itemName;
    // Left empty by loadData; the screen to open comes from the class name constants in
    // LQFindViewController.
    QString viewControllerClassName;
};

// A row of the discover list: icon, title and an optional count badge.
class LQFindItemCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    explicit LQFindItemCell(const QString &reuseIdentifier = QStringLiteral("LQFindItemCell"));

    [[nodiscard]] QLabel *itemImageView() const { return m_itemImageView; }
    [[nodiscard]] QLabel *itemTitleLabel() const { return m_itemTitleLabel; }
    [[nodiscard]] QLabel *badgeLabel() const { return m_badgeLabel; }
    // Draws the badge and keeps nothing: reading gives 0.
    void setBadgeValue(qint64 n);
    [[nodiscard]] qint64 badgeValue() const { return 0; }

private:
    void configFindItemCellUI();

    QLabel *m_itemImageView = nullptr;
    QLabel *m_itemTitleLabel = nullptr;
    // Null while no badge is shown. setBadgeValue creates the label for a positive count and drops
    // it for zero or less.
    QPointer<QLabel> m_badgeLabel;
};

// The discover tab ("发现"): class circle, class albums, nearby map.
class LQFindViewController final : public CommonViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate
{
    Q_OBJECT

public:
    explicit LQFindViewController(QWidget *parent = nullptr);

    [[nodiscard]] platform::TableView *tableView() const { return m_tableView; }
    [[nodiscard]] const QList<ImageAndItemModel> &dataSource() const { return m_dataSource; }

    // Each entry gets a section of its own, so that a footer can follow every row.
    int numberOfSectionsInTableView(platform::TableView *) override { return int(m_dataSource.size()); }
    int numberOfRowsInSection(platform::TableView *, int) override { return 1; }
    platform::TableViewCell *cellForRowAtIndexPath(platform::TableView *tableView,
                                                   const platform::IndexPath &indexPath) override;
    // Fits the cell's fixed layout: 12 above the icon, 20 for the icon and 12 below.
    qreal heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &) override { return 44; }
    qreal heightForHeaderInSection(platform::TableView *, int) override { return 0; }
    // This height is the grey gap between two entries; viewForFooterInSection supplies its colour.
    qreal heightForFooterInSection(platform::TableView *, int) override { return 6; }
    QWidget *viewForFooterInSection(platform::TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath) override;

    // The screens each section opens, by class name.
    static inline const QString kFriendClass = QStringLiteral("LQFriendViewController");
    static inline const QString kClassPhotoClass = QStringLiteral("LQClassPhotoViewController");
    static inline const QString kLocationClass = QStringLiteral("LocationDemoViewController");
    static inline const QString kLiveRadioClass = QStringLiteral("LQEducateLiveRadioViewController");

protected:
    void viewDidLoad() override;
    void viewLayoutGuidesChanged() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configFindViewControllerUI();
    void loadData();

    // Null until viewDidLoad has built the table.
    platform::TableView *m_tableView = nullptr;
    QList<ImageAndItemModel> m_dataSource;
    // Set by the first loadData, which makes later calls return without appending.
    bool m_loaded = false;
};
