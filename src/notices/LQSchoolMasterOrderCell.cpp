/*
 * Shows one school-affair notice from a shared record and passes taps on to a delegate.
 * setSchoolmasterModel stores the record, loads its pictures, rebuilds the acknowledgement strip
 * and runs the layout. layoutSubviews stacks the sections from heights already stored in the
 * record, so calcCellHeight has to run before a record is set here.
 */
#include "notices/LQSchoolMasterOrderCell.h"

#include "notices/NoticeSupport.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Eight heads and the mark after them take 33 * 8 + 25 = 289 points, which fits the 296 left on a
// screen 320 wide.
constexpr int kMaxAvatars = 8;

} // namespace

LQSchoolMasterOrderCell::LQSchoolMasterOrderCell()
    : SchoolAffairCell(kIdentifier, QColor(234, 234, 234), 20)
    , m_knownContentView(new QWidget(contentView()))
    , m_moreButton(new QPushButton(QStringLiteral("···"), contentView()))
{
    m_moreButton->setFlat(true);
    m_moreButton->setStyleSheet(QStringLiteral("QPushButton { color: #888888; font-size: 18px; border: 0; }"));
    connect(m_moreButton, &QPushButton::clicked, this, [this] {
        // The delegate dereferences the record it is given, so a tap without one is dropped.
        if (m_delegate && m_model)
            m_delegate->schoolMasterOrderCellMoreButtonClicked(this, m_model);
    });
}

void LQSchoolMasterOrderCell::pictureTapped(int index)
{
    if (m_delegate)
        m_delegate->schoolMasterOrderCellImageViewTapedWithIndex(this, index, m_imageViews);
}

void LQSchoolMasterOrderCell::setSchoolmasterModel(const std::shared_ptr<LQSchoolMasterModel> &model)
{
    m_model = model;
    if (!model)
        return;
    // The same width that calcCellHeight uses by default, so the picture frames agree with the
    // height stored in the record.
    const double W = NoticeSupport::screenWidth();
    showSender(*model);
    const auto images = model->contentModel.imageArray();
    const auto thumbnails = model->contentModel.thumbnailArray();
    // A missing or empty thumbnail falls back to the full picture. The index has to be within
    // images, which the loop below ensures.
    const auto picture = [&](int i) {
        return i < thumbnails.size() && !thumbnails.at(i).isEmpty() ? thumbnails.at(i) : images.at(i);
    };
    if (images.size() == 1) {
        m_imageViews.first()->setGeometry(0, 0, int(W - 24), int((W - 24) / 1.5));
        m_imageViews.first()->setImageWithURL(QUrl(NoticeSupport::fullUrl(images.first())));
        m_imageViews.first()->show();
    } else if (images.size() == 2 || images.size() == 3) {
        // At a width of 320 a pair is 146 by 131.4 with the second at x = 150, and three are
        // squares of 96. Both heights are 8 less than imageContentViewHeight, which includes the
        // gap.
        const double a = images.size() == 2 ? (W - 28) / 2 : (W - 32) / 3;
        const double h = images.size() == 2 ? 0.9 * a : a;
        for (int i = 0; i < images.size(); ++i) {
            m_imageViews.at(i)->setGeometry(int(i * (a + 4)), 0, int(a), int(h));
            m_imageViews.at(i)->setImageWithURL(QUrl(NoticeSupport::fullUrl(picture(i))));
            m_imageViews.at(i)->show();
        }
    }
    fillKnownArea();
    // The positions depend on the record as well as on the row's size, so a new record needs a
    // layout even when the size stays the same.
    layoutSubviews();
    update();
}

