#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/WeakDelegate.h"

#include <QPushButton>

class THCAssetsCell;

namespace platform {
class ImageView;
}

class THCAssetsCellDelegate
{
public:
    virtual ~THCAssetsCellDelegate() = default;
    // `selected`: the check box's state before the tap.
    virtual void assetsCell(THCAssetsCell *cell, bool selected, const platform::PhotoAsset &asset) {}
    virtual void assetsCellImageTap(THCAssetsCell *cell, const platform::PhotoAsset &imageTapWithAsset) {}
};

// One thumbnail of the asset grid with its check box in the top right corner.
class THCAssetsCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    static const QString kIdentifier; // "THCAssetsCell"

    explicit THCAssetsCell(QWidget *parent = nullptr);
    ~THCAssetsCell() override;

    [[nodiscard]] platform::PhotoAsset asset() const { return m_asset; }
    // Asks for the thumbnail at the cell's pixel size.
    void setAsset(const platform::PhotoAsset &asset);
    void setDelegate(THCAssetsCellDelegate *delegate) { m_delegate.set(delegate); }
    [[nodiscard]] QPushButton *checkButton() const { return m_checkButton; }
    [[nodiscard]] platform::ImageView *imageView() const { return m_imageView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::ImageView *const m_imageView;
    QPushButton *const m_checkButton;
    platform::WeakDelegate<THCAssetsCellDelegate> m_delegate;
    platform::PhotoAsset m_asset;
    int m_request = 0;
};
