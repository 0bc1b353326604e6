// Emoji codes on the wire and the layout of message rows (worked at W = 320).
#include "chat/ChatViewController.h"
#include "chat/Emoji.h"
#include "chat/MessageModel.h"
#include "chat/TCMessageBackgroundImageConfig.h"
#include "chat/UUMessageCellFrameModel.h"

#include <gtest/gtest.h>

namespace {

// The width that the expected positions below are worked from.
constexpr double W = 320;

// Built from UTF-32, because a code point above U+FFFF takes two QChars.
QString emoji(char32_t code)
{
    return QString::fromUcs4(&code, 1);
}

// Leaves text and picture size unset; the tests fill those in before they pass the model to row().
MessageModelPtr model(int type, bool isSender)
{
    auto m = std::make_shared<MessageModel>();
    m->type = type;
    m->isSender = isSender;
    return m;
}

// Everything the layout depends on is set here, so the tests only read frames from the returned
// row.
UUMessageCellFrameModel row(const MessageModelPtr &m, bool showName = false)
{
    UUMessageCellFrameModel r(W);
    r.setShowUserName(showName);
    r.setMessage(m);
    return r;
}

} // namespace

// Runs each table entry both ways, then mixed text. Text around a code, and emoji with no code,
// must come through unchanged.
TEST(EmojiCodes, TableRoundTripsAndCodesStayApart)
{
    const auto all = Emoji::allEmoji();
    ASSERT_EQ(all.size(), 35);
    for (int i = 0; i < EmojiEmoticons::kCount; ++i) {
        const auto &entry = EmojiEmoticons::table()[i];
        EXPECT_EQ(all.at(i), emoji(entry.codePoint)) << i;
        EXPECT_EQ(all.at(i).size(), 2) << "outside the BMP: two UTF-16 units";
        EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(all.at(i)), QLatin1String(entry.code));
        EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QString::fromLatin1(entry.code)), all.at(i));
    }
    const QString text = QStringLiteral("今天") + emoji(0x1F60A) + emoji(0x1F44D);
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text), QStringLiteral("今天[):][(D)]"));
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QStringLiteral("今天[):][(D)]")), text);
    // Look-alike codes map to their own emoji.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QStringLiteral("[:(][:'(][8o|][8-|][(D)][:D]")),
              emoji(0x1F61E) + emoji(0x1F62D) + emoji(0x1F62C) + emoji(0x1F606) + emoji(0x1F44D) + emoji(0x1F603));
    // Not in the table: unchanged both ways; a skin tone stays after the code.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(emoji(0x1F600)), emoji(0x1F600));
    // The skin tone is a code point of its own, so the thumb before it is still replaced.
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(emoji(0x1F44D) + emoji(0x1F3FD)),
              QStringLiteral("[(D)]") + emoji(0x1F3FD));
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QVariant(42)), QString(""));
    EXPECT_EQ(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QVariant()), QString(""));
    // Qt treats a null string and an empty one as equal, so the comparisons above cannot tell them
    // apart; this check shows that the result is empty but not null.
    EXPECT_FALSE(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(QString()).isNull());
}

