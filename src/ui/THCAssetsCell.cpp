/*
 * Shows one photo thumbnail with a check button and passes taps on either to the delegate.
 * setAsset() drops the request still running, clears the picture and asks the photo library for a
 * new one, whose callback fills the image view. m_request is the running request's number and 0
 * when there is none; both setAsset() and the destructor rely on it to cancel.
 */
#include "ui/THCAssetsCell.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "ui/AssetPickerLook.h"

#include <QIcon>

#include <cmath>

const QString THCAssetsCell::kIdentifier = QStringLiteral("THCAssetsCell");

THCAssetsCell::THCAssetsCell(QWidget *parent)
    : platform::CollectionViewCell(kIdentifier, parent)
    , m_imageView(new platform::ImageView(contentView()))
    , m_checkButton(new QPushButton(contentView()))
{
    m_imageView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_imageView->setUserInteractionEnabled(true);
    connect(m_imageView, &platform::ImageView::tapped, this, [this] {
        if (auto *delegate = m_delegate.get())
            delegate->assetsCellImageTap(this, m_asset);
    });
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(AssetPickerLook::kUncheckImage)), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(platform::imageNamed(AssetPickerLook::kCheckImage)), QIcon::Normal, QIcon::On);
    m_checkButton->setIcon(icon);
    m_checkButton->setIconSize(QSize(22, 22));
    m_checkButton->setCheckable(true);
    m_checkButton->setFlat(true);
    m_checkButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The grid decides the state; a tap only reports what it was.
    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        // Qt has already toggled the button when clicked arrives, so the state before is the
        // opposite of the present one. Tapping an unchecked box reads true here, reports false and
        // puts the box back to unchecked, until the owner sets it through checkButton().
        const bool before = !m_checkButton->isChecked();
        m_checkButton->setChecked(before);
        if (auto *delegate = m_delegate.get())
            delegate->assetsCell(this, before, m_asset);
    });
}

THCAssetsCell::~THCAssetsCell()
{
    if (m_request)
        platform::PhotoLibrary::shared().cancelImageRequest(m_request);
}

void THCAssetsCell::setAsset(const platform::PhotoAsset &asset)
{
    auto &library = platform::PhotoLibrary::shared();
    if (m_request)
        library.cancelImageRequest(m_request);
    m_request = 0;
    m_asset = asset;
    // Cleared at once, so a cell given a new asset does not show the old picture while the new one
    // loads; an invalid asset leaves it blank.
    m_imageView->setImage({});
    if (!asset.isValid())
        return;
    // The ratio is rounded down but is at least 1: a cell of 100 by 100 asks for 200 by 200 at a
    // ratio of 2, and for 100 by 100 at 1.5.
    const int scale = std::max(1, int(std::floor(devicePixelRatioF())));
    m_request = library.requestImage(asset, size() * scale, platform::PhotoLibrary::ContentMode::AspectFill, this,
                                     [this](const QImage &image) {
                                         // The request is done, so nothing is left to cancel
                                         // later.
                                         m_request = 0;
                                         m_imageView->setImage(image);
                                     });
}

void THCAssetsCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    m_imageView->setGeometry(contentView()->rect());
    m_checkButton->setGeometry(contentView()->width() - 30, 0, 30, 30);
    // The image view fills the whole cell, so the button must lie above it to be seen and to get
    // the taps in its corner.
    m_checkButton->raise();
}
