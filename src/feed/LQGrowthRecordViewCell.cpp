/*
 * Builds one timeline row and refills it for each record it is given. The constructor makes the
 * views once, among them nine hidden picture views that are tagged by position and wired to the
 * delegate. setGrowthRecordModel then copies the record, places the parts by the heights the
 * record already carries, and shows either the clip or, through loadImages, the pictures.
 */
#include "feed/LQGrowthRecordViewCell.h"

#include "feed/ClipCoverView.h"
#include "platform/ui/ImageView.h"
#include "service/ServiceConfig.h"
#include "ui/UIScreenBounds.h"

#include <QLabel>

LQGrowthRecordViewCell::LQGrowthRecordViewCell(const QString &reuseIdentifier, QWidget *parent)
    : platform::TableViewCell(Style::Default, reuseIdentifier, parent)
    , m_leftWrapperView(new QWidget(contentView()))
    , m_dateTimeLabel(new QLabel(contentView()))
    , m_contentLabel(new QLabel(m_leftWrapperView))
    , m_imageContentView(new QWidget(m_leftWrapperView))
    , m_videoView(new ClipCoverView(m_imageContentView))
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorInset(58);
    m_dateTimeLabel->setTextFormat(Qt::PlainText);
    m_dateTimeLabel->setFont(UIScreenBounds::systemFont(13, true));
    m_dateTimeLabel->setStyleSheet(QStringLiteral("color:rgb(63,63,63);"));
    m_dateTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_dateTimeLabel->setGeometry(0, 20, 50, 20);
    m_contentLabel->setTextFormat(Qt::PlainText);
    m_contentLabel->setFont(UIScreenBounds::systemFont(16));
    m_contentLabel->setStyleSheet(QStringLiteral("color:rgb(63,63,63);"));
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // loadImages walks these views and not the record's pictures, so a tenth picture gets no view.
    for (int i = 0; i < 9; ++i) {
        auto *view = new platform::ImageView(m_imageContentView);
        // The tap handler subtracts kTagBase to get the position back: the third view has tag
        // 234977 and reports index 2.
        view->setTag(kTagBase + i);
        view->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
        view->setBackgroundColor(QColor(211, 211, 211));
        view->setUserInteractionEnabled(true);
        view->hide();
        connect(view, &platform::ImageView::tapped, this, [this, view] {
            if (m_delegate)
                m_delegate->growthRecordViewCellImageViewTaped(this, view->tag() - kTagBase, m_imageViewArray);
        });
        m_imageViewArray.append(view);
    }
}

void LQGrowthRecordViewCell::setGrowthRecordModel(const LQGrowthRecordModel &record)
{
    // The copy has to come before loadImages, which reads m_record and not the argument.
    m_record = record;
    const double width = UIScreenBounds::width();
    m_leftWrapperView->setGeometry(60, 0, int(width - 60), int(record.cellHeight));
    m_dateTimeLabel->setText(LQGrowthRecordModel::shortDate(record.datetime));
    m_contentLabel->setText(record.contentString);
    m_contentLabel->setGeometry(QRectF(0, 20, width - 72, record.contentLabelHeight).toRect());
    // The clip and the pictures start 8 pixels down inside this container, and a Qt child is
    // clipped to its parent, so contentImageHeight has to cover that gap as well.
    m_imageContentView->setGeometry(QRectF(0, 20 + record.contentLabelHeight, width - 60, record.contentImageHeight).toRect());
    if (record.videoModel) {
        m_videoView->setVideoModel(*record.videoModel);
        m_videoView->setGeometry(QRectF(0, 8, width - 72, (width - 72) * 0.618).toRect());
        m_videoView->show();
        // A refilled row may still show the pictures of its last record, so they are hidden by
        // hand.
        for (auto *view : std::as_const(m_imageViewArray))
            view->hide();
    } else {
        m_videoView->hide();
        loadImages();
    }
}

void LQGrowthRecordViewCell::loadImages()
{
    const double width = UIScreenBounds::width();
    const auto count = m_record.contentImageArray.size();
    // Three tiles and two gaps of 3 fill the text's width: at 375 a tile is 99, and 3 * 99 + 6 =
    // 303 = 375 - 72.
    const double side = (width - 78) / 3;
    for (qsizetype j = 0; j < m_imageViewArray.size(); ++j) {
        auto *view = m_imageViewArray.at(j);
        if (j >= count) {
            view->hide();
            continue;
        }
        // A lone picture takes the same wide frame as a clip; more go three to a row. With tiles
        // of 99, picture 4 sits in column 1 of row 1, at x 102 and y 110.
        if (count == 1)
            view->setGeometry(QRectF(0, 8, width - 72, (width - 72) * 0.618).toRect());
        else
            view->setGeometry(QRectF((j % 3) * (side + 3), (j / 3) * (side + 3) + 8, side, side).toRect());
        view->setImageWithURL(QUrl(ServiceConfig::pictureUrl(m_record.contentImageArray.at(j))));
        view->show();
    }
}
