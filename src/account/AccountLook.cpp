/*
 * Builds the widgets, layouts and editing rules shared by the account screens, as free functions
 * that keep no state of their own. Larger helpers build on plain ones: passwordField adds masking
 * to textField, and greenButton adds a disabled rule to solidButton. Widgets belong to the parent
 * passed in, and connections end with their field. The layout functions set absolute geometry, so
 * they must run again whenever the width changes.
 */
#include "account/AccountLook.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextColor.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace AccountLook {

namespace {

// Sees events delivered to the widget it is installed on, including presses that a child such as a
// plain label ignores and Qt passes up. A press that a field or button accepts stops there.
class BackgroundTouchFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because endEditingOnBackgroundTouch, which installs this filter, takes a
        // QWidget.
        if (event->type() == QEvent::MouseButtonPress)
            endEditing(static_cast<QWidget *>(watched));
        // The press is observed, not consumed, so the widget still handles it as usual.
        return false;
    }
};

QIcon revealIcon(bool shown)
{
    return QIcon(QPixmap::fromImage(
        platform::imageNamed(shown ? QStringLiteral("account_eye_open") : QStringLiteral("account_eye_closed"))));
}

} // namespace

QLineEdit *textField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    QFont font = field->font();
    font.setPixelSize(15);
    field->setFont(font);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: rgb(60,60,60); }"));
    return field;
}

void makeSecure(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    auto *toggle = field->addAction(revealIcon(false), QLineEdit::TrailingPosition);
    toggle->setObjectName(QStringLiteral("revealPassword"));
    toggle->setCheckable(true);
    toggle->setToolTip(QStringLiteral("显示密码"));
    // The action starts unchecked and the field masked, so the first click emits toggled(true) and
    // shows the text. With the field as context, the connection ends when the field is destroyed,
    // and the captured pointers are not used after that.
    QObject::connect(toggle, &QAction::toggled, field, [field, toggle](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(revealIcon(shown));
        toggle->setToolTip(shown ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
    });
}

void setSolidBackground(QPushButton *button, const QColor &background, int cornerRadius)
{
    // This replaces the button's whole style sheet, so using it on a greenButton removes the
    // disabled rule. The colour is written as #rrggbb, which drops any alpha: kGreen becomes
    // #538335.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; }")
                              .arg(background.name())
                              .arg(cornerRadius));
}

QPushButton *solidButton(const QString &title, const QColor &background, int cornerRadius, int fontSize,
                         QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPixelSize(fontSize);
    button->setFont(font);
    // A click leaves the focus in the field being edited, so pressing the button does not by
    // itself end editing.
    button->setFocusPolicy(Qt::NoFocus);
    setSolidBackground(button, background, cornerRadius);
    return button;
}

QPushButton *greenButton(const QString &title, QWidget *parent)
{
    auto *button = solidButton(title, kGreen, 15, 16, parent);
    // Appended to the existing sheet, because setting the disabled rule alone would discard the
    // base look.
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral("QPushButton:disabled { background: rgb(198,198,198); }"));
    return button;
}

QLineEdit *passwordField(const QString &placeholder, QWidget *parent)
{
    auto *field = textField(placeholder, parent);
    field->setTextMargins(10, 0, 4, 0);
    makeSecure(field);
    return field;
}

QLabel *plainLabel(const QString &text, int fontSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Shows markup characters in the text literally instead of letting QLabel detect rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(fontSize);
    label->setFont(font);
    platform::setTextColor(label, color);
    return label;
}

void setBackground(QWidget *view, const QColor &color)
{
    // Without auto-fill, a plain child widget does not paint its palette's Window colour.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

void endEditingOnBackgroundTouch(QWidget *view)
{
    // The view owns the filter and frees it. Each call adds another filter, so one call per view
    // is enough.
    view->installEventFilter(new BackgroundTouchFilter(view));
}

void endEditing(QWidget *view)
{
    // isAncestorOf is false for the view itself, so focus is cleared only from a widget inside it;
    // editing elsewhere is left alone.
    if (auto *focused = QApplication::focusWidget(); focused && view->isAncestorOf(focused))
        focused->clearFocus();
}

QString truncated(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    int cut = maxLength;
    // With maxLength 4 and "abc" followed by an emoji (5 units), unit 3 is the high half of the
    // pair, so the cut moves back to 3 and the emoji goes whole. The test for cut > 0 keeps the
    // index from reaching -1.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void limitLength(QLineEdit *field, int maxLength, std::function<void()> onLimit)
{
    // textEdited fires for user edits but not for setText, so the correction below does not call
    // this again, and text set from code is not capped. The correction also moves the cursor to
    // the end.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, maxLength, onLimit](const QString &text) {
        if (text.size() <= maxLength)
            return;
        field->setText(truncated(text, maxLength));
        if (onLimit)
            onLimit();
    });
}

void stackRows(const QList<QWidget *> &rows, int top, int side, int rowHeight, int spacing, int width)
{
    int y = top;
    for (auto *row : rows) {
        // A null row is skipped without leaving a gap, since y does not advance.
        if (!row)
            continue;
        row->setGeometry(side, y, width - 2 * side, rowHeight);
        y += rowHeight + spacing;
    }
}

void layoutCodeRows(QLineEdit *phone, QPushButton *send, QLineEdit *code, QPushButton *confirm, int top, int width)
{
    constexpr int kSide = 15;
    constexpr int kRowHeight = 44;
    constexpr int kSendWidth = 100;
    // At width 375 the phone field is 230 wide and ends at 245; after a gap of 15 the send button
    // spans 260 to 360. The code row starts at top + 54 and ends at top + 98, and the confirming
    // button follows at top + 128.
    phone->setGeometry(kSide, top, width - 3 * kSide - kSendWidth, kRowHeight);
    send->setGeometry(width - kSide - kSendWidth, top + 4, kSendWidth, kRowHeight - 8);
    code->setGeometry(kSide, top + kRowHeight + 10, width - 2 * kSide, kRowHeight);
    confirm->setGeometry(kSide, top + 2 * kRowHeight + 40, width - 2 * kSide, 40);
}

void enableCodeButtons(QLineEdit *phone, QPushButton *send, QLineEdit *code, QPushButton *confirm)
{
    confirm->setEnabled(!phone->text().isEmpty() && !code->text().isEmpty());
    send->setEnabled(!phone->text().isEmpty());
}

void layoutPasswordRows(QLineEdit *first, QLineEdit *second, QPushButton *confirm, int top, int width)
{
    stackRows({first, second}, top, 15, 44, 10, width);
    // 54 is one row plus its spacing (44 + 10) from the call above; change them together. The
    // button lands at top + 138, 40 below the second row's end at top + 98.
    confirm->setGeometry(15, top + 2 * 54 + 30, width - 30, 40);
}

platform::ProgressHUD *showProgress(QWidget *view, const QString &label)
{
    // hideProgress works from the view alone, so callers need not keep the returned pointer.
    auto *hud = platform::ProgressHUD::showHUDAddedTo(view, true);
    hud->setLabelText(label);
    hud->setDimBackground(true);
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}

void hideProgress(QWidget *view)
{
    platform::ProgressHUD::hideHUDForView(view, true);
}

} // namespace AccountLook
