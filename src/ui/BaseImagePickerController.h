#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakDelegate.h"

#include <QImage>
#include <QVariantMap>

#include <functional>

class BaseImagePickerController;

class BaseImagePickerControllerDelegate
{
public:
    virtual ~BaseImagePickerControllerDelegate() = default;
    // The picture under kOriginalImageKey and, with editing on, the square
    // crop under kEditedImageKey (QImage values). The opener dismisses.
    virtual void imagePickerController(BaseImagePickerController *picker,
                                       const QVariantMap &didFinishPickingMediaWithInfo) {}
    // Without an answer of its own the picker dismisses itself.
    virtual bool imagePickerControllerDidCancel(BaseImagePickerController *picker) { return false; }
};

// Takes one photo with the camera, or picks one from the photo library, in
// the app's bar look (green bar, white items and 18-point white titles).
// Asked for the camera on a machine without one, it offers the library.
class BaseImagePickerController final : public platform::NavigationController
{
    Q_OBJECT

public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1 };
    static const QString kOriginalImageKey; // "UIImagePickerControllerOriginalImage"
    static const QString kEditedImageKey;   // "UIImagePickerControllerEditedImage"
    static const QString kTakePhotoTitle;   // "拍照"
    static const QString kCancelTitle;      // "取消"

    BaseImagePickerController();

    [[nodiscard]] static bool isSourceTypeAvailable(SourceType type);
    // Presents a picker over `screen` with an empty title; `picked` gets the
    // picture (the square crop when editing) once the picker is closing,
    // never on cancel; `cancelled`, when given, runs once the picker is
    // closing after its cancel item.
    static void pickOne(platform::ViewController *screen, SourceType source, bool allowsEditing,
                        std::function<void(const QImage &picture)> picked, std::function<void()> cancelled = {});
    [[nodiscard]] SourceType sourceType() const { return m_sourceType; }
    // Before the view loads.
    void setSourceType(SourceType type) { m_sourceType = type; }
    [[nodiscard]] bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    void setDelegate(BaseImagePickerControllerDelegate *delegate) { m_delegate.set(delegate); }
    // The source really in use once the view has loaded.
    [[nodiscard]] SourceType shownSource() const { return m_shownSource; }

    // The screens inside report here.
    void finishWithImage(const QImage &image);
    void cancel();

    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] int supportedInterfaceOrientations() const override
    {
        return platform::InterfaceOrientationMask::Portrait;
    }

protected:
    void viewDidLoad() override;

private:
    SourceType m_sourceType = SourceType::PhotoLibrary;
    SourceType m_shownSource = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    platform::WeakDelegate<BaseImagePickerControllerDelegate> m_delegate;
};
