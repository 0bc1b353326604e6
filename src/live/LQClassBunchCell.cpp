/*
 * Shows one recorded video as a row with picture, title, introduction and a fixed action at the
 * right. The constructor sets what is the same for every record, setBunchModel fills in the rest,
 * and layoutSubviews places it all. The action has no tap handling of its own here.
 */
#include "live/LQClassBunchCell.h"

#include "live/LiveLook.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>

LQClassBunchCell::LQClassBunchCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_headImgView(new platform::ImageView(contentView()))
    , m_titleLabel(livelook::plainLabel(contentView(), 15, QColor(51, 51, 51)))
    , m_infoLabel(livelook::plainLabel(contentView(), 13, QColor(136, 136, 136)))
    , m_statusImgView(new platform::ImageView(contentView()))
    , m_statusLabel(livelook::plainLabel(contentView(), 13, livelook::green()))
{
    setSelectionStyle(SelectionStyle::None);
    m_headImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImgView->setDecodeSize(QSize(52, 52));
    m_statusImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    // Icon and caption do not depend on the record, so setBunchModel never touches them.
    m_statusImgView->setImage(platform::imageNamed(QStringLiteral("ClassMyPlayBack")));
    m_statusLabel->setText(QStringLiteral("观看"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
}

void LQClassBunchCell::setBunchModel(const LQMyClassBunchModelPtr &model)
{
    // Stored even when null, so bunchModel() reports what was last set.
    m_model = model;
    if (!model)
        return;
    m_titleLabel->setText(model->recordName);
    m_infoLabel->setText(model->liveDescription);
    m_headImgView->setImageWithURL(livelook::livePicture(model->recordHead),
                                   platform::imageNamed(QStringLiteral("lecturer_headImg")));
}

void LQClassBunchCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = contentView()->height();
    // Centred vertically: a content view 75 high gives (75 - 52) / 2 = 11.
    m_headImgView->setGeometry(12, (h - 52) / 2, 52, 52);
    m_titleLabel->setGeometry(76, 12, w - 76 - 76, 22);
    m_infoLabel->setGeometry(76, 42, w - 76 - 76, 20);
    // The 22 wide icon is centred in the 72 wide strip, as (72 - 22) / 2 = 25.
    m_statusImgView->setGeometry(w - 72 + 25, 14, 22, 22);
    m_statusLabel->setGeometry(w - 72, 42, 72, 20);
}
