#include "platform/ui/PhoneWindow.h"

#include "platform/foundation/Check.h"
#include "platform/ui/FontWarmup.h"

#include <QHideEvent>
#include <QPainter>
#include <QRegularExpression>

namespace platform {

namespace {

QPointer<PhoneWindow> &keyWindowSlot()
{
    static QPointer<PhoneWindow> window;
    return window;
}

// The screen whose orientation rules count: follow containers and
// presentations to the front.
const ViewController *deciding(const ViewController *controller)
{
    while (controller) {
        if (auto *presented = controller->presentedViewController()) {
            controller = presented;
            continue;
        }
        return controller;
    }
    return nullptr;
}

} // namespace

PhoneWindow::PhoneWindow(const QSize &size, QWidget *parent)
    : QWidget(parent)
    , m_portraitSize(size.isValid() && !size.isEmpty() ? size : kDefaultSize)
{
    setFixedSize(m_portraitSize);
    setWindowTitle(QStringLiteral("OrbitCampus"));
    // A white window painted by itself: a style sheet here would put every
    // widget of every screen under the style sheet engine.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (!keyWindowSlot())
        keyWindowSlot() = this;
}

PhoneWindow::~PhoneWindow()
{
    if (m_root) {
        delete m_root.data();
    }
}

PhoneWindow *PhoneWindow::keyWindow()
{
    return keyWindowSlot();
}

void PhoneWindow::makeKeyAndVisible()
{
    keyWindowSlot() = this;
    show();
}

ViewController *PhoneWindow::topViewController() const
{
    return const_cast<ViewController *>(deciding(m_root));
}

void PhoneWindow::setRootViewController(ViewController *controller)
{
    if (controller == m_root)
        return;
    QPointer<ViewController> old = m_root;
    const bool onScreen = isVisible();
    if (old && onScreen)
        old->beginAppearanceTransition(false, false);
    m_root = controller;
    m_rootHeld = false;
    if (controller) {
        // Its screen measures text as it is built.
        FontWarmup::awaitConfiguration();
        controller->setParent(this);
        controller->setGeometry(rect());
        controller->loadViewIfNeeded();
        if (onScreen)
            controller->beginAppearanceTransition(true, false);
        controller->show();
        controller->lower();
    }
    if (old) {
        if (onScreen)
            old->endAppearanceTransition();
        old->hide();
        old->deleteLater(); // with whatever it presents
    }
    if (controller && onScreen)
        controller->endAppearanceTransition();
}

bool PhoneWindow::rotateTo(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return true;
    const auto *front = deciding(m_root);
    if (front) {
        // Containers answer with the screen they show. A screen that does not
        // turn still never stays on a side it cannot show (left there by a
        // screen before it): turning to one it can show is allowed.
        const int supported = front->supportedInterfaceOrientations();
        const bool stranded = !(supported & int(m_orientation));
        if (!(supported & int(orientation)) || (!front->shouldAutorotate() && !stranded))
            return false;
    }
    m_orientation = orientation;
    const bool landscape = orientation == InterfaceOrientation::LandscapeLeft
        || orientation == InterfaceOrientation::LandscapeRight;
    setFixedSize(landscape ? m_portraitSize.transposed() : m_portraitSize);
    return true;
}

void PhoneWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

void PhoneWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!keyWindowSlot() || !keyWindowSlot()->isVisible())
        keyWindowSlot() = this;
    if (m_root)
        m_root->setGeometry(rect());
    if (!m_rootHeld)
        rootAppears();
}

void PhoneWindow::rootAppears()
{
    // What shows is the screen in front, which may be presented over the root.
    if (auto *front = topViewController()) {
        front->beginAppearanceTransition(true, false);
        front->endAppearanceTransition();
    }
}

void PhoneWindow::holdRoot()
{
    if (!m_root || m_rootHeld || isVisible())
        return;
    m_rootHeld = true;
    m_root->hide();
}

void PhoneWindow::revealRoot()
{
    if (!m_rootHeld)
        return;
    m_rootHeld = false;
    if (!m_root)
        return;
    m_root->show();
    m_root->lower();
    if (isVisible())
        rootAppears();
}

void PhoneWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    auto *front = m_rootHeld ? nullptr : topViewController();
    if (front && !event->spontaneous()) {
        front->beginAppearanceTransition(false, false);
        front->endAppearanceTransition();
    }
}

void PhoneWindow::resizeEvent(QResizeEvent *)
{
    if (m_root)
        m_root->setGeometry(rect());
}

QSize parseScreenSize(QStringList &arguments, QString *error)
{
    // A caller that takes the error tells it in its own words (the tours
    // stop on it); the app goes on at the default size and says so.
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        else
            qWarning("%s, using 375x667", qPrintable(why));
    };
    QSize size = PhoneWindow::kDefaultSize;
    for (int i = 0; i < arguments.size(); ++i) {
        QString value;
        int take = 0;
        if (arguments.at(i) == QLatin1String("--screen")) {
            take = 1;
            if (i + 1 < arguments.size()) {
                value = arguments.at(i + 1);
                take = 2;
            }
        } else if (arguments.at(i).startsWith(QLatin1String("--screen="))) {
            value = arguments.at(i).mid(9);
            take = 1;
        } else {
            continue;
        }
        static const QRegularExpression pattern(QStringLiteral("^(\\d{2,4})[xX](\\d{2,4})$"));
        const auto match = pattern.match(value);
        if (match.hasMatch()) {
            const int w = match.captured(1).toInt();
            const int h = match.captured(2).toInt();
            if (w >= 200 && h >= 200 && w <= 2000 && h <= 2000)
                size = QSize(w, h);
            else
                refuse(QStringLiteral("--screen %1: out of range (200 to 2000 points a side)").arg(value));
        } else {
            refuse(QStringLiteral("--screen %1: expected WxH").arg(value));
        }
        arguments.remove(i, take);
        --i;
    }
    return size;
}

} // namespace platform
