/*
 * Shows three switches, one per section, over just two stored settings, sound and vibration. The
 * first switch has no setting of its own: storedState derives it from the other two, and flipping
 * it writes both. A flip arrives in switchStateChange, which recognises the switch by its tag,
 * writes the preference and then sets the remaining switches from the stored values, so the three
 * cannot disagree on screen.
 */
#include "account/LQMessageInformViewController.h"

#include "account/SettingsTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "service/Preference.h"

#include <QLabel>

namespace {

struct InformRow
{
    const char *caption;
    const char *footer;
};

// Indexed by section, in the same order as the cases in storedState and the tags in
// switchStateChange.
constexpr InformRow kRows[3] = {
    {"老师私信通知", "关闭后来信没有声音和震动"},
    {"提示音", "关闭之后您将听不到消息提醒声音"},
    {"振动", "关闭之后来消息您将感受不到震动"},
};

// The first section counts as on when either setting is on: with sound off and vibration on, it
// shows on. It goes off only when both are off.
bool storedState(int section)
{
    const auto &preference = Preference::defaultPreference();
    switch (section) {
    case 0: return preference.isTeacherMessagePlaySound() || preference.isTeacherMessageAllowVibrate();
    case 1: return preference.isTeacherMessagePlaySound();
    default: return preference.isTeacherMessageAllowVibrate();
    }
}

} // namespace

LQMessageInformViewController::LQMessageInformViewController(QWidget *parent)
    : SettingsScreen(QStringLiteral("消息通知"), Back::PopToRoot, parent)
{
}

platform::TableViewCell *LQMessageInformViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                              const platform::IndexPath &indexPath)
{
    // The cast is unchecked, so this identifier must yield nothing but GeneralSettingCell.
    auto *cell = static_cast<GeneralSettingCell *>(
        tableView->dequeueReusableCell(GeneralSettingCell::kReuseIdentifier, indexPath));
    const int section = std::clamp(indexPath.section, 0, 2);
    cell->setDelegate(this);
    cell->cellNameLabel()->setText(QString::fromUtf8(kRows[section].caption));
    // Encodes the section in the tag: sections 0, 1 and 2 give 100, 110 and 120, the values
    // switchStateChange tests for. Change both places together.
    cell->sswitch()->setTag(100 + 10 * section + indexPath.row);
    cell->sswitch()->setOn(storedState(section));
    return cell;
}

qreal LQMessageInformViewController::heightForHeaderInSection(platform::TableView *, int section)
{
    return section == 0 ? SettingsTable::captionHeight(width()) : 1;
}

qreal LQMessageInformViewController::heightForFooterInSection(platform::TableView *, int)
{
    return SettingsTable::captionHeight(width());
}

QWidget *LQMessageInformViewController::viewForHeaderInSection(platform::TableView *, int section)
{
    return SettingsTable::caption(section == 0 ? QStringLiteral("声音") : QString());
}

QWidget *LQMessageInformViewController::viewForFooterInSection(platform::TableView *, int section)
{
    return SettingsTable::caption(QString::fromUtf8(kRows[std::clamp(section, 0, 2)].footer));
}

void LQMessageInformViewController::switchStateChange(platform::Switch *sswitch)
{
    auto &preference = Preference::defaultPreference();
    const bool on = sswitch->isOn();
    // Turns the tag back into its section, for example (120 - 100) / 10 = 2. An unknown tag leaves
    // through the default case before the result is used.
    const int changed = (sswitch->tag() - 100) / 10;
    switch (sswitch->tag()) {
    case 100:
        preference.setIsTeacherMessagePlaySound(on);
        preference.setIsTeacherMessageAllowVibrate(on);
        break;
    case 110: preference.setIsTeacherMessagePlaySound(on); break;
    case 120: preference.setIsTeacherMessageAllowVibrate(on); break;
    default: return;
    }
    // Runs after the preference is written, because storedState reads it back. If only sound was
    // on and the user turns it off, the first switch follows to off. The switch just flipped
    // already shows its new state and is left out.
    for (int section = 0; section < 3; ++section) {
        if (section == changed)
            continue;
        // A section without a cell at the moment is skipped; it reads the stored state when its
        // cell is next built.
        if (auto *cell = qobject_cast<GeneralSettingCell *>(tableView()->cellForRowAtIndexPath({section, 0})))
            cell->sswitch()->setOn(storedState(section), true);
    }
}
