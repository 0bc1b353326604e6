/*
 * Takes a phone number and password, posts them and turns the reply into a signed-in app.
 * loginBtnClick checks the input and keeps what it sent; handleReply then reports a failure,
 * finishes the sign-in, or on -410 stores the reply and presents the code check, whose delegate
 * calls resume or abandon it. completeLogin does the finishing in a fixed order: user id,
 * database, credentials, notifications, main screen, then two further service logins. The profile
 * and class requests it starts answer later and fill the stored defaults on their own.
 */
#include "account/LQNewLoginViewController.h"

#include "account/AccountLook.h"
#include "account/LQForgetViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/LoginShell.h"
#include "account/PasswordRule.h"
#include "ui/AppNames.h"
#include "ui/ShellSignIn.h"
#include "camera/LQVyrSDKWrapper.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/AddressModel.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/Preference.h"
#include "service/SignInSession.h"
#include "service/UserModel.h"
#include "store/HSDatabase.h"
#include "ui/LQNavigationController.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

constexpr int kFieldHeight = 45;

// Where the typed password went, said once: the user chose to trust the
// keychain with it.
void tellWhereThePasswordIsKept(platform::Keychain::Kept kept)
{
    static bool told = false;
    // A password kept nowhere is reported every time, while one kept in a file is mentioned once
    // per run of the app. Other outcomes stay silent.
    const bool failed = kept == platform::Keychain::Kept::Nowhere;
    if (kept != platform::Keychain::Kept::InFileForNow && !failed)
        return;
    // The failure test comes first so that reporting a failure does not use up the one-time notice
    // about the file.
    if (!failed && std::exchange(told, true))
        return;
    const auto &text = failed ? LQNewLoginViewController::kPasswordNotKept : LQNewLoginViewController::kPasswordKeptInFile;
    if (auto *window = platform::PhoneWindow::keyWindow())
        platform::ProgressHUD::toast(window, text);
}

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// A reply value as "%@" writes it: numbers in decimal, texts unchanged.
QString formatted(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because QString::number writes a double with six
        // significant digits: 1234567 would become "1.23457e+06", which is useless as an id. A
        // value such as 1.5 takes the line below.
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number);
    }
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null, missing, array and object values all become a null string.
    return {};
}

// Compares with '0' to '9' because QChar::isDigit would also accept digits of other scripts. Empty
// text passes, so the caller has to rule it out first.
bool isAsciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Frames by the screen's height; zero keeps the resource's value.
struct LoginLayout
{
    QString logo = QStringLiteral("login_newLogo");
    int logoWidth = 110;
    int logoHeight = 132;
    int logoTop = 90;
    int inputTop = 50;
    int loginTop = 40;
    int inputSide = 30;
    int registerBottom = 24;
    int fieldFont = 17;
    int loginFont = 18;
    int linkFont = 15;
};

// Picks sizes in steps: up to 480 a smaller logo and tighter margins, up to 568 the full logo with
// less space around it, above that the defaults. A height of 667 keeps the defaults and changes
// just the logo image.
LoginLayout layoutFor(int screenHeight)
{
    LoginLayout layout;
    if (screenHeight <= 480.1) {
        layout.logoWidth = 100;
        layout.logoHeight = 120;
        layout.logoTop = 45;
        layout.inputTop = 35;
        layout.loginTop = 60;
        layout.inputSide = 20;
        layout.registerBottom = 10;
    } else if (screenHeight <= 568.1) {
        layout.logoTop = 65;
        layout.inputTop = 45;
        layout.loginTop = 70;
        layout.inputSide = 20;
    } else {
        if (screenHeight <= 736.1)
            layout.logo = QStringLiteral("login_newLogo6");
        // Leaves before the smaller fonts below, which belong to the two short screen classes.
        return layout;
    }
    layout.fieldFont = 16;
    layout.loginFont = 16;
    layout.linkFont = 14;
    return layout;
}

void setPixelSize(QWidget *widget, int size)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    widget->setFont(font);
}

QPushButton *linkButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    // A click on a link leaves the keyboard focus where it is.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { color: rgb(83,131,53); border: none; background: transparent; }"));
    return button;
}

} // namespace

LQNewLoginViewController::LQNewLoginViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

LQNewLoginViewController::~LQNewLoginViewController() = default;

void LQNewLoginViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_logoImgView = new QLabel(this);
    m_logoImgView->setScaledContents(true);

    m_inputContentView = new QWidget(this);
    // The style sheet selects by this name, which keeps the border and rounding off the child
    // widgets.
    m_inputContentView->setObjectName(QStringLiteral("inputContentView"));
    m_inputContentView->setAttribute(Qt::WA_StyledBackground);
    m_inputContentView->setStyleSheet(QStringLiteral(
        "#inputContentView { background: white; border: 1px solid rgb(234,234,234); border-radius: 6px; }"));
    auto *line = new QWidget(m_inputContentView);
    // layoutViews looks the line up by this name and uses the result unchecked, so both places
    // must change together.
    line->setObjectName(QStringLiteral("separator"));
    AccountLook::setBackground(line, AccountLook::kLineGrey);

    m_phoneTextField = AccountLook::textField(QStringLiteral("请输入手机号码"), m_inputContentView);
    // This merely suggests a keypad to an input method; other characters can still be entered, so
    // loginBtnClick checks the digits itself.
    m_phoneTextField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_pasTextField = AccountLook::textField(QStringLiteral("请输入密码"), m_inputContentView);
    AccountLook::makeSecure(m_pasTextField);

    m_loginBtn = AccountLook::solidButton(QStringLiteral("登 录"), AccountLook::kGreen, 20, 18, this);
    m_forgetBtn = linkButton(QStringLiteral("忘记密码?"), this);
    m_registerBtn = linkButton(QStringLiteral("注册新账号"), this);

    connect(m_loginBtn, &QPushButton::clicked, this, &LQNewLoginViewController::loginBtnClick);
    connect(m_forgetBtn, &QPushButton::clicked, this, &LQNewLoginViewController::forgetBtnClick);
    connect(m_registerBtn, &QPushButton::clicked, this, &LQNewLoginViewController::registerBtnClick);
    connect(m_phoneTextField, &QLineEdit::returnPressed, m_pasTextField, [this] { m_pasTextField->setFocus(); });
    connect(m_pasTextField, &QLineEdit::returnPressed, this, [this] {
        loginBtnClick();
        AccountLook::endEditing(this);
    });
    AccountLook::endEditingOnBackgroundTouch(this);
    // As on a phone, a field takes the keyboard when it is tapped, not when the
    // window comes up (which would show the remembered number selected).
    m_phoneTextField->setFocusPolicy(Qt::ClickFocus);
    m_pasTextField->setFocusPolicy(Qt::ClickFocus);

    const auto phone = defaults().string(Preference::kLoginUserNameKey);
    m_phoneTextField->setText(phone);
    // A number without a stored password leaves the field empty.
    if (!phone.isEmpty())
        m_pasTextField->setText(platform::Keychain::password(Preference::kLoginServiceName, phone).value_or(QString()));
    // Shown while the keychain was still reading: the password comes once it
    // has, unless the user typed meanwhile.
    if (!phone.isEmpty() && !platform::Keychain::knowsEveryItem()) {
        platform::Keychain::whenSettled(this, [this, phone] {
            // The number is compared too, so that a password stored for the old number does not
            // land beside a newly typed one.
            if (m_phoneTextField->text() == phone && m_pasTextField->text().isEmpty())
                m_pasTextField->setText(platform::Keychain::password(Preference::kLoginServiceName, phone).value_or(QString()));
        });
    }
    layoutViews();
}

void LQNewLoginViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    // Repeated because the sizes depend on the height of the window, which may differ from the one
    // measured in viewDidLoad.
    layoutViews();
}

void LQNewLoginViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQNewLoginViewController::layoutViews()
{
    // Resizes can come before viewDidLoad has created the widgets.
    if (!m_inputContentView)
        return;
    const int screenHeight = window() ? window()->height() : height();
    const auto layout = layoutFor(screenHeight > 0 ? screenHeight : height());
    const int w = width();
    m_logoImgView->setPixmap(QPixmap::fromImage(platform::imageNamed(layout.logo)));
    m_logoImgView->setGeometry((w - layout.logoWidth) / 2, layout.logoTop, layout.logoWidth, layout.logoHeight);

    // On a 375 by 667 screen the input box is 375 - 60 = 315 wide and starts at 90 + 132 + 50 =
    // 272. It is 91 high, two fields of 45 and the line, so the login button starts at 272 + 91 +
    // 40 = 403 and the forgot link at 451.
    const int inputWidth = w - 2 * layout.inputSide;
    const int inputTop = layout.logoTop + layout.logoHeight + layout.inputTop;
    m_inputContentView->setGeometry(layout.inputSide, inputTop, inputWidth, 2 * kFieldHeight + 1);
    m_phoneTextField->setGeometry(12, 0, inputWidth - 24, kFieldHeight);
    m_inputContentView->findChild<QWidget *>(QStringLiteral("separator"))->setGeometry(0, kFieldHeight, inputWidth, 1);
    m_pasTextField->setGeometry(12, kFieldHeight + 1, inputWidth - 24, kFieldHeight);
    setPixelSize(m_phoneTextField, layout.fieldFont);
    setPixelSize(m_pasTextField, layout.fieldFont);

    const int loginTop = inputTop + 2 * kFieldHeight + 1 + layout.loginTop;
    m_loginBtn->setGeometry(layout.inputSide, loginTop, inputWidth, 40);
    setPixelSize(m_loginBtn, layout.loginFont);
    setPixelSize(m_forgetBtn, layout.linkFont);
    setPixelSize(m_registerBtn, layout.linkFont);
    m_forgetBtn->adjustSize();
    m_forgetBtn->move(w - layout.inputSide - m_forgetBtn->width(), loginTop + 48);
    m_registerBtn->adjustSize();
    // Placed from the bottom edge of this view, unlike the other widgets, which are stacked from
    // the top.
    m_registerBtn->move((w - m_registerBtn->width()) / 2, height() - layout.registerBottom - m_registerBtn->height());
}

void LQNewLoginViewController::loginBtnClick()
{
    const auto phone = m_phoneTextField->text();
    const auto password = m_pasTextField->text();
    if (phone.isEmpty() || password.isEmpty()) {
        showMessageWithHUD(kEmptyInput);
        return;
    }
    // Exactly 11 ASCII digits are accepted, so a number with spaces or a "+" prefix is turned down
    // before anything is sent.
    if (!isAsciiDigits(phone) || phone.size() != 11) {
        showMessageWithHUD(kBadPhone);
        return;
    }
    LoginShell::resetChatCache();
    AccountLook::showProgress(view(), kLoggingIn);
    // The fields stay editable state of the screen, so the values that were sent are kept apart. A
    // sign-in that resumes after the code check must store these, whatever the fields hold by
    // then.
    m_sentPhone = phone;
    m_sentPassword = password;
    QPointer<LQNewLoginViewController> self(this);
    ShellSignIn::postLogin(phone, password,
                           [self, phone](qint64 status, const QJsonObject &reply,
                                         const std::optional<platform::Error> &error) {
                               // The reply may come after this screen has gone; it is then
                               // dropped.
                               if (self)
                                   self->handleReply(status, reply, error, phone);
                           });
}

void LQNewLoginViewController::handleReply(qint64 status, const QJsonObject &reply,
                                           const std::optional<platform::Error> &error, const QString &phone)
{
    // A transport error ends here, before the status or reply is looked at.
    if (error) {
        AccountLook::hideProgress(view());
        platform::StatusHUD::showErrorWithStatus(error->domain);
        return;
    }
    Preference::defaultPreference().setImageServerUrl(reply.value(QStringLiteral("imageServerUrl")).toString());
    if (status == -410) {
        // The sign-in pauses: the reply is kept for checkLoginViewController to finish with. The
        // progress view stays up on purpose of both continuations, since completeLogin hides it on
        // success and cancleCheckLogin on leaving.
        m_loginResultInfo = reply;
        auto *check = new LQLoginWithCheckCodeVC;
        check->setUserName(phone);
        check->setDelegate(this);
        presentViewController(new LQNavigationController(check), true);
        return;
    }
    // No hiding of the progress view here, because completeLogin does it.
    if (status == 1) {
        loginSuccessWithInfo(reply);
        return;
    }
    AccountLook::hideProgress(view());
    platform::StatusHUD::showErrorWithStatus(OCServiceStatusCode::descriptionWithCode(status));
}

void LQNewLoginViewController::loginSuccessWithInfo(const QJsonObject &info)
{
    completeLogin(m_sentPhone, m_sentPassword, info, view());
}

