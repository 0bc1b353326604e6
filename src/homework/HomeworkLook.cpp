/*
 * Measures text, builds row parts, loads pictures and guards page loads for the homework screens.
 * A row is put together by buildRowCard and pictureViews, then filled by layoutPictures and
 * layoutRowVideo; its pictures go through loadPicture, which turns paths into addresses with
 * pictureURL. Clips are played by one shared LQSmallVideoManager, so a screen hands over its table
 * through attachVideoTable, and does so again each time it appears. ListLoads gives each request a
 * check that its reply must call.
 */
#include "homework/HomeworkLook.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextColor.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace HomeworkLook {

QColor green()
{
    return QColor::fromRgbF(0.3f, 0.5f, 0.17f);
}

QColor background()
{
    return QColor(244, 244, 244);
}

double screenWidth()
{
    return UIScreenBounds::width();
}

double screenHeight()
{
    return UIScreenBounds::height();
}

// Empty text or a width of 0 or less takes no height. Otherwise the text is wrapped in a box far
// taller than needed, so only the width limits it. The scaled height is rounded up so the last
// line is not cut: a box 17 high becomes 17.06 and returns 18.
double measure(const QString &text, double width)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    QFont font;
    font.setPixelSize(14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF metrics(font);
    const auto box = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    // 14.05 points rather than 14: the rows were laid out for that size.
    return std::ceil(box.height() * 14.05 / 14.0);
}

QString typeIconName(const QString &type)
{
    static const QStringList known = {QStringLiteral("亲子作业"), QStringLiteral("课堂作业"), QStringLiteral("手工作业")};
    return known.contains(type) ? type : QStringLiteral("其他作业");
}

QString pictureURL(const QString &path)
{
    // The test is case-sensitive, and other schemes count as paths under the main base.
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    // One arg call with both strings fills the two marks in a single pass, so a percent sequence
    // inside the base is not mistaken for a mark.
    return QStringLiteral("%1/%2").arg(ServiceConfig::mainBase(), path);
}

void loadPicture(platform::ImageView *view, const QString &path, const QString &placeholder)
{
    const auto image = placeholder.isEmpty() ? QImage() : platform::imageNamed(placeholder);
    if (path.isEmpty()) {
        // Without the cancel, a load started earlier for this view could finish later and replace
        // the placeholder.
        view->cancelCurrentImageLoad();
        view->setImage(image);
        return;
    }
    view->setImageWithURL(QUrl(pictureURL(path)), image);
}

// Creates and styles the parts but gives them no geometry; the caller lays them out.
RowCard buildRowCard(QWidget *row, const QString &cardName, const QColor &textColor)
{
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, background());
    row->setPalette(palette);
    RowCard parts;
    parts.card = new QWidget(row);
    parts.card->setObjectName(cardName);
    // The id selector limits the white background to the card itself; a bare rule would pass down
    // to its labels and picture area.
    parts.card->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(cardName));
    parts.head = new platform::ImageView(parts.card);
    // A radius of 20 gives a full circle only when the head is laid out 40 by 40.
    parts.head->setCornerRadius(20);
    parts.head->setBorder(1, Qt::white);
    parts.name = platform::plainLabel(parts.card, 16, Qt::black, true);
    parts.time = platform::plainLabel(parts.card, 12, Qt::darkGray);
    parts.text = platform::plainLabel(parts.card, 14, textColor);
    parts.text->setWordWrap(true);
    parts.text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    parts.pictures = new QWidget(parts.card);
    return parts;
}

platform::ProgressHUD *showLoading(QWidget *screen)
{
    auto *hud = platform::ProgressHUD::showHUDAddedTo(screen, true);
    hud->setDimBackground(true);
    hud->setLabelText(QStringLiteral("正在加载最新班级作业..."));
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}

// Each check must be called once per reply, since every call lowers the pending count that busy()
// reads. Example: a first page gets generation 1, a further page also 1, then a refresh gets 2.
// The first two replies now fail the comparison, yet all three bring pending back to 0.
std::function<bool()> ListLoads::begin(QObject *screen, bool restart)
{
    if (restart)
        ++m_state->generation;
    ++m_state->pending;
    // The state is held by shared pointer, so a reply arriving after the ListLoads object is gone
    // still has valid counters to work on.
    return [state = m_state, generation = m_state->generation, alive = QPointer<QObject>(screen)] {
        --state->pending;
        return alive && generation == state->generation;
    };
}

// The HUD is hidden before the staleness test, so a dropped reply also takes down its own HUD. It
// is held weakly because it may be destroyed with the screen first.
std::function<bool()> ListLoads::beginFirstPage(QWidget *screen)
{
    QPointer<platform::ProgressHUD> progress(showLoading(screen));
    return [progress, current = begin(screen, true)] {
        if (progress)
            progress->hide(true);
        return current();
    };
}

} // namespace HomeworkLook

#include "video/LQSmallVideoCell.h"
#include "video/LQSmallVideoManager.h"
#include "platform/ui/TableView.h"
#include "service/OCContentModel.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"
#include "ui/ScreenShowing.h"

