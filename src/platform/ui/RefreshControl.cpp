/*
 * Holds the state label and the action for its subclasses, which decide the state and report it
 * through isRefreshing().
 */
#include "platform/ui/RefreshControl.h"

#include <QLabel>
#include <QTimer>

namespace platform {

RefreshControl::RefreshControl(QWidget *parent, ScrollView *scrollView, const QString &text,
                               std::function<void()> action)
    : QWidget(parent)
    , m_scrollView(scrollView)
    , m_label(new QLabel(text, this))
    , m_action(std::move(action))
{
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: rgb(90,90,90); background: transparent;"));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

QString RefreshControl::stateText() const
{
    return m_label->text();
}

void RefreshControl::showStateText(const QString &text)
{
    m_label->setText(text);
    // No layout manages the label, so it takes the control's present size with each text.
    m_label->setGeometry(rect());
}

void RefreshControl::runActionSoon()
{
    // With `this` as context, the call is dropped if the control is deleted first; the state is
    // checked when the call runs, not when it is queued.
    QTimer::singleShot(0, this, [this] {
        if (isRefreshing() && m_action)
            m_action();
    });
}

} // namespace platform
