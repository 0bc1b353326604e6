/*
 * Shows a single label across the top of the key window and reports how publishing went. The
 * label, the last message and a generation number are shared by all calls. show() and dismiss()
 * each raise the generation, which is how a timer started by showFor() knows whether its message
 * is still the current one.
 */
#include "ui/StatusBarBanner.h"

#include "ui/Outbox.h"

#include "platform/ui/Overlay.h"
#include "platform/ui/PhoneWindow.h"
#include "service/LQHttpDownload.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// Becomes null by itself when the window that owns the label is destroyed.
QPointer<QLabel> g_banner;
QString g_last;
int g_generation = 0;

QLabel *banner()
{
    auto *window = platform::PhoneWindow::keyWindow();
    if (!window)
        return nullptr;
    if (!g_banner || g_banner->parentWidget() != window) {
        // When another window has become the key window, the label is made anew as its child.
        delete g_banner;
        g_banner = new QLabel(window);
        g_banner->setTextFormat(Qt::PlainText);
        g_banner->setAlignment(Qt::AlignCenter);
        g_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
        g_banner->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.85); color: white; font-size: 12px;"));
        platform::overlay::mark(g_banner);
    }
    g_banner->setGeometry(0, 0, window->width(), 20);
    return g_banner;
}

} // namespace

void StatusBarBanner::show(const QString &message)
{
    ++g_generation;
    // Kept even when there is no window to show it in, so last() can answer while current() is
    // empty.
    g_last = message;
    if (auto *label = banner()) {
        label->setText(message);
        label->show();
        label->raise();
    }
}

void StatusBarBanner::showFor(const QString &message, int milliseconds)
{
    show(message);
    const int generation = g_generation;
    QTimer::singleShot(milliseconds, [generation] {
        // If the message was shown at generation 1 and another replaced it at 2, the first timer
        // finds 2 and leaves the newer banner alone.
        if (generation == g_generation)
            dismiss();
    });
}

void StatusBarBanner::dismiss()
{
    ++g_generation;
    if (g_banner)
        g_banner->hide();
}

QString StatusBarBanner::current()
{
    return g_banner && g_banner->isVisible() ? g_banner->text() : QString();
}

QString StatusBarBanner::last()
{
    return g_last;
}

bool StatusBarBanner::reportPublish(const QJsonDocument &json, const std::optional<platform::Error> &error,
                                    const std::function<void(const QString &)> &toast)
{
    const auto outcome = Outbox::outcomeOfPublish(json, error);
    showFor(outcome.banner);
    // Called without a check, so `toast` must not be empty.
    toast(outcome.toast);
    return outcome.taken;
}
