/*
 * Draws a lecture row from one of three record types and lets the user book or cancel a live
 * lesson from it. Each model setter keeps its own record, clears the other two and sends its texts
 * through fill(), which loads the pictures and lays the row out; a live lesson also gets a status
 * text. A tap on the status reads that text back to choose the request, and a successful answer
 * switches the text and posts a notification.
 */
#include "live/LQClassReviewCell.h"

#include "live/LiveBooking.h"
#include "live/LiveLook.h"
#include "live/LiveTapArea.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextColor.h"

#include <QLabel>

namespace {

constexpr int kReviewHead = 40;
// These two texts are also the state of the booking button: tapGestureAction() compares the label
// with them, so the label must be set from these constants and not from a second copy of the
// wording.
const QString kBookTitle = QStringLiteral("预约");
const QString kBooked = QStringLiteral("预约中");

} // namespace

// Members are initialised in the order the class declares them. The card has to come before the
// views that take it as parent, and the status area before the label inside it.
LQClassReviewCell::LQClassReviewCell(int screenWidth, QWidget *parent)
    : platform::TableViewCell(Style::Default, kReuseIdentifier, parent)
    , m_screenWidth(screenWidth)
    , m_card(new QWidget(contentView()))
    , m_classImgView(new platform::ImageView(m_card))
    , m_headImgView(new platform::ImageView(m_card))
    , m_titleLabel(livelook::plainLabel(m_card, 15, QColor(51, 51, 51)))
    , m_classStyleLabel(livelook::plainLabel(m_card, 12, livelook::tagColour({})))
    , m_visitCountLabel(livelook::plainLabel(m_card, 12, QColor(153, 153, 153)))
    , m_statusArea(new LiveTapArea(m_card))
    , m_statusLabel(livelook::plainLabel(m_statusArea, 13, Qt::white))
{
    setSelectionStyle(SelectionStyle::None);
    contentView()->setAutoFillBackground(true);
    contentView()->setPalette(QPalette(livelook::grey244()));
    m_card->setAutoFillBackground(true);
    m_card->setPalette(QPalette(Qt::white));
    for (auto *image : {m_classImgView, m_headImgView})
        image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // Half the side makes the square image a circle: 40 / 2.0 gives a radius of 20.
    m_headImgView->setCornerRadius(kReviewHead / 2.0);
    // Heads are decoded at the size shown, not as the server sends them.
    m_headImgView->setDecodeSize(QSize(kReviewHead, kReviewHead));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    // The label covers the whole status area, so mouse events are passed through it to the area,
    // which reports the tap.
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusArea->hide();
    connect(m_statusArea, &LiveTapArea::tapped, this, &LQClassReviewCell::tapGestureAction);
}

void LQClassReviewCell::setStatusShown(bool shown)
{
    m_statusArea->setVisible(shown);
    layoutSubviews(); // the title gives the status its room
}

void LQClassReviewCell::fill(const QString &title, const QString &tag, const QString &count, const QString &head,
                             const QString &cover)
{
    m_classStyleLabel->setText(tag);
    platform::setTextColor(m_classStyleLabel, livelook::tagColour(tag));
    m_titleLabel->setText(title);
    m_visitCountLabel->setText(count);
    m_headUrl = livelook::livePicture(head);
    m_coverUrl = livelook::livePicture(cover);
    m_headImgView->setImageWithURL(m_headUrl, platform::imageNamed(QStringLiteral("lecturer_headImg")));
    m_classImgView->setImageWithURL(m_coverUrl, platform::imageNamed(QStringLiteral("londing_talvern_bg")));
    // Laid out after the texts are set, because the tag and count labels are sized to their text.
    layoutSubviews();
}

void LQClassReviewCell::setLiveRadioModel(const LQEducateLiveRadioModelPtr &model)
{
    m_liveRadioModel = model;
    m_reviewModel.reset();
    m_bunchModel.reset();
    // A null model leaves the texts and pictures as they were; with no record held, a tap on the
    // status does nothing.
    if (!model)
        return;
    fill(model->liveName, model->tagName, QStringLiteral("%1人在线").arg(model->liveCount), model->liveHead,
         model->livePhoto);
    const QString &status = model->status;
    if (status == QLatin1String(liverecords::kStateLive)) {
        const QColor red(225, 80, 84);
        setStatusStyle(QStringLiteral("直播中"), red, Qt::transparent, red);
    } else if (status == QLatin1String(liverecords::kStateNotStarted)) {
        // A lesson not started shows one of the two booking texts, depending on whether its type
        // marks it as ordered. A tap later acts on the text chosen here.
        setGreyStyle(model->type == QLatin1String(liverecords::kOrderType) ? kBooked : kBookTitle);
    } else if (status == QLatin1String(liverecords::kStateEnded)) {
        setGreyStyle(QStringLiteral("已结束"));
    }
}

