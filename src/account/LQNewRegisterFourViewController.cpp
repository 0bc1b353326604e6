/*
 * Collects a back-office account and password for the school, adds them to the answers handed over
 * by the earlier step and sends the whole registration in one request. The setters must have been
 * called before doneClick runs, because registerForm reads those members at that moment. doneClick
 * validates first; a successful reply leads to showResultDialog, which lays a cover over the
 * window and repeats the account. Confirming there removes the cover and, after a delay, makes the
 * login screen the root.
 */
#include "account/LQNewRegisterFourViewController.h"

#include "account/AccountLook.h"
#include "account/LQNewRegisterThreeViewController.h"
#include "account/LoginShell.h"
#include "account/PasswordRule.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"
#include "ui/ScreenRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QColor kRed{225, 80, 84};
const QColor kDarkGrey{80, 80, 80};
const QColor kLightGrey{150, 150, 150};
// showResultDialog places its rows by hand inside this height: the confirm button comes last,
// starts at 160 and is 41 high, so it ends at 201. A row added or moved there needs this value
// adjusted with it.
constexpr int kCardHeight = 202;

QLabel *centred(const QString &text, int fontSize, const QColor &color, QWidget *parent, int top, int width)
{
    auto *label = AccountLook::plainLabel(text, fontSize, color, parent);
    label->setAlignment(Qt::AlignCenter);
    // The 6 extra pixels give the glyphs room: font size 14 makes a label 20 high, so the dialog
    // rows at 61 and 82 do not overlap.
    label->setGeometry(0, top, width, fontSize + 6);
    return label;
}

QLabel *richLine(const QString &html, int top, int width, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(0, top, width, 16);
    return label;
}

QString span(const QString &text, const QColor &color)
{
    // Escaping keeps a character such as < in the text from being read as markup. Both values go
    // through one arg call, so a %1 inside the text is not replaced in turn.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), text.toHtmlEscaped());
}

QWidget *line(QWidget *parent, int top, int width)
{
    auto *line = new QWidget(parent);
    AccountLook::setBackground(line, AccountLook::kLineGrey);
    line->setGeometry(0, top, width, 1);
    return line;
}

} // namespace

LQNewRegisterFourViewController::LQNewRegisterFourViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQNewRegisterFourViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    setTitleMessage(QStringLiteral("运营后台"));
    setShowLeft(true);
    AccountLook::setBackground(this, QColor(234, 234, 234));
    AccountLook::endEditingOnBackgroundTouch(this);
    // The button's callback goes through a guarded pointer, so a click that arrives after the
    // screen is destroyed does nothing.
    QPointer<LQNewRegisterFourViewController> self(this);
    auto *done = new platform::BarButtonItem(QStringLiteral("完成"), [self] {
        if (self)
            self->doneClick();
    });
    done->setTitleColor(Qt::white);
    navigationItem()->setRightBarButtonItem(done);

    m_userTextField = AccountLook::textField(QStringLiteral("请设置运营后台账号"), this);
    m_bpsdTextField = AccountLook::passwordField(QStringLiteral("请设置运营后台密码(6-18位)"), this);
    m_userTextField->setTextMargins(10, 0, 10, 0);

    m_infoLabel = new QLabel(this);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setTextFormat(Qt::RichText);
    // Cuts kInfoText by position: characters 0 to 7 plain, 8 to 22 in red, and the rest from 23 on
    // plain. Each piece is escaped because the label is in rich text mode.
    m_infoLabel->setText(kInfoText.left(8).toHtmlEscaped() + span(kInfoText.mid(8, 15), kRed)
                         + kInfoText.mid(23).toHtmlEscaped());
    layoutViews();
}

void LQNewRegisterFourViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQNewRegisterFourViewController::layoutViews()
{
    // A resize can arrive before viewDidLoad has built anything. The label is created after both
    // text fields, so once it exists they do too.
    if (!m_infoLabel)
        return;
    AccountLook::stackRows({m_userTextField, m_bpsdTextField}, topLayoutGuide() + 20, 15, 44, 10, width());
    QFont font = m_infoLabel->font();
    const int screenHeight = window() ? window()->height() : height();
    font.setPixelSize(screenHeight <= 568 ? 11 : 13);
    m_infoLabel->setFont(font);
    // The 54 is one row of 44 plus the 10 passed to stackRows above, so the label starts 20 + 108
    // + 6 = 134 below the layout guide. The font has to be set before this, since heightForWidth
    // measures the wrapped text with the current font.
    m_infoLabel->setGeometry(15, topLayoutGuide() + 20 + 2 * 54 + 6, width() - 30,
                             m_infoLabel->heightForWidth(width() - 30));
}

QVariantMap LQNewRegisterFourViewController::registerForm() const
{
    // m_psd goes in as it was handed over, already hashed by step three, while the back-office
    // password is hashed here from the field's text. Hashing m_psd again would send a different
    // value.
    QVariantMap form{
        {QStringLiteral("userName"), m_phone},
        {QStringLiteral("password"), m_psd},
        {QStringLiteral("roleType"), m_roleType},
        {QStringLiteral("cameraAccount"), m_userTextField->text()},
        {QStringLiteral("cameraLoginPassword"), PasswordRule::hash(m_bpsdTextField->text())},
        {QStringLiteral("nick"), m_name},
        {QStringLiteral("schoolName"), m_school},
    };
    if (!m_address.isNull())
        form.insert(QStringLiteral("addressName"), m_address);
    return form;
}

