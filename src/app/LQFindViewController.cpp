/*
 * Fills the discover tab with a table that has one section per entry and one row in each section,
 * so an entry's section number is also its position in the data. Building the screen makes the
 * table first and then loads the fixed entries and reloads it. The table then calls back for cells
 * and for the grey footers that separate the sections. A tap turns the section number into a class
 * name, which the screen registry makes into a screen to push. The cell places its parts from the
 * key window's width, not from its own.
 */
#include "app/LQFindViewController.h"

#include "ui/ScreenRegistry.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhoneWindow.h"

#include <QLabel>

namespace {

const QColor kBackground(238, 238, 238);
const QString kReuseIdentifier = QStringLiteral("LQFindItemCell");

// Without a key window the width is that of the default phone size, so cells can still be laid
// out.
int screenWidth()
{
    auto *key = platform::PhoneWindow::keyWindow();
    return key ? key->width() : platform::PhoneWindow::kDefaultSize.width();
}

} // namespace

LQFindItemCell::LQFindItemCell(const QString &reuseIdentifier)
    : TableViewCell(Style::Default, reuseIdentifier)
{
    configFindItemCellUI();
}

void LQFindItemCell::configFindItemCellUI()
{
    const int W = screenWidth();
    m_itemImageView = new QLabel(this);
    m_itemImageView->setGeometry(12, 12, 20, 20);
    m_itemImageView->setScaledContents(true);
    m_itemTitleLabel = new QLabel(this);
    // The title takes what the icon and margins leave: on a window 375 wide, 375 - 44 - 12 = 319.
    m_itemTitleLabel->setGeometry(44, 12, W - 44 - 12, 20);
    QFont font = m_itemTitleLabel->font();
    font.setPixelSize(16);
    m_itemTitleLabel->setFont(font);
}

void LQFindItemCell::setBadgeValue(qint64 n)
{
    const int W = screenWidth();
    if (n <= 0) {
        if (m_badgeLabel) {
            m_badgeLabel->hide();
            m_badgeLabel->setParent(nullptr);
            m_badgeLabel->deleteLater();
            // deleteLater frees the label once control is back in the event loop. Clearing the
            // pointer now makes badgeLabel() null at once and lets a later positive count build a
            // new label.
            m_badgeLabel = nullptr;
        }
        return;
    }
    if (!m_badgeLabel) {
        m_badgeLabel = new QLabel(this);
        m_badgeLabel->setGeometry(W - 18 - 18, 13, 18, 18);
        QFont font = m_badgeLabel->font();
        font.setPixelSize(13);
        m_badgeLabel->setFont(font);
        m_badgeLabel->setAlignment(Qt::AlignCenter);
        m_badgeLabel->setStyleSheet(QStringLiteral("background: red; color: white; border-radius: 9px;"));
    }
    m_badgeLabel->setText(QString::number(n));
    // Both shapes end 18 from the right edge and grow to the left. With a width of 375, a 5 gets x
    // = 339 and ends at 357; a two-digit text 14 wide gets a 24 wide pill at x = 333, which also
    // ends at 357.
    if (n < 10) {
        m_badgeLabel->setGeometry(W - 36, 13, 18, 18);
    } else {
        const int w = m_badgeLabel->fontMetrics().horizontalAdvance(m_badgeLabel->text());
        const auto previous = m_badgeLabel->geometry();
        m_badgeLabel->setGeometry(W - 18 - (w + 10), previous.y(), w + 10, previous.height());
    }
    // A child made after its parent is on view stays hidden until it is shown.
    m_badgeLabel->show();
    m_badgeLabel->raise();
}

LQFindViewController::LQFindViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQFindViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("发现"));
    // The table has to exist before loadData, which ends by reloading it.
    configFindViewControllerUI();
    loadData();
}

void LQFindViewController::configFindViewControllerUI()
{
    m_tableView = new platform::TableView(platform::TableView::Style::Plain, this);
    m_tableView->setBackgroundColor(kBackground);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setGeometry(contentRect());
    m_tableView->show();
}

void LQFindViewController::viewLayoutGuidesChanged()
{
    // The table is null until viewDidLoad has run, so earlier resizes and guide changes do nothing
    // here.
    if (m_tableView)
        m_tableView->setGeometry(contentRect());
}

void LQFindViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    viewLayoutGuidesChanged();
}

void LQFindViewController::loadData()
{
    // The entries are appended, so a second run would list each of them twice.
    if (m_loaded)
        return;
    m_loaded = true;
    // The live broadcasts have no other way in: they follow the three entries.
    const QStringList images{QStringLiteral("pengyouquan_icon"), QStringLiteral("photo_logo"),
                             QStringLiteral("sousuo-icon"), QStringLiteral("zhibo_icon")};
    const QStringList titles{QStringLiteral("班级圈"), QStringLiteral("班级相册"), QStringLiteral("附近"),
                             QStringLiteral("直播")};
    // Icon and title are paired by position, so both lists need the same order and length. The
    // class name stays empty; didSelectRowAtIndexPath has its own table for that.
    for (int i = 0; i < titles.size(); ++i)
        m_dataSource.append({images.at(i), titles.at(i), {}});
    m_tableView->reloadData();
}

platform::TableViewCell *LQFindViewController::cellForRowAtIndexPath(platform::TableView *tableView,
                                                                     const platform::IndexPath &indexPath)
{
    auto *cell = qobject_cast<LQFindItemCell *>(tableView->dequeueReusableCell(kReuseIdentifier));
    if (!cell)
        cell = new LQFindItemCell(kReuseIdentifier);
    const auto &entry = m_dataSource.at(indexPath.section);
    // A dequeued cell may still show another entry, so icon and title are set on every call.
    cell->itemImageView()->setPixmap(QPixmap::fromImage(platform::imageNamed(entry.imageName)));
    cell->itemTitleLabel()->setText(entry.itemName);
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::None);
    return cell;
}

QWidget *LQFindViewController::viewForFooterInSection(platform::TableView *, int)
{
    auto *footer = new QWidget;
    footer->setAutoFillBackground(true);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::Window, kBackground);
    footer->setPalette(palette);
    return footer;
}

void LQFindViewController::didSelectRowAtIndexPath(platform::TableView *, const platform::IndexPath &indexPath)
{
    // The order must match the entries in loadData, because the section number indexes both.
    // Section 1, for example, is the albums entry and opens kClassPhotoClass. A new entry needs a
    // row in each place.
    static const struct { const QString *className; const char *title; } targets[] = {
        {&kFriendClass, "班级圈"},
        {&kClassPhotoClass, "班级相册"},
        {&kLocationClass, "附近"},
        {&kLiveRadioClass, "直播"},
    };
    if (indexPath.section < 0 || indexPath.section >= int(std::size(targets)))
        return;
    const auto &target = targets[indexPath.section];
    auto *screen = ScreenRegistry::make(*target.className, {}, QString::fromUtf8(target.title));
    screen->setHidesBottomBarWhenPushed(true);
    if (auto *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}
