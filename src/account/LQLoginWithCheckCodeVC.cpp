/*
 * Runs the two steps of the code check: sending a code to the given user name, then verifying what
 * the user types. Sending starts a countdown that keeps the send button disabled; timerAction
 * recomputes it from the stored send time and stopTimer gives the button back. Verifying shows a
 * progress view and sets m_isLoading until the reply handler clears it. The outcome leaves through
 * the delegate, success as checkLoginViewController and going back as cancleCheckLogin, and both
 * paths end in dismissSelf. The widgets exist only after viewDidLoad, so the setters and layout
 * that may run earlier test for them.
 */
#include "account/LQLoginWithCheckCodeVC.h"

#include "account/AccountLook.h"
#include "account/CheckCodeReply.h"
#include "service/Preference.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kSide = 12;
constexpr int kRowHeight = 38;
constexpr int kSendWidth = 85;

void padEnds(QLineEdit *field)
{
    field->setTextMargins(8, 0, 8, 0);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: rgb(120,120,120); }"));
}

} // namespace

LQLoginWithCheckCodeVC::LQLoginWithCheckCodeVC(QWidget *parent)
    : CommonViewController(parent)
{
}

LQLoginWithCheckCodeVC::~LQLoginWithCheckCodeVC() = default;

// May be called before the screen loads: the name is then just stored, and viewDidLoad copies it
// into the field. The stored name, not the field's text, goes into both request forms.
void LQLoginWithCheckCodeVC::setUserName(const QString &userName)
{
    m_userName = userName;
    if (m_userNameField)
        m_userNameField->setText(userName);
}

void LQLoginWithCheckCodeVC::setDelegate(LQLoginWithCheckCodeVCDelegate *delegate)
{
    // The delegate interface is not a QObject, so the cross cast finds out whether the object
    // behind it is one. If so, the QPointer follows its lifetime. A delegate that is no QObject
    // cannot be followed and has to outlive its use here.
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

LQLoginWithCheckCodeVCDelegate *LQLoginWithCheckCodeVC::delegate() const
{
    // An empty m_delegateObject alone is ambiguous: the delegate may have been destroyed or may
    // never have been a QObject. The flag tells the two apart, so a dangling m_delegate is not
    // handed out in the first case and a plain delegate still works in the second.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

QDateTime LQLoginWithCheckCodeVC::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void LQLoginWithCheckCodeVC::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_isLoading = 0;
    m_timeInterval = 60;
    AccountLook::setBackground(this, QColor(238, 238, 238));
    setTitleMessage(kTitle);
    showLeftWithoutText();

    m_userNameField = AccountLook::textField({}, this);
    padEnds(m_userNameField);
    m_userNameField->setReadOnly(true);
    m_userNameField->setFocusPolicy(Qt::NoFocus);
    m_userNameField->setText(m_userName);

    m_checkCodeButton = AccountLook::solidButton(kSendTitle, AccountLook::kBlue, 0, 14, this);
    connect(m_checkCodeButton, &QPushButton::clicked, this, &LQLoginWithCheckCodeVC::checkCodeButtonaAction);

    m_checkCodeField = AccountLook::textField(QStringLiteral("请输入验证码"), this);
    padEnds(m_checkCodeField);
    connect(m_checkCodeField, &QLineEdit::textEdited, this, &LQLoginWithCheckCodeVC::textValueChangeAction);

    m_doneButton = AccountLook::solidButton(kDoneTitle, AccountLook::kBlue, 0, 16, this);
    connect(m_doneButton, &QPushButton::clicked, this, &LQLoginWithCheckCodeVC::doneButtonAction);

    auto *note = AccountLook::plainLabel(kNote, 13, QColor(231, 39, 45), this);
    note->setWordWrap(true);
    m_noteLabel = note;

    setCheckCodeButtonEnable(true);
    // Grey from the start, but usable until the first edit of the code field.
    AccountLook::setSolidBackground(m_doneButton, AccountLook::kDisabledGrey, 0);
    layoutViews();
}

void LQLoginWithCheckCodeVC::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    layoutViews();
}

void LQLoginWithCheckCodeVC::layoutViews()
{
    // A resize can arrive before viewDidLoad has made the widgets.
    if (!m_userNameField)
        return;
    const int w = width();
    int y = 76;
    // The field and the send button meet without a gap. With a width of 320 the field is 320 - 24
    // - 85 = 211 wide and ends at 223, where the button starts. The rows below then begin at 122,
    // 180 and 228.
    m_userNameField->setGeometry(kSide, y, w - 2 * kSide - kSendWidth, kRowHeight);
    m_checkCodeButton->setGeometry(w - kSide - kSendWidth, y, kSendWidth, kRowHeight);
    y += kRowHeight + 8;
    m_checkCodeField->setGeometry(kSide, y, w - 2 * kSide, kRowHeight);
    y += kRowHeight + 20;
    m_doneButton->setGeometry(kSide, y, w - 2 * kSide, kRowHeight);
    y += kRowHeight + 10;
    auto *note = static_cast<QLabel *>(m_noteLabel);
    note->setGeometry(kSide, y, w - 2 * kSide, note->heightForWidth(w - 2 * kSide));
}

