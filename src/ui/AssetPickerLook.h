#pragma once

#include "platform/photos/PhotoAsset.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QWidget;

// The one ordered selection that the asset grid and every preview opened
// from it edit together.
using THCAssetSelection = std::shared_ptr<QList<platform::PhotoAsset>>;

// What the asset grid and its preview share: the bottom toolbar, the OK
// button's look and the limit alert.
namespace AssetPickerLook {

inline const QString kCancelTitle = QStringLiteral("取消  ");
inline const QString kOkTitle = QStringLiteral("确定");
inline const QString kCheckImage = QStringLiteral("THCAssetsPickerController.bundle/THC_ico_photo_thumb_check");
inline const QString kUncheckImage = QStringLiteral("THCAssetsPickerController.bundle/THC_ico_photo_thumb_uncheck");
constexpr int kToolbarHeight = 40;

struct Toolbar
{
    QWidget *view = nullptr;
    QLabel *label = nullptr;
    QPushButton *okButton = nullptr;
};

// Screen width x 40 at the bottom of `parent`, grey 0.82 with a top line.
[[nodiscard]] Toolbar toolbar(QWidget *parent, const QString &labelText);
// "确定" or "确定(%ld)".
[[nodiscard]] QString okTitle(int selected);
// Red and enabled with a count, grey and disabled without.
void applyGridCount(QPushButton *okButton, int selected);
// "你最多只能选择%ld张照片" with "我知道了".
void showLimitAlert(qint64 maximalSelectedNum);
[[nodiscard]] QString limitText(qint64 maximalSelectedNum);

} // namespace AssetPickerLook
