/*
 * Shows one place on a map with a pin that carries its address. The point and the address are read
 * once, as the view loads, so they must be set before that; the map then asks viewForAnnotation()
 * for the pin's view.
 */
#include "chat/TCLocationShowViewController.h"

#include "platform/ui/ImageNamed.h"

TCLocationShowViewController::TCLocationShowViewController(QWidget *parent) : BaseViewController(parent) {}

void TCLocationShowViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setLeftItemWithWithTitle({});
    setTitleMessage(QStringLiteral("位置"));
    m_mapView = new platform::MapView;
    m_mapView->setZoomLevel(kZoomLevel);
    m_mapView->setRotateEnabled(false);
    // Set before the annotation is added, so the map already has someone to ask for its view.
    m_mapView->setDelegate(this);
    m_mapView->setCenterCoordinate(m_location, false);
    m_mapView->addAnnotation({m_location, QStringLiteral(" %1 ").arg(m_address), {}});
    m_mapView->setParent(view());
    resizeEvent(nullptr);
    // Qt keeps a child hidden when it joins a parent that is already visible, until it is shown
    // explicitly.
    m_mapView->show();
}

void TCLocationShowViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Under the bar to the bottom edge: the screen hides the tab bar.
    if (m_mapView)
        m_mapView->setGeometry(0, topLayoutGuide(), width(), qMax(0, height() - topLayoutGuide()));
}

platform::MapAnnotationView *TCLocationShowViewController::viewForAnnotation(platform::MapView *mapView,
                                                                            const platform::PointAnnotation &annotation)
{
    if (auto *reused = mapView->dequeueReusableAnnotationView(kAnnotationId)) {
        // A reused view already has its image and size; only the annotation changes.
        reused->setAnnotation(annotation);
        return reused;
    }
    auto *pin = new platform::MapAnnotationView(annotation, kAnnotationId);
    pin->setAnimatesDrop(true);
    pin->setPinColor(1);
    pin->setImage(platform::imageNamed(QStringLiteral("chooser-moment-icon-place"))); // drawn at the view's size
    pin->resize(kPinSize, kPinSize);
    return pin;
}
