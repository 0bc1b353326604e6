/*
 * Shows whether an attendance card is bound and lets the user bind or unbind one. The server's
 * answer to queryCard, and later each successful bind or unbind, updates m_isBinding, after which
 * applyState redraws the screen and tellDelegate passes the news on. One button serves both
 * actions and chooses by m_isBinding. Replies arrive through callbacks holding guarded pointers,
 * since the screen may be closed before a reply comes. A failed request leaves the state as it
 * was.
 */
#include "account/LQBindingCardViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kPlaceholder = QStringLiteral("请输入你的卡号");

// Picks the alert text for a failed bind or unbind. A request error takes precedence and its
// domain is shown as the message; the status is translated only when there is no error.
QString failureText(const std::optional<platform::Error> &error, qint64 status)
{
    if (error)
        return error->domain;
    return OCServiceStatusCode::descriptionWithCode(status);
}

} // namespace

LQBindingCardViewController::LQBindingCardViewController(QWidget *parent)
    : CommonViewController(parent)
    , m_header(new QWidget(this))
    , m_strip(new QWidget(m_header))
    , m_textField(new QLineEdit(m_strip))
    , m_cardNoLabel(new QLabel(m_strip))
    , m_bindingBtn(new QPushButton(m_header))
{
    setHidesBottomBarWhenPushed(true);
    m_header->setStyleSheet(QStringLiteral("background: rgb(236, 236, 236);"));
    m_strip->setStyleSheet(QStringLiteral("background: white;"));
    m_textField->setPlaceholderText(kPlaceholder);
    m_textField->setAlignment(Qt::AlignCenter);
    m_textField->setFrame(false);
    m_textField->setStyleSheet(QStringLiteral("color: #333333; font-size: 18px; background: white;"));
    m_cardNoLabel->setTextFormat(Qt::PlainText);
    m_cardNoLabel->setAlignment(Qt::AlignCenter);
    m_cardNoLabel->setStyleSheet(QStringLiteral("color: #333333; font-size: 18px;"));
    m_bindingBtn->setStyleSheet(QStringLiteral("QPushButton { background: rgb(86, 174, 219); color: white; "
                                               "font-size: 18px; border: none; }"));
    connect(m_bindingBtn, &QPushButton::clicked, this, [this] {
        // m_isBinding means that a card is bound, not that a request is running. It is read at
        // click time, so the same connection stays right after the state changes.
        if (m_isBinding)
            unbind();
        else
            bind();
    });
}

void LQBindingCardViewController::queryCard(const QObject *context,
                                            std::function<void(bool, const QString &)> answer)
{
    // A null context counts as one that is gone: the request is still sent, but `answer` never
    // runs.
    QPointer<const QObject> guard(context);
    LQHttpDownload::download(kQueryAction, {}, [guard, answer = std::move(answer)](
                                                   const QByteArray &, const QJsonDocument &json,
                                                   const std::optional<platform::Error> &error) {
        // Only a successful answer says anything about the card: an error
        // status must not read as "no card".
        if (!guard || error || LQHttpDownload::statusOf(json) != 1)
            return;
        const auto reply = json.object();
        // A missing flag reads as false and a missing number as an empty string. Going through
        // QVariant also accepts a number sent as a JSON number, for which QJsonValue::toString
        // would give an empty string.
        answer(reply.value(QStringLiteral("flag")).toBool(), reply.value(QStringLiteral("cardNo")).toVariant().toString());
    });
}

void LQBindingCardViewController::viewDidLoad()
{
    QPointer<LQBindingCardViewController> self(this);
    // `self` needs no check here: queryCard drops the reply when its context, this same screen, no
    // longer exists.
    queryCard(this, [self](bool bound, const QString &cardNo) {
        self->m_isBinding = bound;
        self->m_cardNo = cardNo;
        self->applyState();
        self->tellDelegate(bound, cardNo);
    });
    CommonViewController::viewDidLoad();
    setShowLeft(true);
    setShowRight(false);
    // Until the query is answered the screen shows the unbound form, the initial value of
    // m_isBinding. It stays that way if the query fails.
    applyState();
}

void LQBindingCardViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    viewLayoutGuidesChanged();
}

void LQBindingCardViewController::viewLayoutGuidesChanged()
{
    const int top = topLayoutGuide();
    m_header->setGeometry(0, top, width(), std::max(0, height() - top));
    m_strip->setGeometry(0, 8, width(), 54);
    m_textField->setGeometry(0, 0, width(), 54);
    m_cardNoLabel->setGeometry(0, 0, width(), 54);
    // The button is a child of the header, so `top` is subtracted to place it at 40% of the window
    // height in this view's coordinates. With a window 800 high and a guide of 64 it gets y 256 in
    // the header, which is 320 in the view.
    m_bindingBtn->setGeometry(0, qRound(window()->height() * 0.4) - top, width(), 54);
}