void LQSchoolMasterOrderCell::fillKnownArea()
{
    // Only direct children are listed because each head owns its tick label. A recursive search
    // would return the label too, and it would be deleted a second time after its parent.
    qDeleteAll(m_knownContentView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // The old button has just been deleted with the rest, so knownStateButton() must not go on
    // returning it.
    m_knownStateButton = nullptr;
    const double W = NoticeSupport::screenWidth();
    if (m_model->isSelf) {
        int n = 0;
        // The counter outlives the loop because it also places the mark that follows the heads:
        // three teachers put it at x = 99, none at x = 0.
        for (; n < m_model->teacherKnows.size() && n < kMaxAvatars; ++n) {
            auto *avatar = new platform::ImageView(m_knownContentView);
            avatar->setGeometry(33 * n, 5, 25, 25);
            avatar->setCornerRadius(12.5);
            avatar->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
            avatar->setUserInteractionEnabled(true);
            avatar->setDecodeSize(avatar->size());
            avatar->setImageWithURL(QUrl(NoticeSupport::fullUrl(m_model->teacherKnows.at(n).picturePath)),
                                    platform::imageNamed(QStringLiteral("teacherholderImage")));
            auto *mark = new QLabel(QStringLiteral("✔"), avatar);
            mark->setGeometry(10, 12, 10, 10);
            mark->setStyleSheet(QStringLiteral("color: white; background: rgb(75,128,38); font-size: 7px; border-radius: 5px;"));
            mark->setAlignment(Qt::AlignCenter);
            // The tick covers part of the head, so it lets mouse events through for the tap to
            // reach the picture.
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(avatar, &platform::ImageView::tapped, this, &LQSchoolMasterOrderCell::knownImageTapAction);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            avatar->show();
        }
        // Added to an own notice whatever the number of heads, so the panel can be opened even
        // when nobody has acknowledged yet.
        auto *omit = new platform::ImageView(m_knownContentView);
        omit->setObjectName(QStringLiteral("omit"));
        omit->setGeometry(33 * n, 5, 25, 25);
        omit->setCornerRadius(12.5);
        omit->setBackgroundColor(QColor(210, 210, 210));
        omit->setImage(platform::imageNamed(QStringLiteral("school_notice_omit_icon")));
        omit->setUserInteractionEnabled(true);
        auto *dots = new QLabel(QStringLiteral("···"), omit);
        dots->setGeometry(0, 0, 25, 25);
        dots->setAlignment(Qt::AlignCenter);
        dots->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(omit, &platform::ImageView::tapped, this, &LQSchoolMasterOrderCell::knownImageTapAction);
        omit->show();
    }
    if (m_model->flag) {
        m_knownStateButton = new QPushButton(QStringLiteral("已知晓"), m_knownContentView);
        // Ends at W - 24, the right edge of the strip when the row is as wide as the screen.
        m_knownStateButton->setGeometry(int(W - 49), 5, 25, 25);
        m_knownStateButton->setStyleSheet(QStringLiteral("QPushButton { background: rgb(75,128,38); color: white; "
                                                         "font-size: 7px; border-radius: 12px; }"));
        m_knownStateButton->show();
    }
}

void LQSchoolMasterOrderCell::knownImageTapAction()
{
    if (m_delegate)
        m_delegate->knownImageViewTapedInSchoolMasterOrderCell(this);
}

void LQSchoolMasterOrderCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = width();
    m_headImageView->setGeometry(12, 8, 40, 40);
    m_nickLabel->setGeometry(60, 8, w - 110, 20);
    m_datatimeLabel->setGeometry(60, 28, w - 110, 16);
    m_moreButton->setGeometry(w - 50, 8, 40, 30);
    // The header needs only the width, while everything below it needs the record's heights.
    if (!m_model)
        return;
    // Below the 50 point header come text, pictures and strip. With a text height of 60 and
    // pictures of 139, the label spans 60 to 110, the pictures start at 110 and the strip spans
    // 249 to 289.
    const int textHeight = int(m_model->contentTextHeight);
    const int pictures = int(m_model->imageContentViewHeight);
    m_contentTextLabel->setGeometry(12, 50 + 10, w - 24, textHeight - 10);
    m_imageContentView->setGeometry(12, 50 + textHeight, w - 24, pictures);
    m_knownContentView->setGeometry(12, 50 + textHeight + pictures, w - 24, 40);
}

void LQSchoolMasterOrderCell::paintEvent(QPaintEvent *event)
{
    platform::TableViewCell::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 12));
    // The faint rectangle sits one point lower than the white one painted over it, so only a thin
    // shadow line shows at the bottom. In a row 100 high, white covers 4 to 96 and the shadow
    // shows from 96 to 97.
    painter.drawRect(QRectF(0, 5, width(), height() - 8));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0, 4, width(), height() - 8));
}
