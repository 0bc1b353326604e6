/*
 * Shows the offered photos as a grid of checkable buttons and passes their ticks to the selection
 * object it was given. A button and its photo share one index, which links the grid, the toggle
 * handler and the photo list. Opening the selection comes before the buttons are built, since it
 * says which start ticked. Leaving settles the selection first, then pops the screen and runs the
 * caller's callback.
 */
#include "notices/NoticePhotoBrowser.h"

#include "notices/NoticePhotoSelection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "service/OrbitCampusService.h"

#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr int kColumns = 4;
constexpr int kGap = 4;

} // namespace

// The selection is borrowed, not owned: it must stay alive as long as the browser, which calls it
// on ticks and on leaving.
NoticePhotoBrowser::NoticePhotoBrowser(const QStringList &photos, NoticePhotoSelection *selection, QWidget *parent)
    : CommonViewController(parent)
    , m_photos(photos)
    , m_selection(selection)
{
    setHidesBottomBarWhenPushed(true);
}

void NoticePhotoBrowser::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(kTitle);
    QPointer<NoticePhotoBrowser> self(this);
    navigationItem()->setLeftBarButtonItem(new platform::BarButtonItem(QStringLiteral("返回"), [self] {
        if (self)
            self->cancel();
    }));
    m_done = new platform::BarButtonItem(QStringLiteral("完成"), [self] {
        if (self)
            self->done();
    });
    navigationItem()->setRightBarButtonItem(m_done);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("photoGrid"));
    scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget;
    scroll->setWidget(m_grid);
    QVariantList offered;
    for (const auto &photo : m_photos)
        offered.append(photo);
    // Besides answering one flag per photo in the order offered, this resets the working selection
    // to the confirmed photos.
    const auto ticked = m_selection->open(offered);
    for (int i = 0; i < m_photos.size(); ++i) {
        auto *button = new QToolButton(m_grid);
        button->setCheckable(true);
        // The first tick is set before the signal is connected below; the other way round, showing
        // a confirmed photo would already run toggle.
        button->setChecked(ticked.value(i));
        button->setIcon(QIcon(QPixmap::fromImage(OrbitCampusService::thumbnailForAsset(m_photos.at(i), 200))));
        button->setStyleSheet(QStringLiteral("QToolButton { border: 0; } QToolButton:checked { border: 3px solid #4c8027; }"));
        connect(button, &QToolButton::toggled, this, [self, i](bool on) {
            if (self)
                self->toggle(i, on);
        });
        m_buttons.append(button);
    }
    if (m_photos.isEmpty())
        platform::AlertView::showMessage({}, kNoAccess);
    // A resize that came before the grid existed placed nothing, so the layout is run once by
    // hand.
    resizeEvent(nullptr);
}

void NoticePhotoBrowser::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    // Resizes can arrive before viewDidLoad has made the scroll area; the name must match the one
    // set there.
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("photoGrid"));
    if (!scroll)
        return;
    scroll->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide());
    // Four columns have five gaps around them. At width 375 a side is (375 - 20) / 4 = 88, rounded
    // down, and photo 5 sits in column 1 of row 1 at x = y = 4 + 92 = 96.
    const int side = (width() - kGap * (kColumns + 1)) / kColumns;
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons.at(i)->setGeometry(kGap + (side + kGap) * (i % kColumns), kGap + (side + kGap) * (i / kColumns), side,
                                     side);
        m_buttons.at(i)->setIconSize(QSize(side - 6, side - 6));
    }
    // Rounds up so that a part-filled row counts: 5 photos give (5 + 3) / 4 = 2 rows, and with
    // sides of 88 a grid height of 4 + 2 * 92 = 188.
    const int rows = (int(m_buttons.size()) + kColumns - 1) / kColumns;
    m_grid->resize(width(), kGap + rows * (side + kGap));
}

void NoticePhotoBrowser::toggle(int index, bool selected)
{
    if (index < 0 || index >= m_photos.size())
        return;
    const bool canConfirm = m_selection->toggle(m_photos.at(index), selected);
    // A fourth tick is not undone: the photo stays selected, the hint appears and the done button
    // is disabled until unticking brings the count back to three.
    if (selected && !canConfirm) {
        auto *hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
        hud->setMode(platform::ProgressHUD::Mode::Text);
        hud->setLabelText(kTooMany);
        hud->hide(true, 1500);
    }
    m_done->setEnabled(canConfirm);
}

void NoticePhotoBrowser::done()
{
    // This method is public and can be called without the button, so the limit is checked here
    // again, and the screen stays open when it is exceeded.
    if (!m_selection->confirm()) {
        showMessageWithHUD(kTooMany);
        return;
    }
    // Popping may destroy this screen together with its members, so the callback is copied first
    // and only the copy is used afterwards.
    auto callback = onDone;
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
    if (callback)
        callback();
}

void NoticePhotoBrowser::cancel()
{
    // Ticks made since opening are dropped before the callback runs, so it finds the working
    // selection equal to the confirmed one.
    m_selection->cancel();
    auto callback = onCancel;
    if (auto *navigation = navigationController())
        navigation->popViewController(true);
    if (callback)
        callback();
}
