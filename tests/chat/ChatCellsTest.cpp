// The message cells show the rows they are given, and only those.
#include "chat/Emoji.h"
#include "chat/TCBubbleImageView.h"
#include "chat/TCChatNoticeView.h"
#include "chat/TCCustomView.h"
#include "chat/TCImageMessageCell.h"
#include "chat/TCTextMessageCell.h"
#include "chat/TCBottomInputBar.h"
#include "chat/LQPrivateMessageViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/EditMenu.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/CommonViewController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCPhotoModel.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ViewController.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPointer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The row is laid out for a width of 320, the width the text cells here are given, so its frames
// can be compared with widget geometry directly.
UUMessageCellFramePtr textRow(const QString &text, bool isSender, bool showName = false)
{
    auto m = std::make_shared<MessageModel>();
    m->type = 1;
    m->isSender = isSender;
    m->content = text;
    m->nickName = QStringLiteral("王老师");
    auto row = std::make_shared<UUMessageCellFrameModel>(320);
    row->setShowUserName(showName);
    row->setMessage(m);
    return row;
}

// Carries a type and nothing else, no text, picture or size, so whatever a cell shows for such a
// row comes from the type alone.
UUMessageCellFramePtr kindRow(int type)
{
    auto m = std::make_shared<MessageModel>();
    m->type = type;
    auto row = std::make_shared<UUMessageCellFrameModel>(320);
    row->setMessage(m);
    return row;
}

} // namespace

// One cell takes a received row and then the user's own, as a table reusing its cells would, so
// the checks on the second row also prove that nothing of the first lingers.
TEST(TextMessageCell, ShowsTheRow)
{
    TCTextMessageCell cell;
    cell.resize(320, 80);
    const auto row = textRow(QStringLiteral("明天带水壶"), false, true);
    cell.setMessageFrameModel(row);
    EXPECT_EQ(cell.messageLabel()->text(), QStringLiteral("明天带水壶"));
    // The row's frame is in floating point and a widget's geometry in whole pixels, hence
    // toRect().
    EXPECT_EQ(cell.messageView()->geometry(), row->contentFrame().toRect());
    EXPECT_EQ(cell.messageLabel()->x(), 16) << "received text sits at the receive style's inset";
    EXPECT_EQ(cell.messageBackgroundView()->imageName(), QStringLiteral("message_receive_bg"));
    EXPECT_EQ(cell.userNameLabel()->text(), QStringLiteral("王老师"));
    // The cell itself is not shown, so isVisible() would be false for all its children;
    // isVisibleTo(&cell) tells whether the label would appear if the cell did.
    EXPECT_TRUE(cell.userNameLabel()->isVisibleTo(&cell));

    // The name flag is on here too, so the label can only be hidden because the row is the user's
    // own.
    const auto own = textRow(QStringLiteral("好的"), true, true);
    cell.setMessageFrameModel(own);
    EXPECT_EQ(cell.messageBackgroundView()->imageName(), QStringLiteral("message_send_bg"));
    // Own text starts at 8 because the wide side of the inset is now on the right: 8 + 16 make the
    // 24 by which a bubble is wider than its text.
    EXPECT_EQ(cell.messageLabel()->x(), 8);
    EXPECT_FALSE(cell.userNameLabel()->isVisibleTo(&cell)) << "own rows never show a name";
}

