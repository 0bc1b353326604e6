/*
 * Runs a one-picture picker as a navigation controller holding either a camera screen or a library
 * grid. viewDidLoad chooses the screen from the requested source, and both screens deliver through
 * finishWithImage or cancel, which pass the outcome to the delegate. pickOne wraps this in two
 * callbacks by installing a relay as the delegate. The screens hold the picker through QPointer,
 * because captures and image requests can answer after it is gone. The source and editing flag are
 * to be set before presenting.
 */
#include "ui/BaseImagePickerController.h"

#include "platform/media/CameraCaptureSource.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "ui/ScreenLook.h"
#include "ui/THCAssetsCell.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

const QString BaseImagePickerController::kOriginalImageKey = QStringLiteral("UIImagePickerControllerOriginalImage");
const QString BaseImagePickerController::kEditedImageKey = QStringLiteral("UIImagePickerControllerEditedImage");
const QString BaseImagePickerController::kTakePhotoTitle = QStringLiteral("拍照");
const QString BaseImagePickerController::kCancelTitle = QStringLiteral("取消");

namespace {

// Crops the middle of the longer side: 400x300 gives side 300 cut from x 50, y 0. An odd remainder
// is rounded down, so the crop then sits one half pixel towards the top or left.
QImage centreSquare(const QImage &image)
{
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void addCancelItem(platform::ViewController *screen, QPointer<BaseImagePickerController> picker)
{
    // The guarded pointer is captured by value, so a tap after the picker's destruction does
    // nothing.
    auto *cancel = new platform::BarButtonItem(BaseImagePickerController::kCancelTitle, [picker] {
        if (picker)
            picker->cancel();
    });
    cancel->setTitleColor(Qt::white);
    screen->navigationItem()->setRightBarButtonItem(cancel);
}

// The camera: what it sees, and the shutter.
class CameraScreen final : public platform::ViewController
{
public:
    explicit CameraScreen(BaseImagePickerController *picker)
        : m_picker(picker)
    {
    }

protected:
    void viewDidLoad() override
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        addCancelItem(this, m_picker);
        auto *source = platform::CameraCaptureSource::current();
        // Without a source the screen still loads, with a black background and no viewfinder;
        // shoot() then returns early.
        if (source) {
            m_viewfinder = source->createViewfinder(this);
            source->start();
        }
        m_shutter = new QPushButton(BaseImagePickerController::kTakePhotoTitle, this);
        m_shutter->setObjectName(QStringLiteral("shutter"));
        m_shutter->setFont(UIScreenBounds::systemFont(17));
        m_shutter->setStyleSheet(QStringLiteral("QPushButton { color: black; background: white; border-radius: 32px; }"
                                                "QPushButton:disabled { background: rgb(180,180,180); }"));
        connect(m_shutter, &QPushButton::clicked, this, [this] { shoot(); });
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // The null checks below cover a resize that arrives before viewDidLoad has made the
        // widgets.
        platform::ViewController::resizeEvent(event);
        if (m_viewfinder)
            m_viewfinder->setGeometry(0, topLayoutGuide(), width(), height() - topLayoutGuide() - 100);
        // The viewfinder leaves the bottom 100 free for the shutter: at height 667 it ends at 567
        // and the button spans 585 to 649. The 64 size pairs with the 32px radius in the style to
        // make a circle.
        if (m_shutter)
            m_shutter->setGeometry(width() / 2 - 32, height() - 82, 64, 64);
    }
    void viewWillDisappear(bool animated) override
    {
        // Stops the source whenever the screen goes away, whether by a picture or by cancel. It is
        // looked up again, not kept from viewDidLoad, so a source that is no longer there is
        // skipped.
        if (auto *source = platform::CameraCaptureSource::current())
            source->stop();
        platform::ViewController::viewWillDisappear(animated);
    }

private:
    void shoot()
    {
        auto *source = platform::CameraCaptureSource::current();
        if (!source)
            return;
        // Stays disabled until the capture answers, so a second tap cannot start an overlapping
        // one.
        m_shutter->setEnabled(false);
        QPointer<CameraScreen> self(this);
        source->capture([self](const QImage &image, const std::optional<platform::Error> &error) {
            if (!self)
                return;
            // Enabled before the result is examined, so a failed or empty capture leaves the
            // screen ready for another try.
            self->m_shutter->setEnabled(true);
            if (!error && !image.isNull() && self->m_picker)
                self->m_picker->finishWithImage(image);
        });
    }

    QPointer<BaseImagePickerController> m_picker;
    QWidget *m_viewfinder = nullptr;
    QPushButton *m_shutter = nullptr;
};

// The photo library's pictures, newest last; a tap picks one.
class LibraryScreen final : public platform::ViewController,
                            public platform::CollectionViewDataSource,
                            public platform::CollectionViewDelegate,
                            public THCAssetsCellDelegate
{
public:
    explicit LibraryScreen(BaseImagePickerController *picker)
        : m_picker(picker)
    {
    }

    int numberOfItemsInSection(platform::CollectionView *, int) override { return int(m_assets.size()); }
    platform::CollectionViewCell *cellForItemAtIndexPath(platform::CollectionView *view,
                                                         const platform::IndexPath &path) override
    {
        // The cast relies on viewDidLoad registering a factory under this identifier that makes
        // THCAssetsCell objects.
        auto *cell = static_cast<THCAssetsCell *>(view->dequeueReusableCell(THCAssetsCell::kIdentifier, path));
        cell->setDelegate(this);
        // One tap finishes the pick, so there is no selection for a check mark to show.
        cell->checkButton()->hide();
        cell->resize(side(), side());
        cell->setAsset(m_assets.at(path.item()));
        return cell;
    }
    void assetsCellImageTap(THCAssetsCell *, const platform::PhotoAsset &asset) override { pick(asset); }
    void didSelectItemAtIndexPath(platform::CollectionView *view, const platform::IndexPath &path) override
    {
        // Cleared at once so that the cell does not stay selected if the image request brings
        // nothing and the grid remains.
        view->deselectItemAtIndexPath(path, false);
        // The tap goes to the cell instead of straight to pick(), which is called from
        // assetsCellImageTap. If no THCAssetsCell is found at the path, the cast gives null and
        // the tap is ignored.
        if (auto *cell = qobject_cast<THCAssetsCell *>(view->cellForItemAtIndexPath(path)))
            cell->imageTapped();
    }

protected:
    void viewDidLoad() override
    {
        addCancelItem(this, m_picker);
        auto &library = platform::PhotoLibrary::shared();
        const auto all = library.fetchSmartAlbums(platform::PhotoAssetCollection::SmartAlbumUserLibrary);
        // Without a library album the asset list stays empty and the grid shows no items.
        if (!all.isEmpty()) {
            setTitle(all.first().localizedTitle);
            m_assets = library.fetchAssets(all.first(), {true, platform::PhotoAsset::MediaType::Image});
        }
        platform::CollectionViewFlowLayout layout;
        layout.itemSize = QSizeF(side(), side());
        layout.minimumInteritemSpacing = 3;
        layout.minimumLineSpacing = 3;
        layout.sectionInset = QMarginsF(0, 3, 0, 3);
        m_grid = new platform::CollectionView(layout, this);
        m_grid->setBackgroundColor(Qt::white);
        // The factory, data source and assets must be in place before reloadData, since
        // cellForItemAtIndexPath depends on all three.
        m_grid->registerCellFactory(THCAssetsCell::kIdentifier, [] { return new THCAssetsCell; });
        m_grid->setDataSource(this);
        m_grid->setDelegate(this);
        m_grid->show();
        m_grid->reloadData();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        platform::ViewController::resizeEvent(event);
        if (m_grid) {
            m_grid->setGeometry(rect());
            m_grid->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
        }
    }
    // Moves the grid's content when the top guide changes without a resize, which resizeEvent
    // would not see.
    void viewLayoutGuidesChanged() override
    {
        if (m_grid)
            m_grid->setContentInset(QMarginsF(0, topLayoutGuide(), 0, 0));
    }

private:
    // Four cells and three gaps of 3 make a row: at width 375 the side is 366 / 4 = 91, and 4 * 91
    // + 9 = 373 fits. Rounding down keeps the fourth cell from overflowing the row.
    [[nodiscard]] static int side() { return (UIScreenBounds::width() - 9) / 4; }
    void pick(const platform::PhotoAsset &asset)
    {
        // The callback captures this guarded copy and not the screen, so it touches no member of
        // LibraryScreen. A null image is dropped and the grid stays open for another tap.
        QPointer<BaseImagePickerController> picker = m_picker;
        platform::PhotoLibrary::shared().requestImage(asset, {}, platform::PhotoLibrary::ContentMode::AspectFit, this,
                                                      [picker](const QImage &image) {
                                                          if (picker && !image.isNull())
                                                              picker->finishWithImage(image);
                                                      });
    }

    QPointer<BaseImagePickerController> m_picker;
    QList<platform::PhotoAsset> m_assets;
    platform::CollectionView *m_grid = nullptr;
};

} // namespace

