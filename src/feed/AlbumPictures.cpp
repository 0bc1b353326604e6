/*
 * Supplies the shared parts of the album's compose screens. buildComposePage sets up the bar
 * button, the scrolling page and the add button, and runs the caller's callbacks on a tap.
 * offerSources asks for camera or library and returns the choice as an image or as paths, the two
 * forms pictureCell can draw; closeButton then sits on such a cell. Sheet, picker and image
 * request answer later, so their callbacks check through a QPointer that the screen or cell still
 * exists.
 */
#include "feed/AlbumPictures.h"
#include "feed/FeedSupport.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"
#include "ui/THCAssetsPickerController.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Hands the picker's photos on; lives as long as the picker.
class PickedPhotos final : public QObject, public THCAssetsPickerControllerDelegate
{
public:
    PickedPhotos(QObject *owner, std::function<void(const QStringList &)> picked)
        : QObject(owner)
        , m_picked(std::move(picked))
    {
    }
    void assetsPickerController(THCAssetsPickerController *, const QList<platform::PhotoAsset> &assets) override
    {
        // Reduces the assets to their paths, which pictureCell later turns back into assets.
        QStringList paths;
        for (const auto &asset : assets)
            paths.append(asset.path());
        if (m_picked)
            m_picked(paths);
    }

private:
    std::function<void(const QStringList &)> m_picked;
};

} // namespace

namespace AlbumPictures {

void offerSources(platform::ViewController *screen, std::function<int()> room, std::function<void()> full,
                  std::function<void(const QImage &)> taken, std::function<void(const QStringList &)> picked)
{
    // Takes the keyboard focus away from a field being edited before the sheet appears.
    screen->setFocus();
    QPointer<platform::ViewController> owner(screen);
    auto *sheet = new HSActionSheet(
        QString(), QStringLiteral("取消"), QString(), {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
        [owner, room, full, taken, picked](int index, bool cancelled) {
            // The screen may have gone while the sheet was open. Index 0 is the camera and 1 the
            // library, in the order of the titles above.
            if (!owner || cancelled)
                return;
            if (index == 0) {
                // This branch does not ask room(), so a limit on camera pictures has to be applied
                // in `taken`.
                BaseImagePickerController::pickOne(owner, BaseImagePickerController::SourceType::Camera, false,
                                                   [owner, taken](const QImage &picture) {
                                                       if (owner)
                                                           taken(picture);
                                                   });
                return;
            }
            if (index != 1)
                return;
            // Asked when the library is chosen, not when the sheet is built, so the count is
            // current. With 5 places left the picker allows 5 photos; at 0 or below `full` runs
            // and no picker is made.
            const int left = room();
            if (left <= 0) {
                full();
                return;
            }
            auto *picker = new THCAssetsPickerController;
            picker->maximalSelectedNum = left;
            picker->showAllAssetsAtFirst = true;
            picker->alertWithoutPhotos = FeedSupport::kNoPhotoAccess;
            // The picker is the parent of this object, so the two are destroyed together and
            // nothing else needs to keep it.
            auto *delegate = new PickedPhotos(picker, [owner, picked](const QStringList &paths) {
                if (owner)
                    picked(paths);
            });
            picker->setDelegate(delegate);
            owner->presentViewController(picker, true);
        });
    sheet->show();
}

platform::ImageView *pictureCell(QWidget *parent, const QVariant &picture, int side)
{
    auto *cell = new platform::ImageView(parent);
    cell->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    cell->setBackgroundColor(QColor(230, 230, 230));
    // Twice the side, to stay sharp on dense displays: a cell of 70 asks for 140 x 140 pixels.
    const QSize pixels = QSize(side, side) * 2;
    // The exact type decides, since canConvert alone also accepts other types that can turn into
    // an image. A value that is neither image nor string leaves the grey cell.
    if (picture.canConvert<QImage>() && picture.typeId() == QMetaType::QImage) {
        // Expanding makes the shorter side fit and lets the longer one run over: 400 x 200 becomes
        // 280 x 140, and the cell's aspect fill deals with the rest.
        cell->setImage(picture.value<QImage>().scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else if (picture.typeId() == QMetaType::QString) {
        // The cell may be deleted before the photo arrives; until then it shows its grey
        // background.
        QPointer<platform::ImageView> target(cell);
        platform::PhotoLibrary::shared().requestImage(
            platform::PhotoLibrary::assetForFile(picture.toString()), pixels,
            platform::PhotoLibrary::ContentMode::AspectFill, cell, [target](const QImage &image) {
                if (target)
                    target->setImage(image);
            });
    }
    // Qt keeps a child hidden when it is added to a parent already on screen, so it is shown
    // explicitly.
    cell->show();
    return cell;
}

QPushButton *closeButton(platform::ImageView *cell, int side)
{
    auto *button = new QPushButton(cell);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("talkrecord_photo_close")))));
    button->setIconSize(QSize(24, 24));
    // Flush with the top right corner: in a cell of 70 the button starts at x = 46.
    button->setGeometry(side - 24, 0, 24, 24);
    button->show();
    return button;
}

QLabel *rowLabel(QWidget *parent, const QString &text, const QRect &frame)
{
    auto *label = new QLabel(text, parent);
    label->setFont(UIScreenBounds::systemFont(16));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(QColor::fromRgbF(0.28, 0.53, 0.25).name()));
    label->setGeometry(frame);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Not shown here, unlike the picture cell, so a caller adding it to a visible parent has to
    // call show().
    return label;
}

QPushButton *flatButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

ComposePage buildComposePage(platform::ViewController *screen, const QString &pageName, int side,
                             std::function<void()> publish, std::function<void()> add)
{
    ComposePage page;
    QPointer<platform::ViewController> guard(screen);
    // The bar item keeps its own copy of the callback, and the guard makes a tap do nothing once
    // the screen is gone.
    page.publish = new platform::BarButtonItem(QStringLiteral("发表"), [guard, publish = std::move(publish)] {
        if (guard && publish)
            publish();
    });
    screen->navigationItem()->setRightBarButtonItem(page.publish);
    page.scroll = new QScrollArea(screen);
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.content = new QWidget;
    page.content->setObjectName(pageName);
    // The selector uses the object name so that the white background stays on the page and is not
    // inherited by its child widgets.
    page.content->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(pageName));
    // The scroll area takes ownership of the page. Its widgetResizable is left off, so the page
    // does not follow the viewport; the caller has to size it, as well as the scroll area, the
    // head and the add button.
    page.scroll->setWidget(page.content);
    page.head = new QWidget(page.content);
    page.add = flatButton(page.head);
    page.add->setIcon(QIcon(QPixmap::fromImage(platform::imageNamed(QStringLiteral("photo_add")))));
    page.add->setIconSize(QSize(side, side));
    // With the screen as context object Qt drops the connection when the screen is destroyed, so
    // no guard is needed here.
    QObject::connect(page.add, &QPushButton::clicked, screen, [add = std::move(add)] {
        if (add)
            add();
    });
    return page;
}

} // namespace AlbumPictures
