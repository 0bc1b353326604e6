/*
 * Builds the picker's bottom bar and keeps its OK button and limit message consistent. The toolbar
 * function lays the bar out once from the screen size, and applyGridCount then updates the button
 * as the selection changes. Both take the button's text from okTitle, so the wording has one
 * source.
 */
#include "ui/AssetPickerLook.h"

#include "platform/ui/AlertView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPushButton>

namespace AssetPickerLook {

// The widgets belong to their Qt parents, so the returned struct is a set of borrowed pointers.
// The geometry is fixed here and does not follow later size changes.
Toolbar toolbar(QWidget *parent, const QString &labelText)
{
    Toolbar bar;
    const int w = UIScreenBounds::width();
    bar.view = new QWidget(parent);
    bar.view->setObjectName(QStringLiteral("assetsToolbar"));
    bar.view->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the grey on the bar; a bare rule would cascade to the label and
    // button.
    bar.view->setStyleSheet(QStringLiteral("#assetsToolbar { background: rgb(209,209,209); }"));
    bar.view->setGeometry(0, UIScreenBounds::height() - kToolbarHeight, w, kToolbarHeight);
    auto *line = new QWidget(bar.view);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: rgb(190,190,190);"));
    line->setGeometry(0, 0, w, 1);
    // Starts with the plain title but no colours or disabled state; applyGridCount sets those.
    bar.okButton = new QPushButton(okTitle(0), bar.view);
    bar.okButton->setObjectName(QStringLiteral("assetsOk"));
    bar.okButton->setFont(UIScreenBounds::systemFont(14));
    // At width 375 the button spans 293 to 363, leaving the same 12 at the right as the label has
    // at the left.
    bar.okButton->setGeometry(w - 82, 5, 70, 30);
    bar.label = new QLabel(labelText, bar.view);
    bar.label->setFont(UIScreenBounds::systemFont(16, true));
    bar.label->setStyleSheet(QStringLiteral("color: rgb(74,77,79); background: transparent;"));
    bar.label->setGeometry(12, 5, 100, 30);
    return bar;
}

QString okTitle(int selected)
{
    // Zero and negative counts give the plain title; 3 gives the title followed by (3).
    return selected > 0 ? QStringLiteral("确定(%1)").arg(selected) : kOkTitle;
}

void applyGridCount(QPushButton *okButton, int selected)
{
    okButton->setText(okTitle(selected));
    okButton->setEnabled(selected > 0);
    okButton->setStyleSheet(selected > 0 ? QStringLiteral("QPushButton { background: rgb(255,59,54); color: white;"
                                                          " border: none; border-radius: 5px; }")
                                         : QStringLiteral("QPushButton { background: rgb(196,196,196);"
                                                          " color: rgb(230,230,230); border: none; border-radius: 5px; }"));
}

QString limitText(qint64 maximalSelectedNum)
{
    return QStringLiteral("你最多只能选择%1张照片").arg(maximalSelectedNum);
}

void showLimitAlert(qint64 maximalSelectedNum)
{
    (new platform::AlertView(limitText(maximalSelectedNum), QString(), QStringLiteral("我知道了"), {}, {}))->show();
}

} // namespace AssetPickerLook