BaseImagePickerController::BaseImagePickerController()
    : platform::NavigationController(nullptr)
{
}

// The camera counts as available when a capture source exists. For the library, every
// authorization status except Denied counts, so true does not mean that access was granted.
bool BaseImagePickerController::isSourceTypeAvailable(SourceType type)
{
    if (type == SourceType::Camera)
        return platform::CameraCaptureSource::current() != nullptr;
    return platform::PhotoLibrary::authorizationStatus() != platform::PhotoLibrary::AuthorizationStatus::Denied;
}

void BaseImagePickerController::viewDidLoad()
{
    platform::NavigationController::viewDidLoad();
    auto *bar = navigationBar();
    bar->setBarTintColor(ScreenLook::barTint());
    bar->setTintColor(Qt::white);
    bar->setTitleTextAttributes(UIScreenBounds::systemFont(18), Qt::white);
    // The source type is read here once, so a later setSourceType does not swap the screen. With
    // Camera asked for and no source present, m_shownSource becomes PhotoLibrary while
    // sourceType() still says Camera.
    const bool camera = m_sourceType == SourceType::Camera && isSourceTypeAvailable(SourceType::Camera);
    m_shownSource = camera ? SourceType::Camera : SourceType::PhotoLibrary;
    if (camera)
        pushViewController(new CameraScreen(this), false);
    else
        pushViewController(new LibraryScreen(this), false);
}

