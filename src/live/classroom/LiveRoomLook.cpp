/*
 * Builds the small widgets the live pages are put together from. Each maker gives its widget the
 * caller's parent, so that parent deletes it; size and place are left to the caller.
 */
#include "live/classroom/LiveRoomLook.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPushButton>

namespace liveroomlook {

QPushButton *imageButton(QWidget *parent, const QString &normal, const QString &selected)
{
    auto *button = new QPushButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(normal)), QIcon::Normal, QIcon::Off);
    // The checked picture hangs on the icon's On state, which a button reaches only when
    // checkable; without a second picture the button stays a plain one.
    if (!selected.isEmpty()) {
        button->setCheckable(true);
        icon.addPixmap(QPixmap::fromImage(platform::imageNamed(selected)), QIcon::Normal, QIcon::On);
    }
    button->setIcon(icon);
    return button;
}

QLabel *whiteLabel(QWidget *parent, int pixels)
{
    auto *label = new QLabel(parent);
    // Text is shown letter for letter, so a name such as "<b>Li</b>" keeps its tags instead of
    // turning bold.
    label->setTextFormat(Qt::PlainText);
    label->setFont(UIScreenBounds::systemFont(pixels));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

void fill(QWidget *view, const QColor &colour)
{
    // Only alpha 0 switches the fill off; a half-transparent colour, say alpha 128, is still
    // painted.
    view->setAutoFillBackground(colour.alpha() != 0);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->update();
}

QWidget *imageWidget(QWidget *parent, const QString &name)
{
    auto *view = new platform::ImageView(parent);
    view->setImage(platform::imageNamed(name));
    view->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

} // namespace liveroomlook
