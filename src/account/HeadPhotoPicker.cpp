#include "account/HeadPhotoPicker.h"

#include "platform/ui/ViewController.h"
#include "ui/HSActionSheet.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>

namespace HeadPhotoPicker {

namespace {

QImage squared(const QImage &image)
{
    const int side = std::min(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

} // namespace

void present(platform::ViewController *screen, Source source, std::function<void(const QImage &)> picked, bool squareCrop)
{
    if (!screen || source == Source::Camera)
        return;
    QPointer<platform::ViewController> guard(screen);
    auto *dialog = new QFileDialog(screen, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::fileSelected, screen, [guard, picked, squareCrop](const QString &path) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!guard || image.isNull() || !picked)
            return;
        picked(squareCrop ? squared(image) : image);
    });
    dialog->open();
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