void LQBindingCardViewController::mousePressEvent(QMouseEvent *event)
{
    // A press beside the field ends editing. Presses on the header and the strip also arrive here,
    // because a plain QWidget passes unhandled mouse events to its parent.
    m_textField->clearFocus();
    CommonViewController::mousePressEvent(event);
}

void LQBindingCardViewController::applyState()
{
    setTitleMessage(m_isBinding ? QStringLiteral("解绑卡号") : QStringLiteral("绑定卡号"));
    // The field and the label fill the same rectangle of the strip, so exactly one of them may be
    // visible.
    m_textField->setVisible(!m_isBinding);
    m_cardNoLabel->setVisible(m_isBinding);
    m_cardNoLabel->setText(QStringLiteral("已经绑定卡号：%1").arg(m_cardNo));
    m_bindingBtn->setText(m_isBinding ? QStringLiteral("解 绑") : QStringLiteral("绑 定"));
}

void LQBindingCardViewController::tellDelegate(bool bound, const QString &cardNo)
{
    if (m_delegate)
        m_delegate->changeBindingStatus(bound, cardNo);
}

// Sends the typed number and changes the screen only after a reply with status 1. An empty field
// is answered with a hint and no request.
void LQBindingCardViewController::bind()
{
    const QString typed = m_textField->text();
    if (typed.isEmpty()) {
        showMessageWithHUD(QStringLiteral("请输入你的卡号..."));
        return;
    }
    auto *hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("正在绑定..."));
    hud->setDimBackground(true);
    QPointer<LQBindingCardViewController> self(this);
    // The HUD has a guard of its own, as it may disappear before the screen does.
    QPointer<platform::ProgressHUD> guardHud(hud);
    LQHttpDownload::download(kBindAction, {{QStringLiteral("cardSignature"), typed}},
                             [self, guardHud, typed](const QByteArray &, const QJsonDocument &json,
                                                     const std::optional<platform::Error> &error) {
        if (!self)
            return;
        // Hidden before the outcome is examined, so neither alert appears together with the
        // progress display.
        if (guardHud)
            guardHud->hide(true);
        const qint64 status = LQHttpDownload::statusOf(json);
        if (error || status != 1) {
            (new platform::AlertView(QStringLiteral("绑定失败"), failureText(error, status), nullptr,
                                     QStringLiteral("确定")))->show();
            return;
        }
        // The number is taken from what was sent, not from the reply. Both members must be set
        // before applyState, which builds the title, the label and the button text from them.
        self->m_isBinding = true;
        self->m_cardNo = typed;
        self->applyState();
        self->tellDelegate(true, typed);
        (new platform::AlertView(QStringLiteral("绑定成功"), QStringLiteral("上下班考勤请携带此卡"), nullptr,
                                 QStringLiteral("确定")))->show();
    });
}

// Mirrors bind() without a form: the request carries no card number. On failure the bound state
// stays and an alert gives the reason.
void LQBindingCardViewController::unbind()
{
    auto *hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("正在解绑..."));
    hud->setDimBackground(true);
    QPointer<LQBindingCardViewController> self(this);
    QPointer<platform::ProgressHUD> guardHud(hud);
    LQHttpDownload::download(kUnbindAction, {}, [self, guardHud](const QByteArray &, const QJsonDocument &json,
                                                                 const std::optional<platform::Error> &error) {
        if (!self)
            return;
        const qint64 status = LQHttpDownload::statusOf(json);
        if (error || status != 1) {
            if (guardHud)
                guardHud->hide(true);
            (new platform::AlertView(QStringLiteral("解绑失败"), failureText(error, status), nullptr,
                                     QStringLiteral("确定")))->show();
            return;
        }
        self->m_isBinding = false;
        self->applyState();
        self->tellDelegate(false, self->m_textField->text());
        // On success the progress HUD itself becomes the message and hides after a delay. That is
        // why only the failure branch above hides it at once, unlike bind().
        if (guardHud) {
            guardHud->setMode(platform::ProgressHUD::Mode::Text);
            guardHud->setLabelText(QStringLiteral("解绑成功"));
            QFont font = guardHud->font();
            font.setPixelSize(15);
            guardHud->setLabelFont(font);
            guardHud->hide(true, 1300);
        }
    });
}
