/*
 * Shows a map with the user's location and can pin the places found for a text. The search answers
 * through a callback that adds the pins, and the map reports selections to this screen only
 * between appearing and disappearing.
 */
#include "ui/LQMapManagerViewController.h"

#include "platform/map/PoiSearch.h"
#include "platform/ui/ImageNamed.h"
#include "service/ServiceConfig.h"

#include <QPointer>

LQMapManagerViewController::LQMapManagerViewController(QWidget *parent)
    : platform::ViewController(parent)
{
}

void LQMapManagerViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    m_mapView = new platform::MapView(this);
    // Map and search exist only from here on, so geocoderAndAnnotation() with a text needs the
    // view loaded first.
    m_search = new platform::PoiSearch(QUrl(ServiceConfig::mainBase()), this);
    m_mapView->setShowsUserLocation(true);
    m_mapView->setZoomLevel(5);
    m_mapView->setRotateEnabled(false);
}

void LQMapManagerViewController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    // A resize may arrive before viewDidLoad() has made the map.
    if (m_mapView)
        m_mapView->setGeometry(rect());
}

void LQMapManagerViewController::geocoderAndAnnotation(const QString &text)
{
    if (text.isEmpty())
        return;
    // The callback holds a guarded pointer, so an answer that comes after this screen is destroyed
    // is dropped, as is one with an error.
    QPointer<LQMapManagerViewController> self(this);
    m_search->geocodeAddressString(text, [self, text](const QList<platform::Coordinate> &places, int error) {
        if (!self || error != platform::PoiSearch::NoError)
            return;
        for (const auto &place : places)
            self->m_mapView->addAnnotation({place, text, {}});
    });
}

void LQMapManagerViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    m_mapView->viewWillAppear();
    m_mapView->setDelegate(this);
}

void LQMapManagerViewController::viewWillDisappear(bool animated)
{
    platform::ViewController::viewWillDisappear(animated);
    m_mapView->viewWillDisappear();
    // Pairs with viewWillAppear(), so the map holds no pointer to a screen that has gone out of
    // view.
    m_mapView->setDelegate(nullptr);
}

void LQMapManagerViewController::didSelectAnnotationView(platform::MapView *, platform::MapAnnotationView *view)
{
    view->setImage(platform::imageNamed(QStringLiteral("annotation.png")));
}