void LQNewLoginViewController::completeLogin(const QString &phone, const QString &password, const QJsonObject &info,
                                             QWidget *progressView)
{
    // Replies still out for whoever was signed in before are not filed under this user.
    SignInSession::renew();
    auto &center = platform::NotificationCenter::defaultCenter();
    auto &preference = Preference::defaultPreference();
    // Posted without a list at this point; saveClassInfo posts the same notification again once
    // the classes are known.
    center.post(AppNames::kClassChangeNotification);
    preference.setImageServerUrl(info.value(QStringLiteral("imageServerUrl")).toString());

    const auto userId = formatted(info.value(QStringLiteral("userId")));
    // The counters are reset only when the id differs from the one stored last, so signing in
    // again as the same user keeps them. The comparison must come before the new id is written.
    if (defaults().string(Preference::kUserIdKey) != userId) {
        defaults().setString(Preference::kUserIdKey, userId);
        LoginShell::resetAllInformNum();
    }
    preference.setUserId(userId);
    // Switched before the requests and notifications below, so that database work they set off
    // meets this user's data. The name is built from the numeric id, and toLongLong gives 0 for
    // text that is not a number.
    HSDatabase::useDatabase(HSDatabase::userDatabaseName(userId.toLongLong()));
    defaults().setString(AppNames::kIsDirectorKey, formatted(info.value(AppNames::kIsDirectorKey)));

    saveUserinfo(phone, password);
    saveClassInfo();

    // Posted once the id, the database and the credentials are in place, so listeners that read
    // them find the new user. The profile and class replies may still be on their way.
    center.post(AppNames::kLoginChangeNotification, QVariant(true));
    center.post(kUserLoginNotification, QVariant(true));
    // The progress view is optional, so a caller without one can pass null.
    if (progressView)
        AccountLook::hideProgress(progressView);
    LoginShell::showMainTabBar();
    platform::StatusHUD::showSuccessWithStatus(kLoggedIn);
    LoginShell::setIsLogout(false);
    // The two remaining logins start after the main screen is requested, and the sign-in does not
    // wait for either.
    loginVideoServicer();
    loginEducateServicer(phone, password);
}

// The phone is remembered in any case, which lets the login screen fill it in next time. The
// password is written only when both texts are present, so an empty one does not overwrite a
// stored password.
void LQNewLoginViewController::storeCredentials(const QString &phone, const QString &password)
{
    auto &preference = Preference::defaultPreference();
    defaults().setString(Preference::kLoginUserNameKey, phone);
    preference.setOrbitCampusUserId(phone);
    if (!phone.isEmpty() && !password.isEmpty()) {
        platform::Keychain::setPassword(Preference::kLoginServiceName, phone, password, tellWhereThePasswordIsKept);
        preference.setOrbitCampusPassword(password);
    }
}

// For a password that changed outside a sign-in. The remembered login name stays as it is, and the
// Preference copy changes only when it belongs to the same phone; otherwise one account's name
// would be paired with another's password.
void LQNewLoginViewController::replaceStoredPassword(const QString &phone, const QString &password)
{
    if (phone.isEmpty() || password.isEmpty())
        return;
    platform::Keychain::setPassword(Preference::kLoginServiceName, phone, password, tellWhereThePasswordIsKept);
    auto &preference = Preference::defaultPreference();
    if (preference.orbitCampusUserId() == phone)
        preference.setOrbitCampusPassword(password);
}

void LQNewLoginViewController::saveUserinfo(const QString &phone, const QString &password)
{
    storeCredentials(phone, password);
    // The credentials are already stored, so a failed profile request, ignored here, leaves them
    // intact. On success the address, recipe type and advert requests follow, since they build on
    // the profile. The first school in the list supplies the id.
    UserModel::getCurrentUserInfo(
        [](const UserModel &user) {
            saveAddressinfo();
            const auto schoolId = user.stuSchoolAdrIdList.isEmpty() ? QString()
                                                                     : user.stuSchoolAdrIdList.first().schoolId;
            if (!schoolId.isEmpty()) {
                defaults().setString(AppNames::kSchoolIdKey, schoolId);
                loadHttpRepiceTypeDataWithSchoolId(schoolId);
            }
            // Only now is the signed-in user's record saved for the advert to name.
            saveLaunchInfo();
        },
        [](const platform::Error &) {});
}

