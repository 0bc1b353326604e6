// The voice message cell: its icon and length by who sent it, its animation
// while the message plays, and the tap that asks the chat screen to play.
#include "chat/TCVoiceMessageCell.h"

#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

UUMessageCellFramePtr voiceRow(int seconds, bool isSender, bool isPlaying = false)
{
    auto m = std::make_shared<MessageModel>();
    m->type = 5;
    m->isSender = isSender;
    m->time = seconds;
    m->isPlaying = isPlaying;
    m->nickName = QStringLiteral("李妈妈");
    auto row = std::make_shared<UUMessageCellFrameModel>(375);
    row->setMessage(m);
    return row;
}

class ChatScreenStandIn : public platform::ViewController, public TCVoiceMessageCellDelegate
{
public:
    void voiceMessageCellMessageViewClickedWithMessage(TCVoiceMessageCell *cell, const MessageModelPtr &message) override
    {
        taps.append({cell, message});
    }
    QList<std::pair<TCVoiceMessageCell *, MessageModelPtr>> taps;
};

TEST(VoiceMessageCell, IconAndLengthSitByTheSender)
{
    TCVoiceMessageCell cell;
    cell.resize(375, 80);
    const auto received = voiceRow(5, false);
    cell.setMessageFrameModel(received);
    const QRectF bubble = received->contentFrame();
    ASSERT_EQ(bubble.height(), 40);
    const int w = int(bubble.width());
    EXPECT_EQ(cell.messageView()->geometry(), bubble.toRect());
    EXPECT_EQ(cell.voiceAnimateView()->geometry(), QRect(21, 12, 16, 16));
    EXPECT_EQ(cell.messageLabel()->geometry(), QRect(47, 8, w / 2, 24));
    EXPECT_EQ(cell.messageLabel()->text(), QStringLiteral("5\""));
    EXPECT_TRUE(cell.messageLabel()->alignment() & Qt::AlignLeft);
    EXPECT_FALSE(cell.isAnimating());

    const auto sent = voiceRow(12, true);
    cell.setMessageFrameModel(sent);
    const int sw = int(sent->contentFrame().width());
    EXPECT_EQ(cell.voiceAnimateView()->geometry(), QRect(sw - 34, 12, 16, 16));
    EXPECT_EQ(cell.messageLabel()->geometry(), QRect(sw / 2 - 39, 8, sw / 2, 24));
    EXPECT_EQ(cell.messageLabel()->text(), QStringLiteral("12\""));
    EXPECT_TRUE(cell.messageLabel()->alignment() & Qt::AlignRight);

    // A row of another kind is only stored: the voice views stay as they were.
    auto text = std::make_shared<MessageModel>();
    text->type = 1;
    auto textRow = std::make_shared<UUMessageCellFrameModel>(375);
    textRow->setMessage(text);
    cell.setMessageFrameModel(textRow);
    EXPECT_EQ(cell.messageLabel()->text(), QStringLiteral("12\""));
}

TEST(VoiceMessageCell, AnimatesWhileItsMessagePlaysAndTapsReachTheScreen)
{
    ChatScreenStandIn screen;
    TCVoiceMessageCell cell;
    cell.resize(375, 80);
    cell.show();
    const auto row = voiceRow(3, false, true);
    cell.setMessageFrameModel(row);
    EXPECT_TRUE(cell.isAnimating());
    cell.setMessageFrameModel(voiceRow(3, false, false));
    EXPECT_FALSE(cell.isAnimating());

    // Without a screen a tap does nothing; with one it is told the message.
    const QPoint centre = cell.contentView()->mapTo(&cell, cell.messageView()->geometry().center());
    QTest::mouseClick(&cell, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(screen.taps.isEmpty());
    cell.setMessageFrameModel(row);
    cell.setSuperViewController(&screen);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, centre);
    ASSERT_EQ(screen.taps.size(), 1);
    EXPECT_EQ(screen.taps[0].first, &cell);
    EXPECT_EQ(screen.taps[0].second, row->message());
    // A tap beside the bubble is no tap on it.
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(370, 75));
    EXPECT_EQ(screen.taps.size(), 1);
}

} // namespace
