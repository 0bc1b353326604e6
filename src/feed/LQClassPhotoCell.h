#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "ui/LQClassPhotosModel.h"

class QPushButton;

namespace platform {
class ImageView;
}

// One square of the album grid: the photo's thumbnail and, in edit mode,
// its tick.
class LQClassPhotoCell final : public platform::CollectionViewCell
{
    Q_OBJECT

public:
    static inline const QString kReuseIdentifier = QStringLiteral("photoCell");

    explicit LQClassPhotoCell(QWidget *parent = nullptr);

    [[nodiscard]] platform::ImageView *phoImgView() const { return m_phoImgView; }
    [[nodiscard]] QPushButton *chooseBtn() const { return m_chooseBtn; }
    [[nodiscard]] const LQClassPhotoPtr &photoModel() const { return m_photoModel; }
    void setPhotoModel(const LQClassPhotoPtr &photo);
    // The add cell: no photo, no tick.
    void showAddImage();

    // The 200 × 200 thumbnail of a photo path (relative ones under the main base).
    [[nodiscard]] static QUrl thumbnailAddress(const QString &photoPath);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    platform::ImageView *const m_phoImgView;
    QPushButton *const m_chooseBtn;
    LQClassPhotoPtr m_photoModel;
};
