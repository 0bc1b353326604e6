#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Stops of the app tour: the real app, signed in against a private emulator,
// walked to each screen and pictured. Each feature adds its stops in its own
// file under tools/tour/stops/ with a static registration:
//
//   static const bool registered = AppTour::addStop({
//       .name = "notices-list", .account = AppTour::kTeacher, .order = 400,
//       .go = [] { ...push the screen onto AppDelegate::shared()->selectedNavViewController()... },
//   });
namespace AppTour {

inline const QString kTeacher = QStringLiteral("13800000001"); // demo teacher
inline const QString kDirector = QStringLiteral("13800000000"); // demo director

struct Stop
{
    QString name;              // picture file name, without ".png"
    QString account = kTeacher; // signed in before `go` runs; empty: signed out
    int order = 1000;          // stops run by order, then by name
    // Walks from the tab bar (home tab in front, nothing pushed) to the screen.
    std::function<void()> go;
    // The picture is taken once this answers true (data arrived), or after
    // the timeout; no predicate: after settleMs.
    std::function<bool()> ready;
    int settleMs = 600;
    int timeoutMs = 8000;
};

bool addStop(Stop stop);
[[nodiscard]] const std::vector<Stop> &stops();

// While the tour runs: sends `payload` through the emulator's push gateway to
// the signed-in user's device ("alias" user<id>); true once a device got it.
bool sendPush(const QJsonObject &payload);
// The runner installs the sender.
void setPushSender(std::function<bool(const QJsonObject &)> sender);

// While the tour runs: the watch password the live server would give the user
// of `phone` for live room `room` ("" when unknown).
QString roomTicket(const QString &room, const QString &phone);
void setRoomTicketSource(std::function<QString(const QString &room, const QString &phone)> source);

// The window as drawn, as the tour pictures it. A web page is drawn by its
// engine into a surface of its own, which a widget grab leaves blank: under
// a window system (Xvfb too) the page's part is taken from the screen's pixels.
[[nodiscard]] QImage picture(QWidget *window);

} // namespace AppTour
