/*
 * Shows one lesson as a row and lets the user enter, book or cancel it from the status area on the
 * right. setLiveRadioModel turns the record's status and type into text, colour and icon, and
 * layoutSubviews places the parts. A tap arrives in tapGestureAction, which hands a lesson on air
 * to the delegate and sends a booking request for one not started. The status label is shared
 * state: its text is what the user reads and also what decides whether the next tap books or
 * cancels.
 */
#include "live/LQBabyTodayClassCell.h"

#include "live/LiveBooking.h"
#include "live/LiveLook.h"
#include "live/LiveTapArea.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextColor.h"

#include <QLabel>

namespace {

constexpr int kHead = 45;
constexpr int kTextLeft = 65;
constexpr int kStatusWidth = 72;
constexpr int kTimeIcon = 14;

// tapGestureAction compares the label with these two constants, so any code that shows a booking
// state has to use them and not a copy of the text.
const QString kBook = QStringLiteral("预约");
const QString kCancel = QStringLiteral("取消预约");

} // namespace

// Members are initialised in the order the class declares them, so m_statusContentView must stay
// declared before the icon and the label that take it as parent.
LQBabyTodayClassCell::LQBabyTodayClassCell(QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_classImgView(new platform::ImageView(contentView()))
    , m_classTitleLabel(livelook::plainLabel(contentView(), 15, QColor(51, 51, 51)))
    , m_timeBtn(new platform::ImageView(contentView()))
    , m_classInfoLabel(livelook::plainLabel(contentView(), 13, QColor(136, 136, 136)))
    , m_statusContentView(new LiveTapArea(contentView()))
    , m_timeImgView(new platform::ImageView(m_statusContentView))
    , m_orderStatusLabel(livelook::plainLabel(m_statusContentView, 13, livelook::green()))
{
    setSelectionStyle(SelectionStyle::None);
    m_classImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half the side turns the square head into a circle: a radius of 22.5 for 45.
    m_classImgView->setCornerRadius(kHead / 2.0);
    // Heads are decoded at the size shown, not as the server sends them.
    m_classImgView->setDecodeSize(QSize(kHead, kHead));
    m_timeBtn->setImage(platform::imageNamed(QStringLiteral("todayClassTime_icon")));
    m_timeBtn->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    m_timeImgView->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    // The icon lies on top of the tap area; without this it would receive the press itself instead
    // of leaving it to the area. The label below needs the same.
    m_timeImgView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_orderStatusLabel->setAlignment(Qt::AlignCenter);
    m_orderStatusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_statusContentView, &LiveTapArea::tapped, this, &LQBabyTodayClassCell::tapGestureAction);
}

// A null icon name leaves both the picture and m_timeImageName as they were.
void LQBabyTodayClassCell::setStatusLook(const QString &text, const QColor &colour, const QString &icon)
{
    m_orderStatusLabel->setText(text);
    platform::setTextColor(m_orderStatusLabel, colour);
    if (!icon.isNull()) {
        m_timeImageName = icon;
        m_timeImgView->setImage(platform::imageNamed(icon));
    }
}

