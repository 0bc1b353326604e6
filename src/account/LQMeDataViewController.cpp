/*
 * Shows four rows of profile data and refills them each time the screen is about to appear, so
 * edits made on the screen behind the right bar button show up on return. refreshDatas reads the
 * user name and the saved user record at once and asks for the card separately; the table is
 * reloaded right away and again when the card answer comes. The cells are built from the four
 * member strings alone, so a changed member shows only after a reload.
 */
#include "account/LQMeDataViewController.h"

#include "account/LQBindingCardViewController.h"
#include "ui/ScreenRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "service/Preference.h"
#include "service/UserModel.h"

#include <QLabel>
#include <QPointer>

namespace {
const QString kCellIdentifier = QStringLiteral("meCell");
} // namespace

LQMeDataViewController::LQMeDataViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_tableView(new platform::TableView(platform::TableView::Style::Plain, this))
    , m_cardStr(kNoCardText)
{
    // The table exists from construction on, so resizeEvent may use it before viewDidLoad. The
    // card text starts as the placeholder, which fills the card row until the first answer.
    setHidesBottomBarWhenPushed(true);
    m_tableView->setRowHeight(48);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void LQMeDataViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("个人资料"));
    setShowLeft(true);
    QPointer<LQMeDataViewController> self(this);
    auto *edit = new platform::BarButtonItem(platform::imageNamed(QStringLiteral("write_normal")), [self] {
        // The bar button may outlive this screen or be pressed while it is outside a navigation
        // controller; in both cases nothing is pushed.
        if (self && self->navigationController())
            self->navigationController()->pushViewController(
                ScreenRegistry::make(QStringLiteral("LQEditorSelfInfoViewController"), {}, QStringLiteral("修改资料")),
                true);
    });
    navigationItem()->setRightBarButtonItem(edit);
}

void LQMeDataViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    refreshDatas();
}

void LQMeDataViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    m_tableView->setGeometry(contentRect());
}

void LQMeDataViewController::viewLayoutGuidesChanged()
{
    // The content area can change without a resize of the widget, so the table is fitted here as
    // well.
    m_tableView->setGeometry(contentRect());
}

void LQMeDataViewController::refreshDatas()
{
    m_userName = platform::UserDefaults::standard().string(Preference::kLoginUserNameKey);
    const auto user = UserModel::restoreMyself();
    // Without a saved user, or with an empty school list, the school row stays blank; otherwise
    // the first school in the list counts. A missing signature gets a prompt text instead.
    m_schoolName = user && !user->stuSchoolAdrIdList.isEmpty() ? user->stuSchoolAdrIdList.first().schoolName : QString();
    m_writeStr = user && !user->sign.isEmpty() ? user->sign : kNoSignText;
    QPointer<LQMeDataViewController> self(this);
    LQBindingCardViewController::queryCard(this, [self](bool bound, const QString &cardNo) {
        self->m_isBindCard = bound;
        self->setCardStr(cardNo);
        self->m_tableView->reloadData();
    });
    // Shows the local values without waiting for the card. Until the answer arrives, the card row
    // keeps its previous text.
    m_tableView->reloadData();
}

void LQMeDataViewController::setCardStr(const QString &card)
{
    m_cardStr = card.isEmpty() ? kNoCardText : card;
}

platform::TableViewCell *LQMeDataViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                       const platform::IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = new platform::TableViewCell(platform::TableViewCell::Style::Value1, kCellIdentifier);
    static const char *const titles[] = {"账号", "学校", "个性签名", "卡号"};
    // Both arrays are indexed by row, so their order has to match, and a new row also needs the
    // clamp below and numberOfRowsInSection changed.
    const QString values[] = {m_userName, m_schoolName, m_writeStr, m_cardStr};
    const int row = std::clamp(indexPath.row, 0, 3);
    cell->textLabel()->setText(QString::fromUtf8(titles[row]));
    cell->textLabel()->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
    // The signature is text a user wrote. A QLabel left to detect the format itself could render
    // it as rich text if it looked like markup.
    cell->detailTextLabel()->setTextFormat(Qt::PlainText);
    cell->detailTextLabel()->setText(values[row]);
    // Set for every row, not just for the signature, because a reused cell may have shown another
    // row before.
    cell->detailTextLabel()->setWordWrap(row == 2);
    cell->detailTextLabel()->setStyleSheet(QStringLiteral("color: #666666; font-size: 15px;"));
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    return cell;
}

void LQMeDataViewController::didSelectRowAtIndexPath(platform::TableView *tableView, const platform::IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}