// Enabling also puts the send title back, wiping the countdown text. Disabling leaves the text
// alone, because the countdown writes it.
void LQLoginWithCheckCodeVC::setCheckCodeButtonEnable(bool enable)
{
    if (enable) {
        AccountLook::setSolidBackground(m_checkCodeButton, AccountLook::kBlue, 0);
        m_checkCodeButton->setText(kSendTitle);
    } else {
        AccountLook::setSolidBackground(m_checkCodeButton, AccountLook::kDisabledGrey, 0);
    }
    m_checkCodeButton->setEnabled(enable);
}

void LQLoginWithCheckCodeVC::setDonebuttonEnable(bool enable)
{
    AccountLook::setSolidBackground(m_doneButton, enable ? AccountLook::kBlue : AccountLook::kDisabledGrey, 0);
    m_doneButton->setEnabled(enable);
}

void LQLoginWithCheckCodeVC::textValueChangeAction()
{
    setDonebuttonEnable(!m_checkCodeField->text().isEmpty());
}

void LQLoginWithCheckCodeVC::checkCodeButtonaAction()
{
    // The time is stored first because timerAction, called a few lines down, measures from it. The
    // timer is made on the first send and reused; start() on a running timer begins its second
    // afresh.
    m_lastCheckCodeTime = now();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &LQLoginWithCheckCodeVC::timerAction);
    }
    m_timer->start();
    timerAction();
    setCheckCodeButtonEnable(false);
    // Replaces the text timerAction has just written with the bare number, 60, until the first
    // tick a second later shows the worded form.
    m_checkCodeButton->setText(QString::number(m_timeInterval));

    // The last callback lets requestCode end the countdown early, which makes the send button
    // usable again before the 60 seconds are over.
    CheckCodeReply::requestCode(
        this, CheckCodeReply::Screen::NewDeviceOrRecovery,
        CheckCodeReply::sendCodeForm(m_userName, CheckCodeReply::kTypeNewDevice, QStringLiteral("2")),
        [this](const QString &message) { showMessageWithHUD(message); }, [this] { stopTimer(); });
}

void LQLoginWithCheckCodeVC::timerAction()
{
    // Counting from the send time instead of counting ticks keeps late or lost ticks from
    // stretching the wait: 45 seconds after sending, 15 remain. The absolute value covers a clock
    // set back. An hour back gives -3600, which ends the countdown at once; without it the user
    // would wait 3660 seconds.
    const qint64 elapsed = m_lastCheckCodeTime.secsTo(now());
    const qint64 remaining = m_timeInterval - std::abs(elapsed);
    m_checkCodeButton->setText(QStringLiteral("剩余%1秒").arg(std::max<qint64>(remaining, 0)));
    if (remaining <= 0)
        stopTimer();
}

void LQLoginWithCheckCodeVC::stopTimer()
{
    // The timer stays, paused, for the next send.
    if (m_timer)
        m_timer->stop();
    setCheckCodeButtonEnable(true);
}

void LQLoginWithCheckCodeVC::doneButtonAction()
{
    // Needed although an empty field greys the button, since the button can be clicked before the
    // first edit.
    if (m_checkCodeField->text().isEmpty()) {
        showMessageWithHUD(kEmptyCode);
        return;
    }
    // A second click while a verification is out gets a message instead of a second request.
    if (m_isLoading) {
        showMessageWithHUD(kTooFast);
        return;
    }
    const auto form = CheckCodeReply::verifyForm(m_userName, m_checkCodeField->text(),
                                                 Preference::defaultPreference().appUUID());
    AccountLook::showProgress(view(), kVerifying);
    m_isLoading = 1;
    QPointer<LQLoginWithCheckCodeVC> self(this);
    CheckCodeReply::verifyCode(
        this, CheckCodeReply::Screen::NewDeviceOrRecovery, form,
        [this](const QString &message) { showMessageWithHUD(message); },
        [self] {
            if (auto *delegate = self->delegate())
                delegate->checkLoginViewController(self, true);
            // The delegate may have closed this screen already.
            if (self)
                self->dismissSelf();
        },
        [this] {
            m_isLoading = 0;
            AccountLook::hideProgress(view());
        });
}

// The delegate hears of the cancellation before the screen goes, so the sign-in screen can take
// down the progress view it left up for this check.
void LQLoginWithCheckCodeVC::goBack()
{
    stopLoading();
    if (auto *delegate = this->delegate())
        delegate->cancleCheckLogin();
    dismissSelf();
}

void LQLoginWithCheckCodeVC::dismissSelf()
{
    if (m_timer)
        m_timer->stop();
    dismissViewController(true);
}
