#include "notices/SidePanelContainer.h"

#include "platform/ui/NavigationController.h"
#include "ui/ScreenShowing.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

QPixmap blurred(const QPixmap &source)
{
    if (source.isNull())
        return source;
    QGraphicsScene scene;
    auto *item = scene.addPixmap(source);
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(12);
    item->setGraphicsEffect(blur);
    QPixmap out(source.size());
    out.fill(Qt::white);
    QPainter painter(&out);
    scene.render(&painter, QRectF(), QRectF(source.rect()));
    painter.fillRect(out.rect(), QColor(255, 255, 255, 90)); // light style
    return out;
}

} // namespace

SidePanelContainer::SidePanelContainer(platform::ViewController *content, platform::ViewController *panel,
                                       QWidget *parent)
    : platform::ViewController(parent)
    , m_content(content)
    , m_panel(panel)
{
    m_content->setParent(this);
    m_content->setParentViewController(this);
    m_panel->setParent(this);
    m_panel->setParentViewController(this);
    m_panel->hide();
    ScreenShowing::hideNavigationBar(this);
}

SidePanelContainer::~SidePanelContainer() = default;

void SidePanelContainer::viewDidLoad()
{
    m_content->loadViewIfNeeded();
    m_content->show();
    m_blur = new QLabel(this);
    m_blur->hide();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(250);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { place(value.toReal()); });
    place(0);
}

QList<platform::ViewController *> SidePanelContainer::childViewControllersForAppearance() const
{
    QList<platform::ViewController *> children;
    if (m_content)
        children.append(m_content);
    if (m_panel && m_shown)
        children.append(m_panel);
    return children;
}

void SidePanelContainer::showPanel(bool animated)
{
    // Showing an open panel leaves it as it is.
    if (!m_panel || m_shown)
        return;
    loadViewIfNeeded();
    m_blur->setPixmap(blurred(m_content ? m_content->grab() : QPixmap()));
    m_panel->loadViewIfNeeded();
    const bool visible = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (visible)
        m_panel->beginAppearanceTransition(true, animated);
    m_shown = true;
    m_blur->show();
    m_blur->raise();
    m_panel->show();
    m_panel->raise();
    m_animation->stop();
    if (animated) {
        m_animation->setStartValue(m_fraction);
        m_animation->setEndValue(1.0);
        m_animation->start();
    } else {
        place(1);
    }
    if (visible)
        m_panel->endAppearanceTransition();
    if (m_delegate)
        m_delegate->sidePanelDidShow(this);
}

void SidePanelContainer::hidePanel(bool animated)
{
    if (!m_shown || !m_panel)
        return;
    const bool visible = appearance() == Appearance::Appeared;
    if (visible)
        m_panel->beginAppearanceTransition(false, animated);
    m_shown = false;
    m_animation->stop();
    place(0);
    m_panel->hide();
    m_blur->hide();
    if (visible)
        m_panel->endAppearanceTransition();
    if (m_delegate)
        m_delegate->sidePanelDidHide(this);
}

void SidePanelContainer::place(qreal fraction)
{
    m_fraction = fraction;
    if (m_content)
        m_content->setGeometry(rect());
    if (m_blur)
        m_blur->setGeometry(rect());
    if (m_panel) {
        const int width = qMin(m_panelWidth, this->width());
        m_panel->setGeometry(this->width() - qRound(width * fraction), 0, width, height());
    }
}

void SidePanelContainer::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    place(m_fraction);
}

void SidePanelContainer::mousePressEvent(QMouseEvent *event)
{
    // A tap on the blurred content closes the panel.
    if (m_shown && event->position().x() < width() - m_panelWidth)
        hidePanel(true);
    else
        platform::ViewController::mousePressEvent(event);
}