namespace {

// Hears one picker's answer; lives as long as the picker it is a child of.
class PickOneRelay final : public QObject, public BaseImagePickerControllerDelegate
{
public:
    PickOneRelay(BaseImagePickerController *picker, std::function<void(const QImage &)> picked,
                 std::function<void()> cancelled, bool squareCrop)
        : QObject(picker)
        , m_picked(std::move(picked))
        , m_cancelled(std::move(cancelled))
        , m_squareCrop(squareCrop)
    {
    }

    void imagePickerController(BaseImagePickerController *picker, const QVariantMap &info) override
    {
        const QImage edited = info.value(BaseImagePickerController::kEditedImageKey).value<QImage>();
        const QImage original = info.value(BaseImagePickerController::kOriginalImageKey).value<QImage>();
        // A missing key reads as a null QImage, so a picker that sent no crop falls back to the
        // original.
        const QImage picture = m_squareCrop && !edited.isNull() ? edited : original;
        // Copied to a local because the relay dies with the picker, and the call below must not
        // depend on it surviving the dismissal.
        const auto picked = m_picked;
        // Closed at once: what follows does not wait for the slide.
        picker->dismissViewController(true);
        // Calling an empty std::function would throw, so a caller may pass none.
        if (picked && !picture.isNull())
            picked(picture);
    }

    bool imagePickerControllerDidCancel(BaseImagePickerController *picker) override
    {
        const auto cancelled = m_cancelled;
        picker->dismissViewController(true);
        if (cancelled)
            cancelled();
        // Tells cancel() that the dismissal is done, so it does not dismiss a second time.
        return true;
    }

private:
    std::function<void(const QImage &)> m_picked;
    std::function<void()> m_cancelled;
    bool m_squareCrop;
};

} // namespace

void BaseImagePickerController::pickOne(platform::ViewController *screen, SourceType source, bool allowsEditing,
                                        std::function<void(const QImage &)> picked, std::function<void()> cancelled)
{
    // Without a screen nothing is presented, and neither callback runs.
    if (!screen)
        return;
    auto *picker = new BaseImagePickerController;
    picker->setSourceType(source);
    picker->setAllowsEditing(allowsEditing);
    picker->setTitle(QString());
    // The editing flag goes to both sides: the picker uses it to add the square crop, and the
    // relay to prefer that crop. The delegate is set before presenting so that no answer is
    // missed.
    picker->setDelegate(new PickOneRelay(picker, std::move(picked), std::move(cancelled), allowsEditing));
    screen->presentViewController(picker, true);
}

// Leaves the picker open, since closing it is the delegate's part. Both screens filter out null
// images before calling this, so the crop has pixels to work on.
void BaseImagePickerController::finishWithImage(const QImage &image)
{
    QVariantMap info{{kOriginalImageKey, image}};
    if (m_allowsEditing)
        info.insert(kEditedImageKey, centreSquare(image));
    if (auto *delegate = m_delegate.get())
        delegate->imagePickerController(this, info);
}

void BaseImagePickerController::cancel()
{
    auto *delegate = m_delegate.get();
    // Dismisses here when there is no delegate or it returned false; true means the delegate has
    // taken over the closing.
    if (!delegate || !delegate->imagePickerControllerDidCancel(this))
        dismissViewController(true);
}
