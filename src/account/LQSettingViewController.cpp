/*
 * Fills and serves a two-entry menu in which the section number alone tells the entries apart, as
 * each section has a single row. Section 0 is general settings and the other one is message
 * settings. The cell and the tap handler make the same test on the section, so a new entry has to
 * be added to both and to the section count in the header.
 */
#include "account/LQSettingViewController.h"

#include "account/LQGeneralSettingViewController.h"
#include "account/LQMessageInformViewController.h"
#include "account/SettingsTable.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

#include <QLabel>

namespace {
const QString kCellIdentifier = QStringLiteral("rcell");
} // namespace

LQSettingViewController::LQSettingViewController(QWidget *parent)
    : SettingsScreen(QStringLiteral("设置"), Back::Pop, parent)
{
}

platform::TableViewCell *LQSettingViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                        const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kCellIdentifier, indexPath);
    const bool general = indexPath.section == 0;
    // Icon and title are both set on every call, because a dequeued cell may have served the other
    // section before.
    cell->imageView()->setImage(platform::imageNamed(general ? QStringLiteral("通用设置_icon.png")
                                                             : QStringLiteral("消息提醒_icon.png")));
    cell->textLabel()->setText(general ? QStringLiteral("通用设置") : QStringLiteral("消息提醒"));
    cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    return cell;
}

void LQSettingViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // Checked before a screen is made: without a navigation controller nothing would take the new
    // screen over.
    auto *navigation = navigationController();
    if (!navigation)
        return;
    if (indexPath.section == 0)
        navigation->pushViewController(new LQGeneralSettingViewController, true);
    else
        navigation->pushViewController(new LQMessageInformViewController, true);
}
