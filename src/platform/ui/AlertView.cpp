/*
 * Shows a box with title, message, optional input fields and buttons in the middle of a dimmed
 * cover. The constructors only gather button titles and create the box; show() in the base class
 * later calls build(), which makes the labels and buttons and ends in layoutBox(), where they get
 * their places. Setters called before that just store their value, and later ones build again. A
 * pressed button goes to the base's finish(), which reports back through the block and
 * tellDelegate().
 */
#include "platform/ui/AlertView.h"
#include "platform/ui/PixelFont.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace platform {

namespace {

constexpr int kBoxWidth = 270;
constexpr int kButtonHeight = 44;
// Leaves 270 - 2 * 16 = 238 pixels for the labels and input fields; the buttons use the full box
// width.
constexpr int kPadding = 16;

} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
    : ChoiceOverlay(title)
    , m_message(message)
{
    setDelegate(delegate);
    init(cancelButtonTitle, otherButtonTitles);
}

AlertView::AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles, Clicked clicked)
    : ChoiceOverlay(title)
    , m_message(message)
{
    // The template argument is deduced from Clicked, so the block receives the alert as an
    // AlertView.
    setClicked(std::move(clicked));
    init(cancelButtonTitle, otherButtonTitles);
}

AlertView *AlertView::showMessage(const QString &title, const QString &message, const QString &buttonTitle)
{
    // Four arguments can only match the delegate constructor, as the block form has no defaults.
    // The returned pointer is good until the alert is dismissed, since the alert then deletes
    // itself.
    auto *alert = new AlertView(title, message, nullptr, buttonTitle);
    alert->show();
    return alert;
}

// Must run in the constructor: the text fields, the labels and the buttons are all made as
// children of m_box.
void AlertView::init(const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // An empty cancel title means no cancel button: m_cancelIndex stays -1 and the other buttons
    // count from 0. With a cancel title and two others, the indices are 0 for cancel, then 1 and
    // 2.
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = 0;
        m_buttonTitles.append(cancelButtonTitle);
    }
    appendButtonTitles(otherButtonTitles);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("alertBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps this style from spreading to the widgets inside the box.
    m_box->setStyleSheet(QStringLiteral("#alertBox { background: rgba(248,248,248,250); border-radius: 12px; }"));
}

void AlertView::setTitle(const QString &title)
{
    m_title = title;
    // Nothing to rebuild before show(), which runs build() itself.
    if (hasShown())
        build();
}

void AlertView::setMessage(const QString &message)
{
    m_message = message;
    if (hasShown())
        build();
}

void AlertView::setAlertViewStyle(Style style)
{
    m_style = style;
    // The old fields go at once, even if the style is unchanged: typed text is lost and pointers
    // from textFieldAtIndex() become invalid.
    qDeleteAll(m_fields);
    m_fields.clear();
    const int count = style == Style::Default ? 0 : style == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto *field = new QLineEdit(m_box);
        field->setFont(pixelFont(13));
        field->setFixedHeight(28);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #c8c8c8; padding: 0 4px; }"));
        // Hidden input is for the single field of the secure style and the second field of the
        // login style.
        const bool secret = style == Style::SecureTextInput || (style == Style::LoginAndPasswordInput && i == 1);
        if (secret)
            field->setEchoMode(QLineEdit::Password);
        if (style == Style::LoginAndPasswordInput)
            field->setPlaceholderText(i == 0 ? QStringLiteral("Login") : QStringLiteral("Password"));
        m_fields.append(field);
    }
    // Fields added to a box already on screen stay hidden until layoutBox(), called by build(),
    // shows them.
    if (hasShown())
        build();
}

QLineEdit *AlertView::textFieldAtIndex(int index) const
{
    // Under the default style there are no fields, so every index gives null.
    return index >= 0 && index < m_fields.size() ? m_fields.at(index) : nullptr;
}

// Appending leaves earlier indices as they were. On an alert with a cancel and one other button
// this returns 2, and a rebuild changes the pair from side by side to stacked.
int AlertView::addButtonWithTitle(const QString &title)
{
    m_buttonTitles.append(title);
    if (hasShown())
        build();
    return int(m_buttonTitles.size()) - 1;
}

int AlertView::firstOtherButtonIndex() const
{
    const int first = m_cancelIndex == 0 ? 1 : 0;
    // With only a cancel button, first is 1 and the size is 1, so the result is -1.
    return first < m_buttonTitles.size() ? first : -1;
}

QList<AlertView *> AlertView::visibleAlerts()
{
    return showing<AlertView>();
}

AlertView *AlertView::visibleAlert()
{
    return inFront<AlertView>();
}

void AlertView::didShow()
{
    // Runs once the alert is on screen. The buttons take no focus, so pressing one does not pull
    // it from the field.
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
}