void LQNewLoginViewController::loadHttpRepiceTypeDataWithSchoolId(const QString &schoolId)
{
    LQHttpDownload::download(AppNames::kRecipeTypeAction, {{AppNames::kSchoolIdKey, schoolId}},
                             [](const QByteArray &, const QJsonDocument &json,
                                const std::optional<platform::Error> &error) {
                                 // On an error, or a status other than 1, the stored recipe type
                                 // stays as it was. The same holds for a successful reply that
                                 // lacks the value.
                                 if (error || LQHttpDownload::statusOf(json) != 1)
                                     return;
                                 const auto recipeType = json.object().value(QStringLiteral("recipeType"));
                                 if (!recipeType.isUndefined() && !recipeType.isNull())
                                     defaults().setString(AppNames::kRepiceTypeKey, formatted(recipeType));
                             });
}

void LQNewLoginViewController::saveClassInfo()
{
    // The first class in the list becomes the current one. Only the success path attaches the list
    // to the notification, possibly an empty one; after a failure kNoClassId is stored and the
    // notification goes out bare. In both cases the default is written first, so listeners read
    // the new value.
    ClassModel::getCurrentClassInfo(
        [](const QList<ClassModel> &classes) {
            // No classes: a "classId" left from an earlier user must not stay.
            if (classes.isEmpty())
                defaults().remove(AppNames::kClassIdKey);
            else if (!classes.first().classId.isNull())
                defaults().setString(AppNames::kClassIdKey, classes.first().classId);
            platform::NotificationCenter::defaultCenter().post(AppNames::kClassChangeNotification,
                                                                QVariant::fromValue(classes));
        },
        [](const platform::Error &) {
            defaults().setString(AppNames::kClassIdKey, kNoClassId);
            platform::NotificationCenter::defaultCenter().post(AppNames::kClassChangeNotification);
        });
}

void LQNewLoginViewController::saveAddressinfo()
{
    // Both handlers are empty: the result is not used here and a failure passes silently.
    AddressModel::getCurrentAddressInfo([](const AddressModel &) {}, [](const platform::Error &) {});
}

void LQNewLoginViewController::saveLaunchInfo()
{
    LoginShell::fetchLaunchAdvert();
}

void LQNewLoginViewController::loginVideoServicer()
{
    platform::after(kVideoLoginDelayMs, [] {
        // Account and password are read when the delay is over, so a change made in the meantime
        // counts. The closure holds no pointer to the login screen and can run after it has gone.
        // The version check follows a successful video login only; a failure shows a short status
        // and an alert with the error's text.
        const auto account = Preference::defaultPreference().talvernUserId();
        LQVyrSDKWrapper::shareInstance()->loginWithUserName(
            account, Preference::defaultPreference().talvernPassword(), [] { LoginShell::checkVersion(); },
            [](const platform::Error &error) {
                platform::StatusHUD::showErrorWithStatus(kVideoServerDown);
                auto *alert = new platform::AlertView(kVideoAlertTitle, error.domain, QStringLiteral("取消"),
                                                      {QStringLiteral("确定")}, {});
                alert->show();
            });
    });
}

void LQNewLoginViewController::loginEducateServicer(const QString &phone, const QString &password)
{
    // Sends the hash of the password, not the typed text. The reply is ignored, so a failure here
    // does not disturb the sign-in.
    LQHttpDownload::eduDownload(LQHttpDownload::kLoginAction,
                                {{QStringLiteral("userName"), phone}, {QStringLiteral("password"), PasswordRule::hash(password)}},
                                [](const QByteArray &, const QJsonDocument &, const std::optional<platform::Error> &) {});
}

void LQNewLoginViewController::checkLoginViewController(LQLoginWithCheckCodeVC *, bool)
{
    // Picks up the reply kept at -410 and finishes with the phone and password sent back then. The
    // flag is not looked at, as this call is itself the sign of success.
    loginSuccessWithInfo(m_loginResultInfo);
}

void LQNewLoginViewController::cancleCheckLogin()
{
    // Takes down the progress view that handleReply left up. The user stays signed out and can try
    // again.
    AccountLook::hideProgress(view());
}

void LQNewLoginViewController::forgetBtnClick()
{
    // Replaces the window's whole root instead of pushing, so there is no navigation back to this
    // screen from the new stack. Without a window nothing happens.
    if (auto *target = LoginShell::window())
        target->setRootViewController(new LQNavigationController(new LQForgetViewController));
}

void LQNewLoginViewController::registerBtnClick()
{
    if (auto *target = LoginShell::window())
        target->setRootViewController(new LQNavigationController(new LQNewRegisterViewController));
}
