#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {
class ProgressHUD;
} // namespace platform

// The look and small behaviours the account screens share.
namespace AccountLook {

inline const QColor kGreen{83, 131, 53};
inline const QColor kBlue{125, 206, 244};
inline const QColor kDisabledGrey{198, 198, 198};
inline const QColor kLineGrey{234, 234, 234};

// A white one-line field with 15-point text.
[[nodiscard]] QLineEdit *textField(const QString &placeholder, QWidget *parent);
// Masks the field and gives it a show/hide toggle at its right end (an
// action named "revealPassword").
void makeSecure(QLineEdit *field);
// A flat button with a solid background, white title and rounded corners.
[[nodiscard]] QPushButton *solidButton(const QString &title, const QColor &background, int cornerRadius,
                                       int fontSize, QWidget *parent);
// The green 15-point-rounded button that goes grey while disabled.
[[nodiscard]] QPushButton *greenButton(const QString &title, QWidget *parent);
void setSolidBackground(QPushButton *button, const QColor &background, int cornerRadius);
[[nodiscard]] QLabel *plainLabel(const QString &text, int fontSize, const QColor &color, QWidget *parent);
void setBackground(QWidget *view, const QColor &color);
// A press on `view` itself (not on a field or button) ends text editing.
void endEditingOnBackgroundTouch(QWidget *view);
void endEditing(QWidget *view);

// A masked field for a password, with a show/hide toggle.
[[nodiscard]] QLineEdit *passwordField(const QString &placeholder, QWidget *parent);

// Caps what can be typed into a new-password field: an edit that would make
// the text longer keeps its first `maxLength` units (never half a character)
// and calls `onLimit`.
void limitLength(QLineEdit *field, int maxLength, std::function<void()> onLimit);
// The first `maxLength` UTF-16 units of `text`, without a split surrogate pair.
[[nodiscard]] QString truncated(const QString &text, int maxLength);

// Lays `rows` one under the other, full width less `side` on each end.
void stackRows(const QList<QWidget *> &rows, int top, int side, int rowHeight, int spacing, int width);

// The phone row (field and send-code button), the code row under it and the
// confirming button, from `top` down.
void layoutCodeRows(QLineEdit *phone, QPushButton *send, QLineEdit *code, QPushButton *confirm, int top, int width);
// A code can be asked for once there is a phone, and checked once there is a code too.
void enableCodeButtons(QLineEdit *phone, QPushButton *send, QLineEdit *code, QPushButton *confirm);
// Two password rows and the confirming button under them, from `top` down.
void layoutPasswordRows(QLineEdit *first, QLineEdit *second, QPushButton *confirm, int top, int width);

// The modal progress HUD with a label over one screen, dimmed and taking touches.
platform::ProgressHUD *showProgress(QWidget *view, const QString &label);
void hideProgress(QWidget *view);

} // namespace AccountLook
