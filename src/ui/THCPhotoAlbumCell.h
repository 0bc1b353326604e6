/*
 * Declares the table row for one album: the list registers it under kIdentifier, dequeues it and
 * hands it a collection through setAlbum.
 */
#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/ui/TableViewCell.h"

class QLabel;

namespace platform {
class ImageView;
}

// One album row: its oldest picture, its title and how many assets it holds.
class THCPhotoAlbumCell final : public platform::TableViewCell
{
    Q_OBJECT

public:
    static const QString kIdentifier; // "THCPhotoAlbumCell"
    // Also used to place the list's empty-library label, so a change here moves that label as well
    // as resizing the rows.
    static constexpr int kHeight = 80;

    explicit THCPhotoAlbumCell(QWidget *parent = nullptr);
    ~THCPhotoAlbumCell() override;

    void setAlbum(const platform::PhotoAssetCollection &album);
    [[nodiscard]] platform::ImageView *posterView() const { return m_poster; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QLabel *countLabel() const { return m_count; }

protected:
    void layoutSubviews() override;

private:
    platform::ImageView *const m_poster;
    QLabel *const m_title;
    QLabel *const m_count;
    int m_request = 0;
};
