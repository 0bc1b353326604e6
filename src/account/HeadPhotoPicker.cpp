/*
 * Shows a sheet asking where a new picture comes from; its callback opens the matching picker and
 * hands `picked` on to it.
 */
#include "account/HeadPhotoPicker.h"

#include "platform/ui/ViewController.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"

#include <QPointer>

namespace HeadPhotoPicker {

void askAndPresent(platform::ViewController *screen, std::function<void(const QImage &)> picked)
{
    QPointer<platform::ViewController> guard(screen);
    auto *sheet = new HSActionSheet(QStringLiteral("更换头像"), QStringLiteral("取消"), QString(),
                                    {QStringLiteral("拍照"), QStringLiteral("从相册中选择")},
                                    [guard, picked](int index, bool cancelled) {
        // The screen can be destroyed while the sheet is open, so the guard is tested before the
        // picker uses it. Index 0 is the camera entry; the other entry opens the library.
        if (!guard || cancelled)
            return;
        BaseImagePickerController::pickOne(guard,
                                           index == 0 ? BaseImagePickerController::SourceType::Camera
                                                      : BaseImagePickerController::SourceType::PhotoLibrary,
                                           true, picked);
    });
    sheet->show();
}

} // namespace HeadPhotoPicker