// Can run many times. The box and the input fields stay, with their text; labels and buttons are
// made anew from the stored strings.
void AlertView::build()
{
    // Deleted later, not now, because a click handler may call a setter that ends up here while
    // the pressed button is still emitting its signal.
    for (auto *button : std::as_const(m_buttons))
        button->deleteLater();
    m_buttons.clear();
    // Labels must be gone at once: layoutBox() looks them up by object name and could otherwise
    // find an old one.
    const auto labels = m_box->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(labels);

    if (!m_title.isEmpty()) {
        auto *label = new QLabel(m_title, m_box);
        label->setObjectName(QStringLiteral("title"));
        // Keeps text that looks like markup from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(pixelFont(17, true));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    if (!m_message.isEmpty()) {
        auto *label = new QLabel(m_message, m_box);
        label->setObjectName(QStringLiteral("message"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(pixelFont(13));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *button = new QPushButton(m_buttonTitles.at(i), m_box);
        // Only the cancel button is bold; with m_cancelIndex at -1 none is.
        button->setFont(pixelFont(17, i == m_cancelIndex));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: rgb(0,122,255); background: transparent; border: none; }"
                                             "QPushButton:pressed { background: rgba(0,0,0,20); }"));
        // The index is captured by value, so it stays tied to this button. Passing true makes
        // finish() report the click as well as the dismissal.
        connect(button, &QPushButton::clicked, this, [this, i] { finish(i, true); });
        button->show();
        m_buttons.append(button);
    }
    layoutBox();
}

// Walks down the box with y as the next free line, which at the end is the box height. Two input
// fields and two buttons without title or message give 20 + 12 = 32, then 2 * 32 + 8 makes 104,
// then 44 makes 148.
void AlertView::layoutBox()
{
    const int inner = kBoxWidth - 2 * kPadding;
    int y = 20;
    auto place = [&](QLabel *label) {
        if (!label)
            return;
        const int h = label->heightForWidth(inner);
        label->setGeometry(kPadding, y, inner, h);
        label->show();
        y += h + 4;
    };
    place(m_box->findChild<QLabel *>(QStringLiteral("title"), Qt::FindDirectChildrenOnly));
    place(m_box->findChild<QLabel *>(QStringLiteral("message"), Qt::FindDirectChildrenOnly));
    y += 12;
    for (auto *field : std::as_const(m_fields)) {
        field->setGeometry(kPadding, y, inner, 28);
        field->show();
        y += 28 + 4;
    }
    if (!m_fields.isEmpty())
        y += 8;
    m_box->setProperty("separatorY", y);
    if (m_buttons.size() == 2) {
        // Two buttons sit side by side; the cancel button, index 0, on the left.
        m_buttons.at(0)->setGeometry(0, y, kBoxWidth / 2, kButtonHeight);
        m_buttons.at(1)->setGeometry(kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight);
        y += kButtonHeight;
    } else {
        // Stacked: the other buttons first, the cancel button last.
        for (int i = 0; i < m_buttons.size(); ++i) {
            // With cancel at 0 and others at 1 and 2, button 1 lands at y, button 2 at y + 44 and
            // cancel at y + 88.
            if (i == m_cancelIndex)
                continue;
            m_buttons.at(i)->setGeometry(0, y, kBoxWidth, kButtonHeight);
            y += kButtonHeight;
        }
        if (m_cancelIndex >= 0 && m_cancelIndex < m_buttons.size()) {
            m_buttons.at(m_cancelIndex)->setGeometry(0, y, kBoxWidth, kButtonHeight);
            y += kButtonHeight;
        }
    }
    // On a cover of 375 by 667, a box 148 high lands at x 52, y 259.
    m_box->setGeometry((width() - kBoxWidth) / 2, (height() - y) / 2, kBoxWidth, y);
    update();
}

void AlertView::resizeEvent(QResizeEvent *)
{
    if (hasShown())
        layoutBox();
}

void AlertView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An alpha of 102 out of 255 dims the window by 40 percent.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
    // Hairlines between the buttons, drawn over the box.
    painter.setPen(QColor(0, 0, 0, 50));
    const QRect box = m_box->geometry();
    for (auto *button : std::as_const(m_buttons)) {
        // Button geometry is relative to the box, while this painter uses the alert's coordinates.
        const QRect r = button->geometry().translated(box.topLeft());
        painter.drawLine(r.topLeft(), r.topRight());
        if (r.left() > box.left())
            painter.drawLine(r.topLeft(), r.bottomLeft());
    }
}

void AlertView::tellDelegate(Event event, int buttonIndex)
{
    // Fetched anew for each event, so a delegate that went away between two of them is skipped.
    // The callback may delete the alert, so nothing here touches it afterwards; finish() checks
    // for that.
    auto *d = delegate();
    if (!d)
        return;
    switch (event) {
    case Event::Clicked:
        d->alertViewClickedButtonAtIndex(this, buttonIndex);
        break;
    case Event::WillDismiss:
        d->alertViewWillDismissWithButtonIndex(this, buttonIndex);
        break;
    case Event::DidDismiss:
        d->alertViewDidDismissWithButtonIndex(this, buttonIndex);
        break;
    }
}

} // namespace platform
