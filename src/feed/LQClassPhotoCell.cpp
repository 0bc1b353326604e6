/*
 * Draws one photo square with a tick in its corner, or the picture for adding a photo;
 * setPhotoModel and showAddImage switch between the two. The tick starts hidden, and setPhotoModel
 * sets its checked state but not its visibility, which whoever uses the cell controls through
 * chooseBtn().
 */
#include "feed/LQClassPhotoCell.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "service/ServiceConfig.h"

#include <QPushButton>

namespace {

// The 12px radius in the style sheet is half of this, which makes the tick round.
constexpr int kTickSize = 24;

} // namespace

LQClassPhotoCell::LQClassPhotoCell(QWidget *parent)
    : platform::CollectionViewCell(kReuseIdentifier, parent)
    , m_phoImgView(new platform::ImageView(this))
    , m_chooseBtn(new QPushButton(this))
{
    m_phoImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    m_chooseBtn->setCheckable(true);
    m_chooseBtn->setFlat(true);
    // Taps go to the grid, which flips the tick.
    m_chooseBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chooseBtn->setStyleSheet(QStringLiteral(
        "QPushButton { border: 2px solid white; border-radius: 12px; background: rgba(0,0,0,60); }"
        "QPushButton:checked { background: rgb(76,178,80); image: none; }"));
    m_chooseBtn->setText(QString());
    m_chooseBtn->hide();
}

QUrl LQClassPhotoCell::thumbnailAddress(const QString &photoPath)
{
    // The size query is joined to the path first, so "a.jpg" reaches pictureUrl as
    // "a.jpg?w=200&h=200".
    return QUrl(ServiceConfig::pictureUrl(QStringLiteral("%1?w=200&h=200").arg(photoPath)));
}

void LQClassPhotoCell::setPhotoModel(const LQClassPhotoPtr &photo)
{
    m_photoModel = photo;
    m_phoImgView->setBackgroundColor(QColor(211, 211, 211));
    if (photo)
        m_phoImgView->setImageWithURL(thumbnailAddress(photo->photoPath),
                                      platform::imageNamed(QStringLiteral("teacherholderImage")));
    // isChoose is read once here, so a later change to the photo does not move the tick by itself.
    m_chooseBtn->setChecked(photo && photo->isChoose);
}

void LQClassPhotoCell::showAddImage()
{
    m_photoModel.reset();
    m_phoImgView->setBackgroundColor(Qt::white);
    m_phoImgView->setImage(platform::imageNamed(QStringLiteral("photo_add")));
    m_chooseBtn->hide();
}

void LQClassPhotoCell::resizeEvent(QResizeEvent *event)
{
    platform::CollectionViewCell::resizeEvent(event);
    m_phoImgView->setGeometry(rect());
    m_chooseBtn->setGeometry(width() - kTickSize - 4, 4, kTickSize, kTickSize);
}
