#include "account/HeadPhotoPicker.h"

#include "platform/ui/ViewController.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"

#include <QPointer>

namespace HeadPhotoPicker {

namespace {

// Hears the picker's answer; lives as long as the picker it is a child of.
class PickerRelay final : public QObject, public BaseImagePickerControllerDelegate
{
public:
    PickerRelay(BaseImagePickerController *picker, std::function<void(const QImage &)> picked, bool squareCrop)
        : QObject(picker)
        , m_picked(std::move(picked))
        , m_squareCrop(squareCrop)
    {
    }

    void imagePickerController(BaseImagePickerController *picker, const QVariantMap &info) override
    {
        const QImage edited = info.value(BaseImagePickerController::kEditedImageKey).value<QImage>();
        const QImage original = info.value(BaseImagePickerController::kOriginalImageKey).value<QImage>();
        const QImage picture = m_squareCrop && !edited.isNull() ? edited : original;
        const auto picked = m_picked;
        // Closed at once; the upload does not wait for the slide.
        picker->dismissViewController(true);
        if (picked && !picture.isNull())
            picked(picture);
    }

private:
    std::function<void(const QImage &)> m_picked;
    bool m_squareCrop;
};

} // namespace

void present(platform::ViewController *screen, Source source, std::function<void(const QImage &)> picked, bool squareCrop)
{
    if (!screen)
        return;
    auto *picker = new BaseImagePickerController;
    picker->setSourceType(source == Source::Camera ? BaseImagePickerController::SourceType::Camera
                                                   : BaseImagePickerController::SourceType::PhotoLibrary);
    picker->setAllowsEditing(squareCrop);
    picker->setTitle(QString());
    picker->setDelegate(new PickerRelay(picker, std::move(picked), squareCrop));
    screen->presentViewController(picker, true);
}

void askAndPresent(platform::ViewController *screen, std::function<void(const QImage &)> picked)
{
    QPointer<platform::ViewController> guard(screen);
    auto *sheet = new HSActionSheet(QStringLiteral("更换头像"), QStringLiteral("取消"), QString(),
                                    {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
                                    [guard, picked](int index, bool cancelled) {
        if (guard && !cancelled)
            present(guard, index == 0 ? Source::Camera : Source::Library, picked);
    });
    sheet->show();
}

} // namespace HeadPhotoPicker
