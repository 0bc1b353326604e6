#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QObject;
class QWidget;
namespace platform {
class ImageView;
class ProgressHUD;
} // namespace platform

// What the homework screens and records share: colours, the screen size the
// row heights are computed for, picture addresses, the type icons and the
// text measure of the rows.
namespace HomeworkLook {

[[nodiscard]] QColor green();      // red 0.3, green 0.5, blue 0.17
[[nodiscard]] QColor background(); // grey 244
[[nodiscard]] double screenWidth();
[[nodiscard]] double screenHeight();

// Height of `text` in the system font of 14.05 points wrapped within `width`.
[[nodiscard]] double measure(const QString &text, double width);

// The icon of a homework type. Types are free text that any teacher can
// make up, so only the three built-in names have icons of their own; every
// other text shows "其他作业" and never names a resource.
[[nodiscard]] QString typeIconName(const QString &type);

// A path beginning "http://" or "https://" unchanged, else main base + "/" + path.
[[nodiscard]] QString pictureURL(const QString &path);
// Loads `path` into the view (the placeholder while it loads; none: the placeholder).
void loadPicture(platform::ImageView *view, const QString &path, const QString &placeholder = {});

// The white card a homework or submission row draws on the list's grey: a
// round head picture, the name, the time, the wrapping text and the area the
// pictures and the clip go in.
struct RowCard
{
    QWidget *card = nullptr;
    platform::ImageView *head = nullptr;
    QLabel *name = nullptr;
    QLabel *time = nullptr;
    QLabel *text = nullptr;
    QWidget *pictures = nullptr;
};
[[nodiscard]] RowCard buildRowCard(QWidget *row, const QString &cardName, const QColor &textColor);

// The dimming "正在加载最新班级作业..." over a homework list while its first page loads.
platform::ProgressHUD *showLoading(QWidget *screen);

// The page loads of a list screen. A reply is applied only while its load is
// the newest one (a refresh or a class switch makes the older ones stale) and
// its screen lives; every reply, applied or dropped, ends its load.
class ListLoads
{
public:
    // The check a reply makes before it is applied. `restart` (a first page)
    // makes the loads before it stale; a further page keeps them.
    [[nodiscard]] std::function<bool()> begin(QObject *screen, bool restart);
    // A first page under showLoading's HUD, which the check ends.
    [[nodiscard]] std::function<bool()> beginFirstPage(QWidget *screen);
    [[nodiscard]] bool busy() const { return m_state->pending > 0; }

private:
    struct State
    {
        int generation = 0;
        int pending = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace HomeworkLook

class OCContentModel;
namespace platform {
class ViewController;
}
class LQSmallVideoCell;
namespace platform {
struct IndexPath;
class TableView;
}

namespace HomeworkLook {

// The three picture views of a row (tags 2000-2002, hidden, aspect fill,
// light grey); a tap on one reports its index while `context` lives.
[[nodiscard]] QList<platform::ImageView *> pictureViews(QWidget *parent, QObject *context,
                                                       const std::function<void(int index)> &tapped);
// One picture fills `single` from its full-size address; two or more show
// the first three thumbnails as squares of `side` from (x, y), 4 apart; the
// views without a picture hide.
void layoutPictures(const QList<platform::ImageView *> &views, const QStringList &thumbnails,
                    const QStringList &images, const QRectF &single, qreal x, qreal y, qreal side);
// A row's clip: the video area shows and the short-video manager lays the
// clip into it when the content has one; hidden otherwise.
void layoutRowVideo(LQSmallVideoCell *cell, const OCContentModel &content, const platform::IndexPath &indexPath);
// A list screen's share of the short-video manager: its rows and its presenter
// (`fresh` starts a new map of downloading rows, as a screen does on loading).
void attachVideoTable(platform::ViewController *screen, platform::TableView *table, bool fresh);
// A list screen with clips coming and going, from now on: its page view
// logged, its rows given back to the short-video manager (and redrawn) as it
// will appear, every clip stopped as it will disappear.
void followVideoTable(platform::ViewController *screen, platform::TableView *table, const QString &pageName);
// Stops the inline playback of a row's clip (when it has one).
void stopRowVideo(const OCContentModel &content);

// Opens the photo viewer over `screen` at `index`: one item per full-size
// picture, zooming from the row's view of the same index where it has one.
void openPhotos(platform::ViewController *screen, const QStringList &images, const QStringList &thumbnails,
                const QList<platform::ImageView *> &views, int index);

} // namespace HomeworkLook
