/*
 * Fills and draws one row of a school-affair notice on a white card. Setting a model chooses
 * between the button and the mark, loads the pictures and lays the row out from the heights the
 * model holds. Taps on the button or a picture go to the delegate, which decides what happens; the
 * cell itself never changes the model.
 */
#include "notices/ClassNoticeCell.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

// Both acknowledge widgets are made up front, since a reused cell may need either;
// setClassNoticeModel shows one at a time.
ClassNoticeCell::ClassNoticeCell()
    : SchoolAffairCell(kIdentifier, QColor(238, 238, 238), 17.5)
    , m_knownSettingButton(new QPushButton(QStringLiteral("知晓"), contentView()))
    , m_knownShowImageView(new QLabel(QStringLiteral("✔ 已知晓"), contentView()))
{
    m_knownSettingButton->setFont(NoticeSupport::systemFont(13));
    m_knownSettingButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #4b8026; "
                                                       "border-radius: 4px; }"));
    m_knownShowImageView->setFont(NoticeSupport::systemFont(13));
    m_knownShowImageView->setStyleSheet(QStringLiteral("color: #4b8026;"));
    m_knownShowImageView->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_knownSettingButton, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->knownSettingButtonClickedAtClassNoticeCell(this);
    });
}

void ClassNoticeCell::pictureTapped(int index)
{
    if (m_delegate)
        m_delegate->classNoticeCellImageViewTapedWithIndex(this, index, m_imageViews);
}

void ClassNoticeCell::setClassNoticeModel(const std::shared_ptr<OCClassNoticeModel> &model)
{
    m_model = model;
    // Hidden before the null check, so that a cell without a model shows neither.
    m_knownShowImageView->hide();
    m_knownSettingButton->hide();
    if (!model)
        return;
    m_knownShowImageView->setVisible(model->flag);
    m_knownSettingButton->setVisible(!model->flag);
    showSender(*model);
    const double W = NoticeSupport::screenWidth();
    const auto images = model->contentModel.imageArray();
    const auto thumbnails = model->contentModel.thumbnailArray();
    if (images.size() == 2 || images.size() == 3) {
        // 71 is the 63 points of side margins plus two 4-point gaps. On a 375-point screen the
        // side is 304 / 3 = 101.3, so the pictures are 101 wide and start at 0, 105 and 210.
        const double side = (W - 71) / 3;
        for (int i = 0; i < images.size(); ++i) {
            auto *view = m_imageViews.at(i);
            view->setGeometry(int((side + 4) * i), 0, int(side), int(side));
            // The thumbnail list may be shorter than the image list or have empty entries; the
            // full picture stands in for those.
            const auto &url = i < thumbnails.size() && !thumbnails.at(i).isEmpty() ? thumbnails.at(i) : images.at(i);
            view->setImageWithURL(QUrl(NoticeSupport::fullUrl(url)));
            view->show();
        }
    } else if (images.size() == 1) {
        auto *view = m_imageViews.first();
        // A single picture takes the full content width at 3:2, so 312 by 208 on a 375-point
        // screen.
        view->setGeometry(0, 0, int(W - 63), int((W - 63) / 1.5));
        view->setImageWithURL(QUrl(NoticeSupport::fullUrl(images.first())));
        view->show();
    }
    // Called directly because the new model's heights move the widgets even when the cell's size
    // stays the same.
    layoutSubviews();
    update();
}

void ClassNoticeCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    m_headImageView->setGeometry(14, 10, 35, 35);
    m_nickLabel->setGeometry(57, 8, w - 80, 20);
    m_datatimeLabel->setGeometry(57, 27, w - 80, 16);
    if (!m_model)
        return;
    const int textHeight = int(m_model->contentTextHeight);
    const int pictures = int(m_model->imageContentViewHeight);
    m_contentTextLabel->setGeometry(51, 47, w - 63, textHeight);
    m_imageContentView->setGeometry(51, 47 + textHeight, w - 63, pictures);
    // The text and pictures stack down from 47. With 40 of text and 101 of pictures the bottom is
    // 188, which puts the button at 190.
    const int bottom = 47 + textHeight + pictures;
    m_knownSettingButton->setGeometry(w - 86, bottom + 2, 70, 28);
    m_knownShowImageView->setGeometry(w - 126, bottom + 6, 110, 30);
}

void ClassNoticeCell::paintEvent(QPaintEvent *event)
{
    platform::TableViewCell::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 12));
    painter.drawRoundedRect(QRectF(6, 5, width() - 12, height() - 8), 4, 4); // the card's shadow
    // The white card goes on second and one point higher, leaving only a thin strip of the shadow
    // showing below it.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(6, 4, width() - 12, height() - 8), 4, 4);
}
