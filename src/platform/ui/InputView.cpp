/*
 * Shows a view at the foot of its parent while a field has the focus, by filtering the events of
 * the field and of that parent. The filter is a child of the field and goes with it, while the
 * view may be deleted earlier, which turns both place() and the filter into no-ops. Events are
 * only watched, and pass on to their receivers.
 */
#include "platform/ui/InputView.h"

#include <QFocusEvent>
#include <QWidget>

namespace platform {

InputView *InputView::attach(QWidget *field, QWidget *view)
{
    if (!field || !view || !view->parentWidget())
        return nullptr;
    return new InputView(field, view);
}

InputView::InputView(QWidget *field, QWidget *view)
    : QObject(field)
    , m_field(field)
    , m_view(view)
{
    view->hide();
    field->installEventFilter(this);
    view->parentWidget()->installEventFilter(this);
    // A field focused already sends no FocusIn for this, so the view is placed now.
    if (field->hasFocus())
        place();
}

void InputView::place()
{
    if (!m_view)
        return;
    const QWidget *host = m_view->parentWidget();
    // In a parent 400 wide and 700 high the view starts at y = 484 and fills the width.
    m_view->setGeometry(0, host->height() - kHeight, host->width(), kHeight);
    m_view->show();
    m_view->raise();
}

bool InputView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view)
        return false;
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            place();
        } else if (event->type() == QEvent::FocusOut) {
            // Another window or a popup taking the focus for a while is not
            // the end of editing: the field has it back when it returns.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_view->hide();
        }
    } else if (watched == m_view->parentWidget() && event->type() == QEvent::Resize && m_view->isVisible()) {
        // Only a visible view follows the resize, because place() would also show a hidden one.
        place();
    }
    return false;
}

} // namespace platform
