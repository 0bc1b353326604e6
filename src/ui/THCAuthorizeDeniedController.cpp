/*
 * Builds a plain page with a picture, a message and a hint, plus a cancel item that dismisses the
 * picker. viewDidLoad() creates the three widgets under object names, and resizeEvent() finds them
 * by those names and stacks them around the centre.
 */
#include "ui/THCAuthorizeDeniedController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "ui/AssetPickerLook.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

const QString THCAuthorizeDeniedController::kTitle = QStringLiteral("无权访问相册");
const QString THCAuthorizeDeniedController::kMessage = QStringLiteral("此应用程序没有权限来访问您的相册。");
const QString THCAuthorizeDeniedController::kHint = QStringLiteral("您可以在“隐私设置”中启用访问");

THCAuthorizeDeniedController::THCAuthorizeDeniedController(THCAssetsPickerController *picker)
    : m_picker(picker)
{
}

void THCAuthorizeDeniedController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    setTitle(kTitle);
    // A guarded copy for the handler, which then does nothing if the picker is already gone.
    QPointer<THCAssetsPickerController> picker = m_picker;
    // Only leaves: the delegate hears nothing.
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(AssetPickerLook::kCancelTitle, [picker] {
        if (picker)
            picker->dismissViewController(true);
    }));
    auto *image = new platform::ImageView(this);
    image->setObjectName(QStringLiteral("noAccessImage"));
    image->setImage(platform::imageNamed(QStringLiteral("THCAssetsPickerController.bundle/THC_icon_no_access")));
    image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    image->resize(150, 150);
    auto *message = new QLabel(kMessage, this);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    message->setFont(UIScreenBounds::systemFont(16));
    message->setStyleSheet(QStringLiteral("color: rgb(51,71,97);"));
    auto *hint = new QLabel(kHint, this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(UIScreenBounds::systemFont(14));
    hint->setStyleSheet(QStringLiteral("color: rgb(168,184,184);"));
}

void THCAuthorizeDeniedController::resizeEvent(QResizeEvent *event)
{
    platform::ViewController::resizeEvent(event);
    auto *image = findChild<QWidget *>(QStringLiteral("noAccessImage"));
    auto *message = findChild<QWidget *>(QStringLiteral("message"));
    auto *hint = findChild<QWidget *>(QStringLiteral("hint"));
    // A resize can come before viewDidLoad() has made the widgets. Renaming one there without
    // changing the lookup here would leave all three unplaced.
    if (!image || !message || !hint)
        return;
    // Centres the 150-pixel picture 40 above the middle: in a 375 by 667 view it lands at (112,
    // 218).
    image->move(width() / 2 - 75, height() / 2 - 40 - 75);
    // QRect::bottom() is the last row inside, hence the + 1 before the gap of 10. In the same view
    // the message starts at 378 and the hint at 409.
    message->setGeometry(16, image->geometry().bottom() + 1 + 10, width() - 32, 21);
    hint->setGeometry(16, message->geometry().bottom() + 1 + 10, width() - 32, 21);
}
