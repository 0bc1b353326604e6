#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>

class THCAssetsPickerController;

// What the picker shows when the photo library may not be read.
class THCAuthorizeDeniedController final : public platform::ViewController
{
    Q_OBJECT

public:
    static const QString kTitle;   // "无权访问相册"
    static const QString kMessage; // "此应用程序没有权限来访问您的相册。"
    static const QString kHint;    // "您可以在“隐私设置”中启用访问"

    explicit THCAuthorizeDeniedController(THCAssetsPickerController *picker);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<THCAssetsPickerController> m_picker;
};