// The avatar is 40 wide with a margin of 10, and the bubble begins 56 from the same side: a sent
// voice bubble starts at 320 - 94 - 56 = 170. Heights add 8 above and below the bubble, as in 8 +
// 86 + 8 = 102. Types 3 and 6 get only the smallest bubble, 56x40 at y = 0.
TEST(MessageLayout, WorkedRowsAtWidth320)
{
    struct Case
    {
        const char *name;
        int type;
        bool isSender;
        QSizeF picture;
        QRectF bubble;
        double height;
    };
    const Case cases[] = {
        {"received voice", 5, false, {}, {56, 8, 94, 40}, 56},
        {"received location", 4, false, {}, {56, 8, 144, 86}, 102},
        {"received picture 200x150", 2, false, {200, 150}, {56, 8, 107, 77}, 93},
        {"sent voice", 5, true, {}, {320 - 94 - 56, 8, 94, 40}, 56},
        {"received video", 3, false, {}, {0, 0, 56, 40}, 56},
        {"sent file", 6, true, {}, {320 - 112, 0, 56, 40}, 56},
        {"flat panorama 100x10", 2, false, {100, 10}, {56, 8, 107, 40}, 56},
    };
    for (const auto &c : cases) {
        auto m = model(c.type, c.isSender);
        m->thumbnailSize = c.picture;
        const auto r = row(m);
        EXPECT_EQ(r.contentFrame(), c.bubble) << c.name;
        EXPECT_DOUBLE_EQ(r.cellHeight(), c.height) << c.name;
        EXPECT_EQ(r.cellType(), c.type) << c.name;
        EXPECT_EQ(r.headFrame(), c.isSender ? QRectF(270, 8, 40, 40) : QRectF(10, 8, 40, 40)) << c.name;
    }
    auto pano = model(2, false);
    pano->thumbnailSize = {100, 10};
    // The content is raised from 10 to 24 high, and the bubble around it to 40, as in the panorama
    // case above.
    EXPECT_DOUBLE_EQ(row(pano).contentSize().height(), 24);
}

// The larger side is brought down to 100 and the other follows: 101x50 becomes 100x49.5 and 50x300
// becomes 16.7x100. A smaller picture is not enlarged, so 40x30 stays.
TEST(MessageLayout, PicturesFitAHundredPointBox)
{
    const QList<QPair<QSizeF, QSizeF>> cases = {
        {{100, 100}, {100, 100}}, {{101, 50}, {100, 50 / 1.01}}, {{50, 300}, {50 / 3.0, 100}}, {{40, 30}, {40, 30}}};
    for (const auto &[picture, expected] : cases) {
        auto m = model(2, false);
        m->thumbnailSize = picture;
        const auto size = row(m).contentSize();
        // The content is at least 32 wide (the smallest bubble of 56 less its insets of 24) and 24
        // high, so the 16.7 of the tall picture becomes 32.
        EXPECT_NEAR(size.width(), std::max(expected.width(), 56.0 - 24), 1e-9) << picture.width();
        EXPECT_NEAR(size.height(), std::max(expected.height(), 24.0), 1e-9) << picture.height();
    }
}

TEST(MessageLayout, TextBubbleAndNames)
{
    auto one = model(1, false);
    one->content = QStringLiteral("a");
    const auto narrow = row(one);
    EXPECT_DOUBLE_EQ(narrow.contentFrame().width(), 56) << "a short text is widened to the smallest bubble";
    EXPECT_DOUBLE_EQ(narrow.contentFrame().height(), 40);

    auto longText = model(1, true);
    longText->content = QString(200, QChar(0x6C49));
    const auto wide = row(longText);
    // The limit is 0.618 of the row, about 197.8 at 320. The factor is written as a float and
    // widened to match that precision, and 0.001 allows for rounding.
    EXPECT_LE(wide.contentSize().width(), double(0.618f) * W + 0.001);
    EXPECT_GT(wide.contentSize().height(), 40) << "wraps onto several lines";
    EXPECT_DOUBLE_EQ(wide.contentFrame().width(), wide.contentSize().width() + 24);
    // QRectF::right() is x + width, without QRect's minus one. An own bubble therefore ends at
    // 264, which leaves 56 for the avatar.
    EXPECT_DOUBLE_EQ(wide.contentFrame().right(), 320 - 56);
    EXPECT_DOUBLE_EQ(wide.cellHeight(), wide.contentFrame().bottom() + 8);

    // A received group message shows the name above the bubble; own messages never.
    auto received = model(1, false);
    received->content = QStringLiteral("你好");
    const auto named = row(received, true);
    EXPECT_GT(named.nameFrame().height(), 0);
    // The name starts 6 further in than the bubble's 56.
    EXPECT_EQ(named.nameFrame().x(), 62);
    EXPECT_DOUBLE_EQ(named.contentFrame().y(), named.nameFrame().bottom() + 4);
    auto own = model(1, true);
    own->content = QStringLiteral("你好");
    // The flag is on and still no name frame is made, so the bubble stays at y = 8 as in a row
    // without names.
    EXPECT_TRUE(row(own, true).nameFrame().isNull());
    EXPECT_DOUBLE_EQ(row(own, true).contentFrame().y(), 8);
}