void LQNewRegisterFourViewController::doneClick()
{
    AccountLook::endEditing(this);
    const auto account = m_userTextField->text();
    const auto password = m_bpsdTextField->text();
    if (account.isEmpty()) {
        showMessageWithHUD(kNoAccount);
        return;
    }
    // Too long counts as a wrong character here, as the field does not cap its length.
    if (const auto problem = PasswordRule::check(password); problem != PasswordRule::Problem::None) {
        showMessageWithHUD(problem == PasswordRule::Problem::TooShort
                               ? kShortPassword
                               : LQNewRegisterThreeViewController::kSpecialCharacters);
        return;
    }
    // Status -36 is the one failure with its own text; the others get the general message. The
    // success handler keeps its own copies of the account and the typed password, because the form
    // holds only a hash and the fields may have been edited by the time the reply arrives.
    ScreenRequest::sendForm(
        this, LQNewRegisterThreeViewController::kRegisterAction, registerForm(),
        [](qint64 status) { return status == -36 ? kAccountTaken : LQNewRegisterThreeViewController::kFailed; },
        [this, account, password](const QJsonDocument &) {
            showMessageWithHUD(LQNewRegisterThreeViewController::kRegistered);
            showResultDialog(account, password);
        });
}

void LQNewRegisterFourViewController::showResultDialog(const QString &account, const QString &password)
{
    // The cover becomes a child of the shell's window rather than of this screen, so it also
    // covers what surrounds the screen. The screen's own window is the fallback.
    QWidget *host = LoginShell::window();
    if (!host)
        host = window();
    auto *cover = new QWidget(host);
    cover->setObjectName(QStringLiteral("registerResultCover"));
    AccountLook::setBackground(cover, QColor(83, 76, 72, 128));
    cover->setGeometry(host->rect());

    const int cardWidth = host->width() - 40;
    auto *card = new QWidget(cover);
    card->setObjectName(QStringLiteral("registerResultCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The object name selector confines the white background and round corners to the card; a rule
    // without it would also apply to the labels and buttons inside.
    card->setStyleSheet(QStringLiteral("#registerResultCard { background: white; border-radius: 6px; }"));
    card->setGeometry(20, (host->height() - kCardHeight) / 2, cardWidth, kCardHeight);

    auto *icon = new QLabel(card);
    icon->setPixmap(QPixmap::fromImage(platform::imageNamed(QStringLiteral("register_note!_icon"))));
    icon->setScaledContents(true);
    icon->setGeometry(10, 10, 21, 21);
    auto *heading = AccountLook::plainLabel(QStringLiteral("你的运营后台管理账户"), 13, kDarkGrey, card);
    heading->setGeometry(38, 10, cardWidth - 48, 21);
    line(card, 41, cardWidth);
    centred(QStringLiteral("账号:%1").arg(account), 14, kDarkGrey, card, 61, cardWidth);

    // The password stays hidden until the director asks to see it.
    const QString masked = QStringLiteral("密码:%1").arg(QString(password.size(), QChar(0x2022)));
    auto *passwordLabel = centred(masked, 14, kDarkGrey, card, 82, cardWidth);
    passwordLabel->setObjectName(QStringLiteral("registerResultPassword"));
    auto *reveal = new QPushButton(QStringLiteral("显示"), card);
    reveal->setObjectName(QStringLiteral("registerResultReveal"));
    reveal->setFlat(true);
    reveal->setCheckable(true);
    reveal->setStyleSheet(QStringLiteral("QPushButton { color: rgb(83,131,53); border: none; font-size: 12px; }"));
    reveal->setGeometry(cardWidth - 52, 80, 44, 22);
    // The label is the context object, so the connection ends with it. The strings are captured by
    // value because this function has long returned when the button is toggled.
    QObject::connect(reveal, &QPushButton::toggled, passwordLabel, [passwordLabel, reveal, password, masked](bool shown) {
        passwordLabel->setText(shown ? QStringLiteral("密码:%1").arg(password) : masked);
        reveal->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });

    // The grey style applies to the text outside the span; the colour set inside the span wins for
    // its own part.
    richLine(QStringLiteral("通过") + span(kBackOfficeSite, kRed) + QStringLiteral("登录管理后台"), 123, cardWidth, card)
        ->setStyleSheet(QStringLiteral("color: rgb(150,150,150);"));
    richLine(QStringLiteral("请牢记账号,如果忘记请拨打联系电话") + span(kHotline, AccountLook::kGreen), 141, cardWidth, card)
        ->setStyleSheet(QStringLiteral("color: rgb(150,150,150);"));
    line(card, 159, cardWidth);
    auto *ok = new QPushButton(QStringLiteral("确定"), card);
    ok->setObjectName(QStringLiteral("registerResultOk"));
    ok->setFlat(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { color: rgb(80,80,80); border: none; font-size: 14px; }"));
    ok->setGeometry(0, 160, cardWidth, 41);
    // The host is fetched first because the delayed call needs an owner that outlives the cover.
    // The cover goes through deleteLater because the clicked button sits inside it and is still
    // emitting its signal.
    QObject::connect(ok, &QPushButton::clicked, cover, [cover] {
        auto *host = cover->parentWidget();
        cover->hide();
        cover->deleteLater();
        platform::after(LQNewRegisterThreeViewController::kRootDelayMs, host, [] { LoginShell::makeLoginScreenRoot(); });
    });
    // Over the whole window, but never longer than the registration lives.
    connect(this, &QObject::destroyed, cover, &QObject::deleteLater);
    m_coverView = cover;
    m_noteView = card;
    // A child added to a window that is already visible stays hidden until it is shown. Doing so
    // last brings up the finished card in one go.
    cover->show();
    cover->raise();
}
