/*
 * Looks up a search text once the view loads, pins each place found and centres the map on the
 * first. The title and the text come from the two names set beforehand, and the lookup answers
 * through a callback. Map delegate calls reach this screen only while it is appearing or shown.
 */
#include "ui/LQMapViewController.h"

#include "platform/map/PoiSearch.h"
#include "platform/ui/ImageNamed.h"
#include "service/ServiceConfig.h"

#include <QPointer>

LQMapViewController::LQMapViewController(QWidget *parent)
    : CommonViewController(parent)
{
}

void LQMapViewController::viewDidLoad()
{
    CommonViewController::viewDidLoad();
    m_mapView = new platform::MapView(this);
    m_search = new platform::PoiSearch(QUrl(ServiceConfig::mainBase()), this);
    // Both names are read only here: a name set after loading changes neither the title nor the
    // pins.
    setTitleMessage(m_nearbyName);
    setShowLeft(true);
    setShowRight(false);
    m_mapView->setShowsUserLocation(true);
    m_mapView->setRotateEnabled(false);
    geocoderAndAnnotation(m_searcherName);
}

void LQMapViewController::resizeEvent(QResizeEvent *event)
{
    CommonViewController::resizeEvent(event);
    if (m_mapView)
        m_mapView->setGeometry(rect());
}

void LQMapViewController::geocoderAndAnnotation(const QString &text)
{
    if (text.isEmpty())
        return;
    // Guards against an answer arriving after the screen is gone.
    QPointer<LQMapViewController> self(this);
    m_search->geocodeAddressString(text, [self, text](const QList<platform::Coordinate> &places, int error) {
        if (!self || error != platform::PoiSearch::NoError)
            return;
        for (const auto &place : places)
            self->m_mapView->addAnnotation({place, text, {}});
        // With no places found the map keeps its centre, and first() is not called on an empty
        // list.
        if (!places.isEmpty())
            self->m_mapView->setCenterCoordinate(places.first());
    });
}

void LQMapViewController::viewWillAppear(bool animated)
{
    CommonViewController::viewWillAppear(animated);
    m_mapView->viewWillAppear();
    // Set on each appearance, because viewWillDisappear() clears it.
    m_mapView->setDelegate(this);
}

void LQMapViewController::viewWillDisappear(bool animated)
{
    CommonViewController::viewWillDisappear(animated);
    m_mapView->viewWillDisappear();
    m_mapView->setDelegate(nullptr);
}

void LQMapViewController::didSelectAnnotationView(platform::MapView *, platform::MapAnnotationView *view)
{
    view->setImage(platform::imageNamed(QStringLiteral("annotation.png")));
}