// Once a row is a time row it stays one: a later type 5 is ignored, and a null message leaves the
// height at 30 and no bubble frame.
TEST(MessageLayout, TimeRowsAndEmptySets)
{
    UUMessageCellFrameModel time(W);
    time.setCellType(UUMessageCellFrameModel::kTimeCellType);
    EXPECT_DOUBLE_EQ(time.cellHeight(), 30);
    time.setCellType(5);
    EXPECT_EQ(time.cellType(), UUMessageCellFrameModel::kTimeCellType);
    time.setMessage(nullptr);
    EXPECT_DOUBLE_EQ(time.cellHeight(), 30);
    EXPECT_TRUE(time.contentFrame().isNull());

    const auto &send = TCMessageBackgroundImageConfig::shareSendConfig();
    const auto &recv = TCMessageBackgroundImageConfig::shareRecvConfig();
    EXPECT_EQ(send.normalImage, QStringLiteral("message_send_bg"));
    EXPECT_EQ(recv.normalImage, QStringLiteral("message_receive_bg"));
    // The wide inset of 16 is on the right for sent bubbles and on the left for received ones.
    EXPECT_EQ(send.contentInset.right, 16);
    EXPECT_EQ(recv.contentInset.left, 16);
    // Addresses are compared, so configFor() must return the shared object and not an equal copy.
    EXPECT_EQ(&TCMessageBackgroundImageConfig::configFor(true), &send);
}

// More than ten minutes after the last time row, counted in seconds: every
// gap from 601 s on opens a row, also those short of eleven whole minutes.
TEST(MessageLayout, TimeRowAfterMoreThanTenMinutesToTheSecond)
{
    const double last = 1700000000.0;
    const qint64 lastMs = qint64(last) * 1000;
    const struct {
        // The message's stamp is cut to whole seconds before the last time is taken away, not
        // after. With 600.999 s that leaves 600, which is not more than 600. With the last row at
        // half a second, 601 - 0.5 = 600.5 is more, though cutting the difference would give 600
        // and no row. An older message gives a negative gap, so it opens no row.
        const char *name;
        std::optional<double> lastPrintTime;
        qint64 timestampMs;
        bool due;
    } cases[] = {
        {"the first message", std::nullopt, lastMs, true},
        {"600 s shares the row", last, lastMs + 600 * 1000, false},
        {"600.999 s counts as 600", last, lastMs + 600 * 1000 + 999, false},
        {"601 s", last, lastMs + 601 * 1000, true},
        {"630 s", last, lastMs + 630 * 1000, true},
        {"659 s", last, lastMs + 659 * 1000, true},
        {"660 s", last, lastMs + 660 * 1000, true},
        {"a row at half a second, 600.5 s later", last + 0.5, lastMs + 601 * 1000, true},
        {"an older message", last, lastMs - 3600 * 1000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatViewController::isTimeRowDue(c.lastPrintTime, c.timestampMs), c.due);
    }
}