// A long press on the bubble brings the phone's edit menu with its one
// command, "拷贝", standing above the bubble (not a desktop menu over its
// text); the command copies the content exactly.
TEST(TextMessageCell, ALongPressOffersCopyInTheEditMenuAboveTheBubble)
{
    // The cell stands 150 down in a chat 300 high, which leaves the menu room above the bubble.
    // The cell belongs to the chat widget and is deleted with it.
    QWidget chat;
    chat.resize(320, 300);
    auto *cell = new TCTextMessageCell(&chat);
    cell->setGeometry(0, 150, 320, 80);
    cell->setMessageFrameModel(textRow(QStringLiteral("好的"), true));
    chat.show();
    // The spy is connected before the press so the signal cannot be missed. Its wait() runs the
    // event loop with the button still down, which is what makes the press a long one; the release
    // must come after it.
    QSignalSpy pressed(cell->bubble(), &TCCustomView::longPressed);
    QTest::mousePress(cell->bubble(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(pressed.wait(5000));
    QTest::mouseRelease(cell->bubble(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a desktop menu popped up";
    platform::EditMenu *menu = cell->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->buttons().size(), 1);
    EXPECT_EQ(menu->buttons().first()->text(), QStringLiteral("拷贝"));
    // Both rectangles are mapped into the chat's coordinates so that they can be compared.
    // QRect::bottom() is top + height - 1, so a menu ending exactly where the bubble starts has a
    // bottom one less than bubble.top().
    const QRect bubble(cell->bubble()->mapTo(&chat, QPoint(0, 0)), cell->bubble()->size());
    const QRect shown(menu->mapTo(&chat, QPoint(0, 0)), menu->size());
    EXPECT_LE(shown.bottom(), bubble.top()) << "the menu covers the bubble's text";
    // The menu only has to span the bubble's centre, not share it, so one shifted sideways to stay
    // within the chat still passes.
    EXPECT_TRUE(shown.left() <= bubble.center().x() && bubble.center().x() <= shown.right());

    // Pressed again while it shows, nothing more opens.
    cell->messageViewLongPress();
    EXPECT_EQ(cell->menu(), menu);
    // This searches all descendants of the chat, so a second menu would be counted even if
    // cell->menu() still returned the first.
    EXPECT_EQ(chat.findChildren<platform::EditMenu *>().size(), 1);

    // Emptied first, so that text found afterwards can only have come from the command.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(menu->buttons().first(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("好的"));
    ASSERT_SOON(cell->menu() == nullptr, 5000);
}

// kindRow() sets no content, so "[视频]" is the cell's own wording for type 3. For type 7 the bubble
// is hidden, and the label must also have lost the old text rather than merely be out of sight.
TEST(TextMessageCell, RowsOfOtherKindsNeverShowTheOldText)
{
    TCTextMessageCell cell;
    cell.resize(320, 80);
    cell.setMessageFrameModel(textRow(QStringLiteral("旧消息"), false));
    cell.setMessageFrameModel(kindRow(3));
    EXPECT_EQ(cell.messageLabel()->text(), QStringLiteral("[视频]"));
    cell.setMessageFrameModel(kindRow(7));
    EXPECT_FALSE(cell.messageView()->isVisibleTo(&cell)) << "commands show nothing";
    EXPECT_NE(cell.messageLabel()->text(), QStringLiteral("旧消息"));
}

// The cell is not resized here, so the expected centre of 187.5 follows from the row's width of
// 375. A short text is followed by a longer one in the same cell, which must size and place its
// label anew.
TEST(DatetimeMessageCell, CentresItsText)
{
    TCDatetimeMessageCell cell;
    for (const QString &text : {QStringLiteral("12:30"), QStringLiteral("2026-12-01 08:00")}) {
        auto row = std::make_shared<UUMessageCellFrameModel>(375);
        row->setCellType(UUMessageCellFrameModel::kTimeCellType);
        row->setOtherMessge(text);
        cell.setMessageFrameModel(row);
        const QRect frame = cell.dateTimeLabel()->geometry();
        EXPECT_EQ(cell.dateTimeLabel()->text(), text);
        // QRect::center() works in whole pixels with right = left + width - 1. A label 41 wide at
        // x = 167 gives 187, and the added half makes it the true 187.5; the tolerance of 1 takes
        // up the rounding for even widths.
        EXPECT_NEAR(frame.center().x() + 0.5, 375 / 2.0, 1.0);
        // 15 is half the 30 points a time row is high.
        EXPECT_NEAR(frame.center().y() + 0.5, 15, 1.0);
    }
}

// The model holds the picture itself and no address. No event loop runs between setting the row
// and the checks, so the view must be filled within setMessageFrameModel().
TEST(ImageMessageCell, ShowsAHeldThumbnailAtOnce)
{
    TCImageMessageCell cell;
    auto m = std::make_shared<MessageModel>();
    m->type = 2;
    m->thumbnailImage = QImage(200, 150, QImage::Format_RGB32);
    m->thumbnailImage.fill(Qt::red);
    m->thumbnailSize = {200, 150};
    auto row = std::make_shared<UUMessageCellFrameModel>(320);
    row->setMessage(m);
    cell.setMessageFrameModel(row);
    EXPECT_EQ(cell.imageContentView()->image().size(), QSize(200, 150));
    // Scaled by half to 100x75, the picture has a bubble of 107x77. The view starts at (10, 5) and
    // measures 92x67, which leaves 5 on the right (107 - 10 - 92) and 5 at the bottom (77 - 5 -
    // 67).
    EXPECT_EQ(cell.imageContentView()->geometry(), QRect(6 + 4, 1 + 4, 107 - 15, 77 - 10));
    // A text row handed to the picture cell leaves it as it was.
    cell.setMessageFrameModel(textRow(QStringLiteral("x"), false));
    EXPECT_EQ(cell.imageContentView()->image().size(), QSize(200, 150));
}

// A thumbnail address comes from the sender: fetching it from their own host
// would tell them when the teacher reads. Only the upload service's host
// serves thumbnails, and none is known while the kit is signed out.
TEST(ImageMessageCell, NeverFetchesAThumbnailFromTheSendersOwnHost)
{
    // With no held image the address is the only possible source. The view's address is checked as
    // well as its image, because a fetch that was started and failed would leave the image null
    // too.
    TCImageMessageCell cell;
    auto m = std::make_shared<MessageModel>();
    m->type = 2;
    m->thumbnailSize = {200, 150};
    m->thumbnailRemoteURL = QUrl(QStringLiteral("http://127.0.0.1:9/read-receipt.jpg"));
    auto row = std::make_shared<UUMessageCellFrameModel>(320);
    row->setMessage(m);
    cell.setMessageFrameModel(row);
    EXPECT_TRUE(cell.imageContentView()->imageURL().isEmpty());
    EXPECT_TRUE(cell.imageContentView()->image().isNull());
}

// Tapping a picture kept anywhere but the upload service opens the browser
// with nothing to fetch and says why: a GET to the sender's host would tell
// them when the teacher looked.
TEST(ImageMessageCell, ATapNeverFetchesAPictureFromTheSendersOwnHost)
{
    // The browser is opened from a screen, so the cell gets a controller that sits in a visible
    // window. The window is declared before the cell and therefore outlives it.
    platform::PhoneWindow window;
    auto *screen = new CommonViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    TCImageMessageCell cell;
    cell.setSuperViewController(screen);
    auto m = std::make_shared<MessageModel>();
    m->type = 2;
    m->thumbnailSize = {200, 150};
    m->thumbnailRemoteURL = QUrl(QStringLiteral("http://127.0.0.1:9/thumb.jpg"));
    m->imageRemoteURL = QUrl(QStringLiteral("http://127.0.0.1:9/read-receipt.jpg"));
    auto row = std::make_shared<UUMessageCellFrameModel>(320);
    row->setMessage(m);
    cell.setMessageFrameModel(row);
    // Called directly instead of through a click, because the call returns the browser it opened.
    // The QPointer turns null if the browser is destroyed elsewhere, and the delete at the end
    // then does nothing.
    QPointer<THCPhotoBrowser> browser = cell.messageViewClicked();
    ASSERT_TRUE(browser);
    // The picture keeps its entry in the browser; only the entry's two addresses are blank, the
    // thumbnail's as well as the full picture's.
    ASSERT_EQ(browser->photoArray().size(), 1);
    EXPECT_TRUE(browser->photoArray().first()->originalphotoURL.isEmpty());
    EXPECT_TRUE(browser->photoArray().first()->thumbnailPhotoURL.isEmpty());
    const auto huds = platform::ProgressHUD::visibleHUDs();
    ASSERT_FALSE(huds.isEmpty());
    // Only the last entry is compared, so a HUD listed before it does not matter.
    EXPECT_EQ(huds.last()->labelText(), TCImageMessageCell::kPictureElsewhere);
    delete browser.data();
}

TEST(ChatNoticeView, TypesLineAndTaps)
{
    // Declared before the banner, so it outlives it: setDelegate() is given the address of this
    // local.
    struct Recorder : TCChatNoticeViewDelegate
    {
        int taps = 0;
        void ChatNoticeViewClicked(TCChatNoticeView *) override { ++taps; }
    } recorder;
    TCChatNoticeView banner(QRect(0, 0, 375, 36));
    EXPECT_EQ(banner.messageLabel()->text(), TCChatNoticeView::kOtherDeviceText);
    EXPECT_FALSE(banner.spearLine()->isVisibleTo(&banner));
    // Type 1 selects the network text, and a 9 straight after it must not bring back the text for
    // another device.
    banner.setMessageType(1);
    banner.setMessageType(9);
    EXPECT_EQ(banner.messageLabel()->text(), TCChatNoticeView::kNetworkText);
    banner.setShowSpearLine(true);
    EXPECT_TRUE(banner.spearLine()->isVisibleTo(&banner));
    banner.show();
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(recorder.taps, 0) << "no delegate, no tap";
    banner.setDelegate(&recorder);
    // The same click as before, now with a delegate set, so the count rises to exactly 1 and the
    // earlier tap is not made up for.
    QTest::mouseClick(&banner, Qt::LeftButton);
    EXPECT_EQ(recorder.taps, 1);
}

TEST(ChatInputBar, EmojiPanelKeysDeleteAndSend)
{
    struct Recorder : TCInputBottomBarDelegate
    {
        QStringList texts;
        void TCInputBottomBarSendMessage(TCBottomInputBar *, const QString &text) override { texts.append(text); }
    } recorder;
    QWidget host;
    host.resize(320, 568);
    // The bar is a child of the host but lives on the stack. Declared after the host, it is
    // destroyed first and leaves the host's list of children; in the other order the host would
    // delete it as well.
    TCBottomInputBar bar(QRect(0, 523, 320, 45), &host);
    bar.setDelegate(&recorder);
    host.show();
    // 35 keys at 23 a page fill one page and put the other 12 on a second, hence two delete keys.
    ASSERT_EQ(bar.emojiButtons().size(), 35);
    ASSERT_EQ(bar.deleteButtons().size(), 2);
    // 23 keys a page in rows of six; the delete key at column 5, row 3.
    EXPECT_EQ(bar.emojiButtons().at(22)->parentWidget(), bar.emojiButtons().at(0)->parentWidget());
    // Key 22 is the last of the first page and key 23 the first of the second; a page is told by
    // its keys' shared parent.
    EXPECT_NE(bar.emojiButtons().at(23)->parentWidget(), bar.emojiButtons().at(0)->parentWidget());
    // Key 7 is 1 * 6 + 1, the second row and second column. Its x of 53 is a sixth of the bar's
    // 320, rounded down.
    EXPECT_EQ(bar.emojiButtons().at(7)->geometry().topLeft(), QPoint(53, 43));

    QTest::mouseClick(bar.emotionButton(), Qt::LeftButton);
    EXPECT_EQ(bar.panel(), TCBottomInputBar::Panel::Emoji);
    // The text grows to 1 + 2 + 2 = 5 UTF-16 units. The first delete takes both units of the last
    // emoji and leaves 3, the second leaves 1 and the third none. The first page's delete key also
    // removes an emoji typed from the second.
    bar.inputTextView()->setText(QStringLiteral("好"));
    QTest::mouseClick(bar.emojiButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(bar.emojiButtons().at(34), Qt::LeftButton);
    QTest::mouseClick(bar.deleteButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(bar.inputTextView()->text(), QStringLiteral("好") + Emoji::allEmoji().at(0));
    QTest::mouseClick(bar.deleteButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(bar.deleteButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(bar.inputTextView()->text(), QString()) << "one character at a time, never half an emoji";
    QTest::mouseClick(bar.sendButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.texts, QStringList{QString()}) << "发送 hands over even an empty text";

    // Return follows a stricter rule than the send key: it hands over no empty text, so the list
    // still holds just the send key's entry.
    bar.inputTextView()->setFocus();
    QTest::keyClick(bar.inputTextView(), Qt::Key_Return);
    EXPECT_EQ(recorder.texts.size(), 1) << "return with no text sends nothing";
    QTest::keyClicks(bar.inputTextView(), QStringLiteral("hi"));
    QTest::keyClick(bar.inputTextView(), Qt::Key_Return);
    EXPECT_EQ(recorder.texts.last(), QStringLiteral("hi"));
    EXPECT_TRUE(bar.inputTextView()->text().isEmpty());

    // 75 is 1 * 60 + 15. Seconds are padded to two digits and minutes are not.
    EXPECT_EQ(TCBottomInputBar::elapsedText(75), QStringLiteral("1:15"));
    EXPECT_EQ(TCBottomInputBar::elapsedText(7), QStringLiteral("0:07"));
}

// Follows the panel from None to Function to Voice and back. From Voice the plus button leads to
// None, and only a further click opens Function again.
TEST(ChatInputBar, PlusButtonOpensAndClosesPanels)
{
    QWidget host;
    host.resize(320, 568);
    TCBottomInputBar bar(QRect(0, 523, 320, 45), &host);
    host.show();
    QTest::mouseClick(bar.additionalButton(), Qt::LeftButton);
    EXPECT_EQ(bar.panel(), TCBottomInputBar::Panel::Function);
    EXPECT_TRUE(bar.isAdditonButtonOpened());
    ASSERT_EQ(bar.functionButtons().size(), 4);
    QTest::mouseClick(bar.functionButtons().at(3), Qt::LeftButton);
    EXPECT_EQ(bar.panel(), TCBottomInputBar::Panel::Voice);
    // Voice mode swaps the text field for the hold-to-talk button, and the keyboard button is the
    // way back to typing.
    EXPECT_FALSE(bar.inputTextView()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.keyboardButton()->isVisibleTo(&bar));
    EXPECT_EQ(bar.promotLabel()->text(), TCBottomInputBar::kHoldToTalk);
    QTest::mouseClick(bar.additionalButton(), Qt::LeftButton);
    EXPECT_EQ(bar.panel(), TCBottomInputBar::Panel::None) << "the plus button closes the voice panel";
    EXPECT_FALSE(bar.isAdditonButtonOpened());
    QTest::mouseClick(bar.additionalButton(), Qt::LeftButton);
    EXPECT_EQ(bar.panel(), TCBottomInputBar::Panel::Function);
}

// Messages that arrive while the app is inactive share one alert, which
// counts them as a phone's notification centre does; confirming it opens the
// newest. One alert each piled hundreds on screen.
TEST(ChatAlertsTest, OneAlertCountsTheMessagesThatArriveWhileItIsUp)
{
    platform::PhoneWindow window;
    window.setRootViewController(new platform::ViewController);
    window.makeKeyAndVisible();
    constexpr int kMessages = 500;
    // The list of scheduled notifications is shared by the whole process, so the test measures its
    // growth and not its size.
    const int scheduledBefore = int(ChatAlerts::scheduledNotifications().size());
    for (int i = 0; i < kMessages; ++i)
        ChatAlerts::scheduleLocalNotification({QStringLiteral("您收到一条消息"),
                                               {{QStringLiteral("ConversationChatter"), QStringLiteral("p%1").arg(i)}},
                                               QDateTime::currentDateTime()});
    EXPECT_EQ(ChatAlerts::scheduledNotifications().size(), scheduledBefore + kMessages);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    // Confirming the alert may destroy it, so it is held through a QPointer.
    QPointer<platform::AlertView> alert = platform::AlertView::visibleAlert();
    // The count is shown once the burst's turn is over, not laid out once a message.
    ASSERT_SOON(alert->message() == ChatAlerts::kGroupedBody.arg(QStringLiteral("您收到一条消息")).arg(kMessages), 5000);

    QString opened;
    // The observer object is only the key under which the callback is registered. The callback
    // writes to a local by reference, so it must be removed before the test ends.
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, ChatAlerts::kReceiveLocalNotification, [&](const platform::Notification &n) {
            opened = n.object.toMap().value(QStringLiteral("ConversationChatter")).toString();
        });
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    // Messages are numbered from 0, so the newest of 500 is p499.
    EXPECT_EQ(opened, QStringLiteral("p%1").arg(kMessages - 1));
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);

    // The next one after it is confirmed has an alert of its own, counting from one.
    ChatAlerts::scheduleLocalNotification({QStringLiteral("王老师:明天见"), {}, QDateTime::currentDateTime()});
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    // A single message is shown as its plain body, without the grouped wording. The click that
    // follows confirms this alert too, so none stays up for a later test.
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(), QStringLiteral("王老师:明天见"));
    QTest::mouseClick(platform::AlertView::visibleAlert()->buttonAtIndex(0), Qt::LeftButton);
}

// Held to talk: a finger lifted on the button or within 10 points of its
// edge sends the voice message; lifted further out, the recording is
// dropped. Released as a teacher's finger is, by press, drag and release.
TEST(ChatInputBar, HoldToTalkSendsWithinTenPointsOfTheEdgeAndCancelsBeyond)
{
    struct Recorder : TCInputBottomBarDelegate
    {
        int voices = 0;
        void TCInputBottomBarSendAudioMessage(TCBottomInputBar *, const platform::ImMessageBody &) override { ++voices; }
    } recorder;
    int started = 0;
    int cancelled = 0;
    // The hooks stand in for the microphone. Stopping calls done at once with a file name, a
    // length of 2 and no error, while starting and cancelling are only counted.
    TCVoiceRecording hooks;
    hooks.microphoneAvailable = [] { return true; };
    hooks.canRecord = [] { return true; };
    hooks.startRecording = [&started](const QString &) { ++started; };
    hooks.stopRecording = [](auto done) { done(QStringLiteral("voice.amr"), 2, std::nullopt); };
    hooks.cancelRecording = [&cancelled] { ++cancelled; };
    TCVoiceRecording::install(hooks);

    QWidget host;
    host.resize(320, 568);
    TCBottomInputBar bar(QRect(0, 523, 320, 45), &host);
    bar.setDelegate(&recorder);
    host.show();
    QTest::mouseClick(bar.additionalButton(), Qt::LeftButton);
    ASSERT_EQ(bar.functionButtons().size(), 4);
    QTest::mouseClick(bar.functionButtons().at(3), Qt::LeftButton);
    auto *button = bar.recordButton();
    ASSERT_TRUE(button->isVisible());
    const QPoint centre = button->rect().center();
    // The button's last pixel is at width - 1, so width + 4 lies 5 beyond it and width + 29 lies
    // 30 beyond. Above, y = -5 and y = -30 do the same for the top edge, on either side of the
    // limit of 10.
    const struct
    {
        const char *name;
        QPoint release;
        bool sent;
    } cases[] = {
        {"on the button", centre, true},
        {"5 points right of the edge", QPoint(button->width() + 4, centre.y()), true},
        {"5 points above the edge", QPoint(centre.x(), -5), true},
        {"30 points right of the edge", QPoint(button->width() + 29, centre.y()), false},
        {"30 points above the edge", QPoint(centre.x(), -30), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int voices = recorder.voices;
        const int cancels = cancelled;
        QTest::mousePress(button, Qt::LeftButton, {}, centre);
        EXPECT_EQ(bar.promotLabel()->text(), TCBottomInputBar::kSlideUpToCancel);
        // A move is caused by no button, hence NoButton, but it must report the left one as held
        // to count as a drag. Local and global positions are derived from the same point.
        QMouseEvent drag(QEvent::MouseMove, QPointF(c.release), button->mapToGlobal(QPointF(c.release)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &drag);
        QTest::mouseRelease(button, Qt::LeftButton, {}, c.release);
        if (c.sent) {
            EXPECT_SOON(recorder.voices == voices + 1, 3000);
            EXPECT_EQ(cancelled, cancels);
        } else {
            EXPECT_EQ(cancelled, cancels + 1);
            // Runs pending events first, so a voice message wrongly queued for sending would
            // arrive before the count is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(recorder.voices, voices);
        }
        EXPECT_EQ(bar.promotLabel()->text(), TCBottomInputBar::kHoldToTalk);
    }
    // Each press starts one recording, whether it is later sent or dropped.
    EXPECT_EQ(started, int(std::size(cases)));
    // The installed hooks refer to this test's local counters, so they are replaced by empty ones
    // before those go out of scope.
    TCVoiceRecording::install({});
}
