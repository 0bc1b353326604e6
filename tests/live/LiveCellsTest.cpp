// What the lecture rows show for each state of a lesson, its booking and its
// category, without a server.
#include "lessons/LQBabyRecommendClassCell.h"
#include "live/LQBabyTodayClassCell.h"
#include "live/LQClassMyCell.h"
#include "live/LQClassReviewCell.h"
#include "live/LiveLook.h"
#include "live/LiveRecords.h"
#include "live/LiveTapArea.h"
#include "live/stream/LQEducateLiveRadioViewController.h"

#include "service/ServiceConfig.h"

#include <QImage>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The record comes out of the model's own dictionary parser, so the rows are tested on what
// parsing makes of these strings, not on hand-set fields. Only the state and the booking vary;
// title, description, times and pictures stay fixed, which lets the tests spell out exact texts.
// The pointer leads to a record that can still be changed, and some tests replace its liveName
// afterwards.
LQEducateLiveRadioModelPtr lesson(const char *status, const char *type)
{
    return LQEducateLiveRadioModel::liveListWithDict(QJsonObject{
        {QStringLiteral("liveId"), QStringLiteral("7")},
        {QStringLiteral("liveName"), QStringLiteral("课")},
        {QStringLiteral("status"), QString::fromLatin1(status)},
        {QStringLiteral("type"), QString::fromLatin1(type)},
        {QStringLiteral("description"), QStringLiteral("简介")},
        {QStringLiteral("startTime"), QStringLiteral("2026-06-01 09:30:00")},
        {QStringLiteral("endTime"), QStringLiteral("2026-06-01 10:30:00")},
        {QStringLiteral("liveHead"), QStringLiteral("upload/h.jpg")},
        {QStringLiteral("livePhoto"), QStringLiteral("https://cdn.example/p.jpg")},
        {QStringLiteral("liveCount"), 0}});
}