TEST(MessageModelBuilding, SenderKindsAndVoiceExt)
{
    auto message = std::make_shared<platform::ImMessage>(QStringLiteral("fg1"),
                                                         platform::ImMessageBody::textBody(QStringLiteral("[:D]!")),
                                                         platform::ImMessageType::GroupChat);
    message->from = QStringLiteral("u9");
    message->groupSenderName = QStringLiteral("u2");
    auto m = MessageModelManager::modelWithMessage(message, QStringLiteral("u2"));
    EXPECT_TRUE(m->isSender) << "in a group the sender is the group sender name, never from";
    EXPECT_EQ(m->username, QStringLiteral("u2"));
    EXPECT_EQ(m->content, emoji(0x1F603) + QLatin1Char('!'));
    // With no signed-in name to compare with, nothing counts as the user's own.
    EXPECT_FALSE(MessageModelManager::modelWithMessage(message, QString())->isSender);

    // A received picture has only remote paths, so the model gets its address and the thumbnail's
    // size while the image stays null.
    platform::ImMessageBody picture;
    picture.type = platform::ImBodyType::Image;
    picture.remotePath = QStringLiteral("http://127.0.0.1/p.jpg");
    picture.thumbnailRemotePath = QStringLiteral("http://127.0.0.1/t.jpg");
    picture.thumbnailSize = QSize(200, 150);
    auto image = std::make_shared<platform::ImMessage>(QStringLiteral("u2"), picture);
    image->from = QStringLiteral("u2");
    const auto received = MessageModelManager::modelWithMessage(image, QStringLiteral("u1"));
    EXPECT_EQ(received->imageRemoteURL, QUrl(picture.remotePath));
    EXPECT_TRUE(received->image.isNull());
    EXPECT_EQ(received->thumbnailSize, QSizeF(200, 150));

    platform::ImMessageBody command;
    command.type = platform::ImBodyType::Command;
    command.action = QStringLiteral("raiseHand");
    command.params = {QStringLiteral("1")};
    auto cmd = std::make_shared<platform::ImMessage>(QStringLiteral("room"), command, platform::ImMessageType::ChatRoom);
    const auto commandModel = MessageModelManager::modelWithMessage(cmd, QStringLiteral("u1"));
    // A command carries no text; its action becomes the content and its parameters are kept beside
    // it.
    EXPECT_EQ(commandModel->content, QStringLiteral("raiseHand"));
    EXPECT_EQ(commandModel->params, QStringList{QStringLiteral("1")});
}

// Video and file messages, which this app never sends, are text rows beside
// the avatar: with no cell of their own they were drawn over it.
TEST(MessageModelBuilding, KindsTheAppNeverSendsAreTextRows)
{
    const struct {
        const char *name;
        platform::ImBodyType type;
        QString text;
    } cases[] = {
        {"video", platform::ImBodyType::Video, MessageModel::kVideoText},
        {"file", platform::ImBodyType::File, MessageModel::kFileText},
    };
    // The sender u2 differs from the signed-in u1, so the rows are received and the avatar is on
    // the left. It ends at 10 + 40 = 50, and the bubble must not start before that.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ImMessageBody body;
        body.type = c.type;
        body.size = QSize(640, 480);
        auto message = std::make_shared<platform::ImMessage>(QStringLiteral("u1"), body);
        message->from = QStringLiteral("u2");
        const auto model = MessageModelManager::modelWithMessage(message, QStringLiteral("u1"));
        EXPECT_EQ(model->type, 1);
        EXPECT_EQ(model->content, c.text);
        auto row = std::make_shared<UUMessageCellFrameModel>(320);
        row->setMessage(model);
        EXPECT_GE(row->contentFrame().left(), row->headFrame().right()) << "drawn over the avatar";
    }
}

// A voice message's length is the sender's word: shown within what a voice
// message can last (a huge one was cut off in its bubble).
TEST(MessageModelBuilding, AVoiceLengthStaysWithinTheLongestVoiceMessage)
{
    // Lengths are held between 0 and the longest allowed: -5 becomes 0, the largest int becomes
    // the limit, and the limit itself passes unchanged.
    const struct {
        const char *name;
        int given;
        int shown;
    } cases[] = {
        {"ordinary", 12, 12},
        {"the longest", MessageModel::kLongestVoiceSeconds, MessageModel::kLongestVoiceSeconds},
        {"beyond", 2147483647, MessageModel::kLongestVoiceSeconds},
        {"negative", -5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ImMessageBody voice;
        voice.type = platform::ImBodyType::Voice;
        voice.duration = c.given;
        auto message = std::make_shared<platform::ImMessage>(QStringLiteral("u1"), voice);
        message->from = QStringLiteral("u2");
        message->ext = {{QStringLiteral("isPlayed"), false}};
        EXPECT_EQ(MessageModelManager::modelWithMessage(message, QStringLiteral("u1"))->time, c.shown);
    }
}

