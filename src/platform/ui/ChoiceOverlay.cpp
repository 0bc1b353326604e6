/*
 * Runs the life of an overlay from show() to its one dismissal. show() enters it in a shared
 * registry, fits it to the host window and has the subclass build its content; finish() then
 * reports the choice, hides it and schedules its deletion. The registry keeps the order of
 * showing, and dismissed overlays are filtered out when it is read.
 */
#include "platform/ui/ChoiceOverlay.h"

#include "platform/ui/Overlay.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>

namespace platform {

namespace {

QList<QPointer<ChoiceOverlay>> &registry()
{
    static QList<QPointer<ChoiceOverlay>> overlays;
    return overlays;
}

} // namespace

ChoiceOverlay::ChoiceOverlay(const QString &title)
    : m_title(title)
{
    overlay::mark(this);
}

ChoiceOverlay::~ChoiceOverlay()
{
    registry().removeAll(this);
    // Also drops entries whose overlay is already gone.
    registry().removeAll(nullptr);
}

void ChoiceOverlay::appendButtonTitles(const QStringList &titles)
{
    for (const auto &title : titles) {
        if (!title.isNull())
            m_buttonTitles.append(title);
    }
}

QList<ChoiceOverlay *> ChoiceOverlay::showingOverlays()
{
    QList<ChoiceOverlay *> result;
    for (const auto &overlay : std::as_const(registry())) {
        if (overlay && overlay->isShowing())
            result.append(overlay);
    }
    return result;
}

void ChoiceOverlay::clickButtonAtIndex(int index)
{
    if (auto *button = buttonAtIndex(index))
        button->click();
}

void ChoiceOverlay::show()
{
    if (m_shown)
        return;
    m_shown = true;
    registry().append(this);
    if (QWidget *host = overlay::host()) {
        setParent(host);
        setGeometry(host->rect());
        // Lets eventFilter() keep the cover as large as the host.
        host->installEventFilter(this);
    } else {
        setParent(nullptr);
        resize(375, 667);
    }
    build();
    QWidget::show();
    raise();
    didShow();
}

bool ChoiceOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget()) {
        setGeometry(parentWidget()->rect());
        coverResized();
    }
    // The host must still handle its own resize.
    return false;
}

void ChoiceOverlay::dismissWithClickedButtonIndex(int buttonIndex, bool)
{
    finish(buttonIndex, false);
}

void ChoiceOverlay::finish(int buttonIndex, bool tellClicked)
{
    if (m_dismissed)
        return;
    // Set before any callback, so a callback that dismisses the overlay again has no effect.
    m_dismissed = true;
    // Each callback may delete the overlay, so this is checked before members are touched again.
    QPointer<ChoiceOverlay> self(this);
    if (tellClicked) {
        if (m_clicked)
            m_clicked(buttonIndex);
        if (!self)
            return;
        tellDelegate(Event::Clicked, buttonIndex);
        if (!self)
            return;
    }
    tellDelegate(Event::WillDismiss, buttonIndex);
    if (!self)
        return;
    hide();
    tellDelegate(Event::DidDismiss, buttonIndex);
    if (self)
        deleteLater();
}

} // namespace platform