void LQBabyTodayClassCell::setLiveRadioModel(const LQEducateLiveRadioModelPtr &model)
{
    // Stored before the null check, so a row given no lesson also ignores taps.
    m_model = model;
    if (!model)
        return;
    const QString &status = model->status;
    // Only this one type value counts as booked; it matters just for a lesson not started.
    const bool booked = model->type == QLatin1String(liverecords::kOrderType);
    bool known = true;
    if (status == QLatin1String(liverecords::kStateLive)) {
        setStatusLook(QStringLiteral("直播中"), livelook::green(), QStringLiteral("todayClassStatus_live"));
    } else if (status == QLatin1String(liverecords::kStateNotStarted)) {
        if (booked)
            setStatusLook(kCancel, livelook::lightGray(), QStringLiteral("todayClassStatus_light"));
        else
            setStatusLook(kBook, livelook::green(), QStringLiteral("todayClassStatus_normal"));
    } else if (status == QLatin1String(liverecords::kStateEnded)) {
        // An ended lesson has no icon of its own: the light one, greyed like its text.
        setStatusLook(QStringLiteral("已结束"), livelook::lightGray(), QStringLiteral("todayClassStatus_light"));
    } else {
        known = false;
    }
    if (known) {
        const bool notStarted = status == QLatin1String(liverecords::kStateNotStarted);
        m_classTitleLabel->setText(model->liveName);
        m_classInfoLabel->setText(notStarted ? livelook::timeRange(model->startTime, model->endTime, QStringLiteral("-"))
                                             : model->liveDescription);
        // The offset is added to the icon's right edge. With the clock shown the text starts at 65
        // + 14 + 2 = 81; with it hidden, at 65 + 14 - 16 = 63, taking over the icon's space.
        m_classInfoLabelX = notStarted ? 2 : -16;
        m_timeBtn->setVisible(notStarted);
        // The new offset takes effect only in layoutSubviews, and a change of record need not
        // change the row's size, so the layout is run here.
        layoutSubviews();
    }
    m_classImgView->setImageWithURL(livelook::livePicture(model->liveHead),
                                    platform::imageNamed(QStringLiteral("lecturer_headImg")));
}

void LQBabyTodayClassCell::tapGestureAction()
{
    // The local copy keeps the record of this tap for the request, even if the row is given
    // another lesson before the answer.
    const auto record = m_model;
    if (!record)
        return;
    if (record->status == QLatin1String(liverecords::kStateLive)) {
        // The delegate is held weakly and may be gone or never set.
        if (auto *delegate = m_delegate.get())
            delegate->babyTodayClassCell(this, record);
        return;
    }
    if (record->status != QLatin1String(liverecords::kStateNotStarted))
        return;
    // The text decides, not the record's type, because a successful answer below changes only the
    // look. After a booking the label reads "取消预约", so the next tap cancels.
    const QString text = m_orderStatusLabel->text();
    LiveBooking::Kind kind;
    if (text == kBook)
        kind = LiveBooking::Kind::Book;
    else if (text == kCancel)
        kind = LiveBooking::Kind::Cancel;
    else
        return;
    // Becomes null if the row is destroyed while the request is under way; the answer tests it
    // before touching the row.
    QPointer<LQBabyTodayClassCell> self(this);
    LiveBooking::send(kind, record, this, [self, record, kind](bool succeeded, const std::optional<platform::Error> &) {
        // A row reused for another lesson meanwhile keeps that lesson's look.
        if (!succeeded || !self || self->m_model != record)
            return;
        if (kind == LiveBooking::Kind::Book)
            self->setStatusLook(kCancel, livelook::lightGray(), QStringLiteral("todayClassStatus_light"));
        else
            self->setStatusLook(kBook, livelook::green(), QStringLiteral("todayClassStatus_normal"));
    });
}

void LQBabyTodayClassCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = contentView()->height();
    m_classImgView->setGeometry(10, (h - kHead) / 2, kHead, kHead);
    // The title gets what the head and the status strip leave: in a row 375 wide, 375 - 65 - 72 -
    // 6 = 232.
    const int textWidth = w - kTextLeft - kStatusWidth - 6;
    m_classTitleLabel->setGeometry(kTextLeft, 10, textWidth, 22);
    m_timeBtn->setGeometry(kTextLeft, 38, kTimeIcon, kTimeIcon);
    const int infoX = kTextLeft + kTimeIcon + m_classInfoLabelX;
    m_classInfoLabel->setGeometry(infoX, 35, w - infoX - kStatusWidth - 6, 20);
    // The tap area takes the full height of the row, so the target is larger than the icon and
    // text it holds.
    m_statusContentView->setGeometry(w - kStatusWidth, 0, kStatusWidth, h);
    m_timeImgView->setGeometry((kStatusWidth - 20) / 2, 10, 20, 20);
    m_orderStatusLabel->setGeometry(0, 34, kStatusWidth, 20);
}