// Reads the palette as it stands, without polishing the label first, so a colour still waiting in
// an unapplied style sheet would not be seen here.
QColor colourOf(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST(LiveCellsTest, TodayRowByStateAndBooking)
{
    // The times flag picks between two layouts: true expects the time range, a visible time button
    // and the text at x 2; false expects the description, a hidden button and x -16. Only the "N"
    // rows have it. The first row is booked as well, yet still reads as on air: the state outranks
    // the booking.
    const struct { const char *status, *type, *text, *icon; QColor colour; bool times; } cases[] = {
        {"L", "ORDER", "直播中", "todayClassStatus_live", livelook::green(), false},
        {"N", "ORDER", "取消预约", "todayClassStatus_light", livelook::lightGray(), true},
        {"N", "", "预约", "todayClassStatus_normal", livelook::green(), true},
        {"E", "", "已结束", "todayClassStatus_light", livelook::lightGray(), false},
    };
    for (const auto &c : cases) {
        // Both parts are needed to tell the rows apart: the booked "N" row traces as "NORDER", the
        // unbooked one as "N".
        SCOPED_TRACE(std::string(c.status) + c.type);
        LQBabyTodayClassCell cell;
        cell.setLiveRadioModel(lesson(c.status, c.type));
        EXPECT_EQ(cell.orderStatusLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(colourOf(cell.orderStatusLabel()), c.colour);
        EXPECT_EQ(cell.timeImageName(), QString::fromLatin1(c.icon));
        EXPECT_EQ(cell.classInfoLabel()->text(), c.times ? QStringLiteral("06-01 09:30-10:30") : QStringLiteral("简介"));
        // The cell is never shown, so isVisible() would be false for every child. isHidden() still
        // tells whether the button itself was hidden.
        EXPECT_EQ(cell.timeBtn()->isHidden(), !c.times);
        EXPECT_EQ(cell.classInfoLabelX(), c.times ? 2 : -16);
    }
    // A state the row does not know leaves what it showed.
    LQBabyTodayClassCell cell;
    // Filled with a known state first, so that there is something to keep; on a fresh cell an
    // ignored record would look the same as an emptied row.
    cell.setLiveRadioModel(lesson("N", ""));
    auto other = lesson("X", "");
    // A different title makes a half-done update show: if the row took the title before rejecting
    // the state, the last check would find 别的 instead of 课.
    other->liveName = QStringLiteral("别的");
    cell.setLiveRadioModel(other);
    EXPECT_EQ(cell.orderStatusLabel()->text(), QStringLiteral("预约"));
    EXPECT_EQ(cell.classTitleLabel()->text(), QStringLiteral("课"));
}

TEST(LiveCellsTest, LectureRowTagColoursCountsStatusAndPictureAddresses)
{
    // The last two entries share one colour: a tag outside the four named ones and an empty tag
    // both fall back to it.
    const struct { const char *tag; QColor colour; } tags[] = {
        {"园长讲堂", QColor(40, 144, 245)}, {"亲子育儿", QColor(239, 188, 10)}, {"专家视角", QColor(24, 188, 189)},
        {"幼师讲堂", QColor(233, 118, 18)}, {"其他", QColor(250, 105, 109)}, {"", QColor(250, 105, 109)},
    };
    for (const auto &t : tags) {
        SCOPED_TRACE(t.tag);
        EXPECT_EQ(livelook::tagColour(QString::fromUtf8(t.tag)), t.colour);
    }

    // A booked lesson reads 预约中 here, while the other two rows offer 取消预约 for the same record.
    const struct { const char *status, *type, *text; } states[] = {
        {"L", "", "直播中"}, {"N", "ORDER", "预约中"}, {"N", "", "预约"}, {"E", "", "已结束"}};
    for (const auto &c : states) {
        SCOPED_TRACE(c.status);
        LQClassReviewCell cell(375);
        cell.setStatusShown(true);
        cell.setLiveRadioModel(lesson(c.status, c.type));
        EXPECT_EQ(cell.statusLabel()->text(), QString::fromUtf8(c.text));
        // The count of zero is written out, not left blank.
        EXPECT_EQ(cell.visitCountLabel()->text(), QStringLiteral("0人在线"));
        // The record holds the relative "upload/h.jpg", so the service base and a slash go in
        // front. The cover is already a full address and must come through unchanged.
        EXPECT_EQ(cell.headUrl().toString(), ServiceConfig::liveBase() + QStringLiteral("/upload/h.jpg"));
        EXPECT_EQ(cell.coverUrl().toString(), QStringLiteral("https://cdn.example/p.jpg"));
    }

    LQClassReviewCell replay(375);
    // Only two keys are given, so the replay row has to cope with a record lacking everything
    // else. The tag leads to the same colour as in the table above.
    replay.setReviewModel(LQClassReviewModel::reviewListWithDict(
        QJsonObject{{QStringLiteral("sumLiveCount"), 523}, {QStringLiteral("tagName"), QStringLiteral("幼师讲堂")}}));
    EXPECT_EQ(replay.visitCountLabel()->text(), QStringLiteral("观看次数:523"));
    EXPECT_EQ(colourOf(replay.classStyleLabel()), QColor(233, 118, 18));
    // Nothing here calls setStatusShown, so a replay's status must be hidden without the caller
    // asking.
    EXPECT_TRUE(replay.statusArea()->isHidden());
}

TEST(LiveCellsTest, MyLectureRowByStateAndBooking)
{
    // Only a lesson not yet begun can be tapped, booked or not, since a tap there concerns the
    // booking. Its time has a prefix and a "~" between the hours, unlike the "-" of today's row.
    const struct { const char *status, *type, *head, *action, *icon; bool tappable; const char *time; } cases[] = {
        {"L", "", "正在直播", "进入直播", "ClassMyPlaying", false, "简介"},
        {"N", "ORDER", "未开始", "取消预约", "todayClassStatus_light", true, "时间:06-01 09:30~10:30"},
        {"N", "", "未开始", "预约", "todayClassStatus_normal", true, "时间:06-01 09:30~10:30"},
        {"E", "", "视频回顾", "观看回放", "ClassMyPlayBack", false, "简介"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + c.type);
        LQClassMyCell cell;
        cell.setLiveRadioModel(lesson(c.status, c.type));
        EXPECT_EQ(cell.headLabel()->text(), QString::fromUtf8(c.head));
        EXPECT_EQ(cell.statusLabel()->text(), QString::fromUtf8(c.action));
        EXPECT_EQ(cell.statusImageName(), QString::fromLatin1(c.icon));
        EXPECT_EQ(cell.statusContentView()->isTappable(), c.tappable);
        EXPECT_EQ(cell.timeLabel()->text(), QString::fromUtf8(c.time));
    }
}

namespace {

// Leaving out DrawWindowBackground keeps the white fill behind the text, so two pictures differ
// only in what the labels themselves draw. The widget need not be on screen.
QImage drawnOnWhite(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// What `label` shows, beside a plain label of the same look showing its text
// cut to its width with an ellipsis.
void expectEllipsis(QLabel *label)
{
    const QString text = label->text();
    label->ensurePolished(); // its style sheet's colour
    // Without this a title that fits would pass untouched, as its elided form is the same text. It
    // also requires text() to stay whole: a label that stored the shortened string would fit its
    // width and fail here.
    ASSERT_GT(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
    QLabel cut;
    // Keeps a title containing markup characters from being laid out as rich text.
    cut.setTextFormat(Qt::PlainText);
    cut.setFont(label->font());
    cut.setPalette(label->palette());
    cut.setStyleSheet(label->styleSheet());
    cut.setAlignment(label->alignment());
    // Image equality covers the dimensions too, so the sizes must match before the pixels can.
    cut.resize(label->size());
    cut.setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width()));
    ASSERT_TRUE(cut.text().endsWith(QChar(0x2026)));
    // Compares pixels because the label's text() gives the full title and cannot tell how it was
    // painted.
    EXPECT_EQ(drawnOnWhite(label), drawnOnWhite(&cut));
}

} // namespace

// On a 320-point phone a lesson's long title no longer fits its row: it ends
// with an ellipsis and leaves the status its room.
TEST(LiveCellsTest, LongTitlesEndWithAnEllipsisBesideTheStatusOnANarrowPhone)
{
    auto record = lesson("L", "");
    // Replaced after parsing; the same record then fills the three lesson rows below, so each has
    // to shorten the same title.
    record->liveName = QStringLiteral("幼儿园户外活动的组织与安全：从晨间锻炼到离园");

    LQBabyTodayClassCell today;
    today.resize(320, 65);
    today.setLiveRadioModel(record);
    expectEllipsis(today.classTitleLabel());

    // Filled as the list fills its rows: the status is shown, then the lesson.
    LQClassReviewCell lecture(320);
    lecture.resize(320, 300);
    lecture.setStatusShown(true);
    lecture.setLiveRadioModel(record);
    EXPECT_LE(lecture.titleLabel()->geometry().right(), lecture.statusArea()->geometry().left());
    expectEllipsis(lecture.titleLabel());
    // A replay has no status: its title takes the room.
    const int withStatus = lecture.titleLabel()->width();
    lecture.setStatusShown(false);
    EXPECT_GT(lecture.titleLabel()->width(), withStatus);

    // The list of lessons on air, beside the count of viewers.
    LQEducateLiveRadioCell onAir;
    onAir.resize(320, 330);
    onAir.setLiveRadioModel(record);
    onAir.show(); // lays its labels out
    EXPECT_LE(onAir.titLabel()->geometry().right(), onAir.onlineCountLabel()->geometry().left());
    expectEllipsis(onAir.titLabel());

    // The home's recommended lessons, two to a row, beside their viewers.
    LQBabyRecommendClassCell recommended(320);
    // Two columns share what is left after 30 points of spacing: (320 - 30) / 2 = 145 wide.
    recommended.resize((320 - 30) / 2, 130);
    LQRecommendClassModel video;
    video.recordName = QStringLiteral("3-6岁幼儿语言发展的关键期");
    // A four-digit count takes room of its own beside the title, which narrows the space the title
    // is cut to.
    video.hits = 2310;
    recommended.setRecommendModel(video);
    recommended.show(); // lays its labels out
    expectEllipsis(recommended.recommendTitleLabel());
}