namespace HomeworkLook {

QList<platform::ImageView *> pictureViews(QWidget *parent, QObject *context,
                                          const std::function<void(int index)> &tapped)
{
    QList<platform::ImageView *> views;
    for (int i = 0; i < 3; ++i) {
        auto *view = new platform::ImageView(parent);
        view->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        view->setBackgroundColor(QColor(211, 211, 211));
        view->setTag(2000 + i);
        view->setUserInteractionEnabled(true);
        view->hide();
        // Each connection holds its own copy of the function and the index, so the caller may pass
        // a temporary.
        QObject::connect(view, &platform::ImageView::tapped, context, [tapped, i] { tapped(i); });
        views.append(view);
    }
    return views;
}

void layoutPictures(const QList<platform::ImageView *> &views, const QStringList &thumbnails,
                    const QStringList &images, const QRectF &single, qreal x, qreal y, qreal side)
{
    // The thumbnail count alone picks the layout. With x 10 and side 100, three thumbnails land at
    // 10, 114 and 218; with two, the third view hides; with five, the last two get no view.
    const auto n = thumbnails.size();
    for (int i = 0; i < views.size(); ++i) {
        auto *view = views.at(i);
        // Decoded at the size shown: a screen of rows holds many of these, and
        // the photo browser loads the whole picture from its own address.
        if (n == 1 && i == 0) {
            view->setGeometry(single.toRect());
            // Must follow setGeometry, whose size it reads, and precede the load it is meant for.
            view->setDecodeSize(view->size());
            // Falls back to the thumbnail when the list of full-size pictures is empty.
            loadPicture(view, images.value(0, thumbnails.value(0)));
            view->show();
        } else if (n >= 2 && i < n) {
            view->setGeometry(QRectF(x + i * (side + 4), y, side, side).toRect());
            view->setDecodeSize(view->size());
            loadPicture(view, thumbnails.at(i));
            view->show();
        } else {
            // Stops a load from the view's earlier content from finishing into a hidden view.
            view->cancelCurrentImageLoad();
            view->hide();
        }
    }
}

void layoutRowVideo(LQSmallVideoCell *cell, const OCContentModel &content, const platform::IndexPath &indexPath)
{
    const auto video = content.videoModel();
    if (!video || video->videoPath.isEmpty()) {
        cell->videoView()->hide();
        return;
    }
    cell->videoView()->show();
    cell->videoView()->raise();
    auto *manager = LQSmallVideoManager::sharedInstance();
    manager->singleTapResponse(cell);
    manager->layoutVideoWithModel(*video, cell, indexPath);
}

void attachVideoTable(platform::ViewController *screen, platform::TableView *table, bool fresh)
{
    // The manager is shared by all screens, so the latest call decides whose table and presenter
    // it holds.
    auto *manager = LQSmallVideoManager::sharedInstance();
    if (fresh)
        manager->setDownloadingCellIndexDic({});
    manager->setVideoTableVC(screen);
    manager->setVideoTable(table);
}

void followVideoTable(platform::ViewController *screen, platform::TableView *table, const QString &pageName)
{
    ScreenShowing::logPageView(screen, pageName, ScreenShowing::From::WillAppear);
    // The handler may outlive the table, so it holds the table weakly.
    QPointer<platform::TableView> rows(table);
    ScreenShowing::on(screen, ScreenShowing::Step::WillAppear, [screen, rows](bool) {
        if (!rows)
            return;
        // Attached before the reload, so rows laid out by it meet this table in the manager.
        // Passing false keeps the map of downloading rows across visits.
        attachVideoTable(screen, rows, false);
        rows->reloadData();
    });
    ScreenShowing::on(screen, ScreenShowing::Step::WillDisappear, [](bool) { LQSmallVideoManager::cancelAllVideo(); });
}

void stopRowVideo(const OCContentModel &content)
{
    const auto video = content.videoModel();
    // The manager knows a clip by its local path, so the remote path is converted first.
    if (video && !video->videoPath.isEmpty())
        LQSmallVideoManager::cancelVideo(LQSmallVideoManager::localPathForVideoPath(video->videoPath));
}

void openPhotos(platform::ViewController *screen, const QStringList &images, const QStringList &thumbnails,
                const QList<platform::ImageView *> &views, int index)
{
    // The early return also protects the clamp below, whose upper bound would be -1 for an empty
    // list.
    if (images.isEmpty() || !screen)
        return;
    QList<THCPhotoModelPtr> photos;
    for (int i = 0; i < images.size(); ++i) {
        auto photo = std::make_shared<THCPhotoModel>();
        // Where there are fewer thumbnails than pictures, the full-size address stands in.
        photo->thumbnailPhotoURL = QUrl(pictureURL(thumbnails.value(i, images.at(i))));
        photo->originalphotoURL = QUrl(pictureURL(images.at(i)));
        // The fourth and later pictures have no view of their own: they zoom from the last one.
        if (!views.isEmpty())
            photo->setSourceImageView(views.at(std::min<qsizetype>(i, views.size() - 1)));
        photos.append(photo);
    }
    auto *browser = new THCPhotoBrowser;
    browser->setPhotoArray(photos);
    // An index out of range is moved to the nearest picture: with three images, 5 opens the last
    // and -1 the first.
    browser->presentFromViewController(screen, std::clamp<int>(index, 0, int(images.size()) - 1));
}

} // namespace HomeworkLook