void LQClassReviewCell::setReviewModel(const LQClassReviewModelPtr &model)
{
    m_reviewModel = model;
    m_liveRadioModel.reset();
    m_bunchModel.reset();
    if (model)
        fill(model->liveName, model->tagName, QStringLiteral("观看次数:%1").arg(model->sumLiveCount), model->liveHead,
             model->livePhoto);
}

void LQClassReviewCell::setBunchModel(const LQEducateChildrenModelPtr &model)
{
    m_bunchModel = model;
    m_liveRadioModel.reset();
    m_reviewModel.reset();
    if (model)
        fill(model->recordName, model->tagName, QStringLiteral("播放次数:%1").arg(model->hits), model->recordHead,
             model->recordPhoto);
}

void LQClassReviewCell::setStatusStyle(const QString &text, const QColor &textColour, const QColor &background,
                                       const QColor &border)
{
    m_statusLabel->setText(text);
    // QColor::name() gives #rrggbb without the alpha, so a transparent background would come out
    // as black and needs the keyword instead. The red of a live lesson, (225, 80, 84), becomes
    // #e15054.
    m_statusLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; }")
                                     .arg(textColour.name(), background.alpha() == 0 ? QStringLiteral("transparent")
                                                                                     : background.name(),
                                          border.name()));
}

void LQClassReviewCell::setGreyStyle(const QString &text)
{
    setStatusStyle(text, Qt::white, livelook::lightGray(), livelook::lightGray());
}

void LQClassReviewCell::tapGestureAction()
{
    // A shared copy, so the record outlives both the row's next fill and the cell itself while the
    // request is under way.
    const auto record = m_liveRadioModel;
    if (!record || record->status != QLatin1String(liverecords::kStateNotStarted))
        return;
    const QString text = m_statusLabel->text();
    // The grey look comes back before the answer, whatever the label said.
    setGreyStyle(text);
    // Left unset on purpose of the branches below: two of them assign it and the third returns
    // before it is read.
    LiveBooking::Kind kind;
    if (text == kBookTitle)
        kind = LiveBooking::Kind::Book;
    else if (text == kBooked)
        kind = LiveBooking::Kind::Cancel;
    else
        return;
    QPointer<LQClassReviewCell> self(this);
    // The row may be gone or show another lesson by the time the server
    // answers: the booking is the record's, the label the row's.
    LiveBooking::send(kind, record, nullptr, [self, record, kind](bool succeeded, const std::optional<platform::Error> &) {
        if (!succeeded)
            return;
        // Compares the record objects, not lesson ids. A row that has since been given another
        // object, even for the same lesson, keeps its label.
        if (self && self->m_liveRadioModel == record)
            self->setGreyStyle(kind == LiveBooking::Kind::Book ? kBooked : kBookTitle);
        // Posted after a success even when the cell is gone or refilled, so listeners still hear
        // of the booking.
        platform::NotificationCenter::defaultCenter().post(LiveBooking::kChangedNotification);
    });
}

void LQClassReviewCell::layoutSubviews()
{
    platform::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    // The cover height comes from the screen width, as in rowHeight(), and not from the cell's
    // width. For a screen of 375 it is 355 / 1.6 = 221 after truncation; the card then runs from
    // 10 to 291, inside a row of 291.875. Change both formulas together.
    const int coverHeight = int((m_screenWidth - 20) / 1.6);
    m_card->setGeometry(10, 10, w - 20, coverHeight + 60);
    const int cw = m_card->width();
    m_classImgView->setGeometry(0, 0, cw, coverHeight);
    m_headImgView->setGeometry(10, coverHeight + 10, kReviewHead, kReviewHead);
    // Laid out before the row is on screen too: the status's own state counts.
    const int statusWidth = m_statusArea->isHidden() ? 0 : 64;
    // With a card 355 wide the title ends at 345 when there is no status. With one it gives up 64
    // and ends at 281, leaving 8 before the status at 289.
    m_titleLabel->setGeometry(60, coverHeight + 8, cw - 70 - statusWidth, 22);
    m_classStyleLabel->adjustSize();
    m_classStyleLabel->move(60, coverHeight + 34);
    m_visitCountLabel->adjustSize();
    // Placed from the tag's width, so the tag has to be resized first.
    m_visitCountLabel->move(60 + m_classStyleLabel->width() + 12, coverHeight + 34);
    m_statusArea->setGeometry(cw - 10 - 56, coverHeight + 17, 56, 26);
    // In the status area's own coordinates, and read after the area has its new size.
    m_statusLabel->setGeometry(m_statusArea->rect());
}
