/*
 * Builds the shared pieces of a screen's look: the bar's style, its title label and back item, and
 * the text toast. The functions keep no state between calls; each sets up the object it is given
 * or returns a new one.
 */
#include "ui/ScreenLook.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextColor.h"
#include "ui/BarItemButton.h"

#include <QLabel>

namespace ScreenLook {

QColor barTint()
{
    return QColor::fromRgbF(0.3f, 0.5f, 0.17f, 1.0f);
}

void styleNavigationBar(platform::NavigationController *navigation, bool shadowLine)
{
    // A screen outside a navigation controller has no bar to style, so null is accepted.
    if (!navigation)
        return;
    auto *bar = navigation->navigationBar();
    bar->setTranslucent(true);
    bar->setBarTintColor(barTint());
    bar->setTintColor(Qt::white);
    // The system font of 18, as every title of the app: not the bar's bold.
    QFont font = bar->titleFont();
    font.setPixelSize(18);
    font.setBold(false);
    bar->setTitleTextAttributes(font, Qt::white);
    if (shadowLine) {
        // The width is read at the time of the call, and is at least 1 because a QImage of width 0
        // is null and could not be filled.
        QImage line(std::max(1, navigation->width()), 1, QImage::Format_ARGB32_Premultiplied);
        line.fill(Qt::black);
        bar->setShadowImage(line);
    }
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(18);
    label->setFont(font);
    platform::setTextColor(label, Qt::white);
    // Must come after the font is set, since the size is computed from the current font. Without a
    // parent the label belongs to the caller.
    label->adjustSize();
    return label;
}

platform::BarButtonItem *backItem(const QString &title, int fontSize, std::function<void()> action)
{
    BarItemButton::Look look;
    look.image = platform::imageNamed(QStringLiteral("bar_back"));
    look.title = title;
    look.fontSize = fontSize;
    auto *button = new BarItemButton(look);
    // The button is the connection's context, so the action and what it captures live as long as
    // the button does. An empty action makes a tap do nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return new platform::BarButtonItem(button);
}

platform::ProgressHUD *showToast(QWidget *view, const QString &text)
{
    // Returns null when there is no view, so a caller that uses the result has to check it.
    if (!view)
        return nullptr;
    platform::ToastOptions options;
    options.durationMs = 1500;
    options.fontSize = 15;
    options.margin = 10;
    options.cornerRadius = 5;
    options.color = QColor(0, 0, 0, 178);
    options.takesTouches = false;
    return platform::ProgressHUD::toast(view, text, options);
}

void returnToPortrait()
{
    platform::DeviceOrientation::exitFullScreen();
}

} // namespace ScreenLook
