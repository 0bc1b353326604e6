/*
 * Shows one live lesson as a row with a state tag over its picture and an action at the right.
 * setLiveRadioModel picks tag, action and second line from the record's status, using setHead and
 * setAction. A tap on the action goes to tapGestureAction, which checks it against the record and
 * passes the label's text to the delegate as the order. The cell sends no request itself; the
 * delegate does that and calls showBooked once the booking has changed.
 */
#include "live/LQClassMyCell.h"

#include "live/LiveLook.h"
#include "live/LiveTapArea.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextColor.h"

#include <QLabel>

namespace {

constexpr int kMyHead = 52;
constexpr int kActionWidth = 72;

} // namespace

LQClassMyCell::LQClassMyCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_headImgView(new platform::ImageView(contentView()))
    , m_headLabel(livelook::plainLabel(contentView(), 11, Qt::white))
    , m_titleLabel(livelook::plainLabel(contentView(), 15, QColor(51, 51, 51)))
    , m_timeLabel(livelook::plainLabel(contentView(), 13, QColor(136, 136, 136)))
    , m_statusContentView(new LiveTapArea(contentView()))
    , m_statusImgView(new platform::ImageView(m_statusContentView))
    , m_statusLabel(livelook::plainLabel(m_statusContentView, 13, livelook::green()))
{
    setSelectionStyle(SelectionStyle::None);
    m_headImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImgView->setDecodeSize(QSize(kMyHead, kMyHead));
    m_headLabel->setAlignment(Qt::AlignCenter);
    // Needed for the background colour that setHead puts in the palette to be painted at all.
    m_headLabel->setAutoFillBackground(true);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    // Icon and label cover the tap area, so both have to let mouse events through to it.
    for (QWidget *inner : {static_cast<QWidget *>(m_statusImgView), static_cast<QWidget *>(m_statusLabel)})
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Until a lesson not started is shown, a tap on the action is the row's.
    m_statusContentView->setTappable(false);
    connect(m_statusContentView, &LiveTapArea::tapped, this, &LQClassMyCell::tapGestureAction);
}

// The text set here is also what tapGestureAction later reads, so it is more than a caption.
void LQClassMyCell::setAction(const QString &text, const QColor &colour, const QString &icon)
{
    m_statusLabel->setText(text);
    platform::setTextColor(m_statusLabel, colour);
    m_statusImageName = icon;
    m_statusImgView->setImage(platform::imageNamed(icon));
}

void LQClassMyCell::setHead(const QString &text, const QColor &background)
{
    m_headLabel->setText(text);
    QColor fill = background;
    // At 80% opacity the picture still shows faintly behind the tag that covers its lower edge.
    fill.setAlphaF(0.8f);
    QPalette palette = m_headLabel->palette();
    palette.setColor(QPalette::Window, fill);
    m_headLabel->setPalette(palette);
}

// Changes only the look of the action; the record's type is left alone.
void LQClassMyCell::showBooked(bool booked)
{
    if (booked)
        setAction(kCancel, livelook::darkGray(), QStringLiteral("todayClassStatus_light"));
    else
        setAction(kBook, livelook::green(), QStringLiteral("todayClassStatus_normal"));
}

void LQClassMyCell::setLiveRadioModel(const LQEducateLiveRadioModelPtr &model)
{
    m_model = model;
    if (!model)
        return;
    m_titleLabel->setText(model->liveName);
    const QString &status = model->status;
    if (status == QLatin1String(liverecords::kStateLive)) {
        setHead(QStringLiteral("正在直播"), livelook::green());
        setAction(QStringLiteral("进入直播"), livelook::green(), QStringLiteral("ClassMyPlaying"));
        m_timeLabel->setText(model->liveDescription);
    } else if (status == QLatin1String(liverecords::kStateNotStarted)) {
        setHead(QStringLiteral("未开始"), livelook::lightGray());
        // Any type that is not empty counts as booked here, whatever its value.
        showBooked(!model->type.isEmpty());
        m_timeLabel->setText(QStringLiteral("时间:") + livelook::timeRange(model->startTime, model->endTime, QStringLiteral("~")));
        m_statusContentView->setTappable(true);
    } else if (status == QLatin1String(liverecords::kStateEnded)) {
        setHead(QStringLiteral("视频回顾"), livelook::darkGray());
        setAction(QStringLiteral("观看回放"), livelook::green(), QStringLiteral("ClassMyPlayBack"));
        m_timeLabel->setText(model->liveDescription);
    }
    m_headImgView->setImageWithURL(livelook::livePicture(model->liveHead),
                                   platform::imageNamed(QStringLiteral("loading_talvern_squre")));
}

// Lets through only two orders, "取消预约" and "预约", and only when the label agrees with the record.
// Other taps end here without a word to the delegate.
void LQClassMyCell::tapGestureAction()
{
    if (!m_model)
        return;
    const QString text = m_statusLabel->text();
    // A record with a type can only be cancelled. A booked lesson on air reads "进入直播" and so stops
    // here.
    if (!m_model->type.isEmpty()) {
        if (text != kCancel)
            return;
    } else if (m_model->status != QLatin1String(liverecords::kStateNotStarted) || text != kBook) {
        return;
    }
    // The text itself is the order, so the delegate has to compare it with kBook and kCancel.
    if (auto *delegate = m_delegate.get())
        delegate->classMyCell(this, m_model, text);
}

void LQClassMyCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = contentView()->height();
    // Centres the picture: in a row 75 high, (75 - 52) / 2 = 11.
    const int top = (h - kMyHead) / 2;
    m_headImgView->setGeometry(12, top, kMyHead, kMyHead);
    // The tag ends level with the picture: with top at 11 it starts at 47 and is 16 high, which
    // reaches 63, the same as 11 + 52.
    m_headLabel->setGeometry(12, top + kMyHead - 16, kMyHead, 16);
    const int textLeft = 12 + kMyHead + 12;
    // In a row 375 wide the text starts at 76 and gets 375 - 76 - 72 - 4 = 223.
    const int textWidth = w - textLeft - kActionWidth - 4;
    m_titleLabel->setGeometry(textLeft, 12, textWidth, 22);
    m_timeLabel->setGeometry(textLeft, 42, textWidth, 20);
    m_statusContentView->setGeometry(w - kActionWidth, 0, kActionWidth, h);
    m_statusImgView->setGeometry((kActionWidth - 22) / 2, 14, 22, 22);
    m_statusLabel->setGeometry(0, 42, kActionWidth, 20);
}
