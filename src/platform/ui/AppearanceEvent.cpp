/*
 * Gives the appearance event its own Qt event type, registered on first use and kept from then on.
 */
#include "platform/ui/AppearanceEvent.h"

namespace platform {

QEvent::Type AppearanceEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

AppearanceEvent::AppearanceEvent(Step step, bool animated)
    : QEvent(eventType())
    , m_step(step)
    , m_animated(animated)
{
}

} // namespace platform
