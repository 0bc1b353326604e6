/*
 * Shows one album as a table row with poster, title and asset count. setAlbum() fills the texts at
 * once and asks the library for the poster, which arrives through a callback; m_request holds the
 * pending request, 0 meaning none.
 */
#include "ui/THCPhotoAlbumCell.h"

#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/ImageView.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

#include <cmath>

const QString THCPhotoAlbumCell::kIdentifier = QStringLiteral("THCPhotoAlbumCell");

THCPhotoAlbumCell::THCPhotoAlbumCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kIdentifier, parent)
    , m_poster(new platform::ImageView(contentView()))
    , m_title(new QLabel(contentView()))
    , m_count(new QLabel(contentView()))
{
    setAccessoryType(AccessoryType::DisclosureIndicator);
    m_poster->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_poster->setBackgroundColor(QColor(230, 230, 230));
    for (auto *label : {m_title, m_count}) {
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: rgb(31,31,31); background: transparent;"));
    }
    m_title->setFont(UIScreenBounds::systemFont(16));
    m_count->setFont(UIScreenBounds::systemFont(12));
}

THCPhotoAlbumCell::~THCPhotoAlbumCell()
{
    // The callback uses this cell, so a pending request is cancelled before the cell goes.
    if (m_request)
        platform::PhotoLibrary::shared().cancelImageRequest(m_request);
}

void THCPhotoAlbumCell::setAlbum(const platform::PhotoAssetCollection &album)
{
    auto &library = platform::PhotoLibrary::shared();
    m_title->setText(album.localizedTitle);
    const auto assets = library.fetchAssets(album, {true, std::nullopt});
    m_count->setText(QString::number(assets.size()));
    // A reused cell drops the old poster and its request first, so that a late picture of the
    // previous album does not appear here. An empty album keeps the blank poster.
    m_poster->setImage({});
    if (m_request)
        library.cancelImageRequest(m_request);
    m_request = 0;
    if (assets.isEmpty())
        return;
    // Rounds the pixel ratio down but not below 1: 2.75 gives 2, so 156 by 156 pixels are
    // requested.
    const int scale = std::max(1, int(std::floor(devicePixelRatioF())));
    m_request = library.requestImage(assets.first(), QSize(78, 78) * scale,
                                     platform::PhotoLibrary::ContentMode::AspectFill, this,
                                     [this](const QImage &image) {
                                         m_request = 0;
                                         m_poster->setImage(image);
                                     });
}

void THCPhotoAlbumCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = UIScreenBounds::width() - 100;
    // The poster ends at 80, so the title at 96 leaves the same margin of 16 as on the left.
    m_poster->setGeometry(16, 8, 64, 64);
    m_title->setGeometry(96, 21, w, 20);
    m_count->setGeometry(97, 45, w, 20);
}
