/*
 * Base behaviour for screens built on a grouped table. The constructor connects the table to this
 * object, viewDidLoad() sets the bars and loads the rows, and both resizes and layout guide
 * changes refit the table to contentRect().
 */
#include "account/SettingsScreen.h"

#include "account/SettingsTable.h"
#include "platform/ui/NavigationController.h"

SettingsScreen::SettingsScreen(const QString &title, Back back, QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Grouped, this))
    , m_title(title)
    , m_back(back)
{
    setHidesBottomBarWhenPushed(true);
    m_tableView->registerCellFactory(GeneralSettingCell::kReuseIdentifier, [] { return new GeneralSettingCell; });
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void SettingsScreen::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(m_title);
    setShowLeft(true);
    setShowRight(false);
    // A reload in the constructor could not reach a subclass's row overrides; here the object is
    // complete.
    m_tableView->reloadData();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

void SettingsScreen::viewLayoutGuidesChanged()
{
    m_tableView->setGeometry(contentRect());
}

qreal SettingsScreen::heightForRowAtIndexPath(platform::TableView *, const platform::IndexPath &)
{
    return SettingsTable::rowHeight(width());
}

void SettingsScreen::goBack()
{
    if (m_back == Back::Pop) {
        CommonViewController::goBack();
        return;
    }
    // This path skips CommonViewController::goBack(), so it ends the loading itself.
    stopLoading();
    if (auto *navigation = navigationController())
        navigation->popToRootViewController(true);
}
