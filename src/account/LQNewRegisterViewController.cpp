/*
 * Lets the user pick one of two account roles and carries the choice to the phone-code screen.
 * Both picture taps run through showRole, which swaps pictures and label colours and stores the
 * role; nextBtnClick reads that stored role and refuses to go on while it is empty. Views are
 * created once in viewDidLoad, while layoutViews places them again at every resize.
 */
#include "account/LQNewRegisterViewController.h"

#include "account/AccountLook.h"
#include "account/LQNewRegistertwoViewController.h"
#include "account/LoginShell.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextColor.h"

#include <QLabel>
#include <QPushButton>

namespace {

const QColor kDarkGrey{80, 80, 80};

// Sets no icon size, because that depends on the screen height and is chosen in layoutViews.
QPushButton *rolePicture(const QString &image, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(image))));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

} // namespace

LQNewRegisterViewController::LQNewRegisterViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQNewRegisterViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("注册"));
    AccountLook::setBackground(this, QColor(234, 234, 234));
    setShowLeft(true);

    m_laderImgView = rolePicture(QStringLiteral("register_leaderN"), this);
    m_teacherImgView = rolePicture(QStringLiteral("register_teacherN"), this);
    m_leaderLabel = AccountLook::plainLabel(QStringLiteral("我是园长"), 15, kDarkGrey, this);
    m_teacherLabel = AccountLook::plainLabel(QStringLiteral("我是教师"), 15, kDarkGrey, this);
    // The role labels are laid out 20 px wider than the picture on both sides, so they must be
    // centred to stand under it.
    m_leaderLabel->setAlignment(Qt::AlignCenter);
    m_teacherLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel = AccountLook::plainLabel(
        QStringLiteral("园长注册后可创建幼儿园并管理全园教师；教师注册后由园长审核加入幼儿园。请选择你的账号角色。"), 14,
        QColor(120, 120, 120), this);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_nextBtn = AccountLook::solidButton(QStringLiteral("下一步"), QColor(180, 180, 180), 15, 16, this);

    connect(m_laderImgView, &QPushButton::clicked, this, &LQNewRegisterViewController::leaderTap);
    connect(m_teacherImgView, &QPushButton::clicked, this, &LQNewRegisterViewController::teacherTap);
    connect(m_nextBtn, &QPushButton::clicked, this, &LQNewRegisterViewController::nextBtnClick);
    // Resizes that came before the widgets existed were ignored by layoutViews, so the first
    // placement has to be asked for here.
    layoutViews();
}

void LQNewRegisterViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQNewRegisterViewController::layoutViews()
{
    // A resize can arrive before viewDidLoad. The next button is created last, so once it exists
    // all other views used below exist too.
    if (!m_nextBtn)
        return;
    const int screenHeight = window() ? window()->height() : height();
    int picture = 90;
    int nextTop = 80;
    int spacer = 60;
    int infoFont = 14;
    // The smaller limit must be tested first, since a height of 480 also satisfies the 568 test.
    if (screenHeight <= 480) {
        picture = 60, nextTop = 44, spacer = 64, infoFont = 12;
    } else if (screenHeight <= 568) {
        picture = 70, nextTop = 64, spacer = 70, infoFont = 12;
    }
    const int top = topLayoutGuide() + 50;
    // The gap takes what the margins and pictures leave. At width 320 with 70 px pictures and 70
    // px margins it is 40, so the teacher picture starts at 180 and ends at 250, again 70 from the
    // edge. On narrower widths it stops at 0 and the pictures touch instead of overlapping.
    const int gap = std::max(0, width() - 2 * spacer - 2 * picture);
    for (auto *button : {m_laderImgView, m_teacherImgView}) {
        button->setIconSize(QSize(picture, picture));
        // The radius is half the picture size, which gives a round button, so the style has to be
        // rebuilt whenever the size changes.
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: %1px; }")
                                  .arg(picture / 2));
    }
    m_laderImgView->setGeometry(spacer, top, picture, picture);
    m_teacherImgView->setGeometry(spacer + picture + gap, top, picture, picture);
    m_leaderLabel->setGeometry(spacer - 20, top + picture + 8, picture + 40, 20);
    m_teacherLabel->setGeometry(spacer + picture + gap - 20, top + picture + 8, picture + 40, 20);
    // The font goes in before heightForWidth is asked, because the wrapped height depends on it,
    // and the next button is placed below that height.
    QFont font = m_infoLabel->font();
    font.setPixelSize(infoFont);
    m_infoLabel->setFont(font);
    const int infoTop = top + picture + 44;
    m_infoLabel->setGeometry(30, infoTop, width() - 60, m_infoLabel->heightForWidth(width() - 60));
    m_nextBtn->setGeometry(30, infoTop + m_infoLabel->height() + nextTop, width() - 60, 40);
}

void LQNewRegisterViewController::showRole(bool director)
{
    // Exactly one side is highlighted: the chosen role gets its H picture and own colour, the
    // other goes back to the N picture and grey. Both sides are set on each call, so switching
    // roles needs no separate reset.
    m_laderImgView->setIcon(QIcon(QPixmap::fromImage(
        platform::imageNamed(director ? QStringLiteral("register_leaderH") : QStringLiteral("register_leaderN")))));
    m_teacherImgView->setIcon(QIcon(QPixmap::fromImage(
        platform::imageNamed(director ? QStringLiteral("register_teacherN") : QStringLiteral("register_teacherH")))));
    platform::setTextColor(m_leaderLabel, director ? QColor(59, 141, 209) : kDarkGrey);
    platform::setTextColor(m_teacherLabel, director ? kDarkGrey : QColor(227, 148, 52));
    AccountLook::setSolidBackground(m_nextBtn, AccountLook::kGreen, 15);
    m_roleType = director ? kDirectorRole : kTeacherRole;
}

void LQNewRegisterViewController::leaderTap()
{
    showRole(true);
}

void LQNewRegisterViewController::teacherTap()
{
    showRole(false);
}

void LQNewRegisterViewController::nextBtnClick()
{
    // Nothing here disables the grey next button before a choice, so the missing role is caught at
    // the click.
    if (m_roleType.isEmpty()) {
        showMessageWithHUD(kChooseRole);
        return;
    }
    auto *next = new LQNewRegistertwoViewController;
    // The next screen picks its title and confirm button from the role while loading, so the role
    // is set before the push.
    next->setRoleType(m_roleType);
    navigationController()->pushViewController(next, true);
}

void LQNewRegisterViewController::goBack()
{
    LoginShell::makeLoginScreenRoot();
}
