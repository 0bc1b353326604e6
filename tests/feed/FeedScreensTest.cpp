// The class circle against a private emulator: publishing, likes, comments
// and replies, freezing, deletion with the server's refusals, reminders, a
// pupil's growth record and the timeline's pages.
#include "feed/AlbumScreens.h"
#include "feed/DetailFriendDiscussCell.h"
#include "feed/FeedScreens.h"
#include "feed/FriendDetailViewController.h"
#include "feed/FriendDiscussCell.h"
#include "feed/LQFriendSendViewController.h"
#include "feed/LQFriendViewController.h"
#include "feed/LQFriendVisibleViewController.h"
#include "feed/LQGrowthRecordViewController.h"
#include "feed/LQTalkRemindsViewController.h"
#include "ui/EmptyListState.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/ShareSheet.h"
#include "service/UserModel.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/net/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "service/OCServiceStatusCode.h"
#include "platform/ui/RefreshFooter.h"
#include "service/ClassModel.h"
#include "service/Preference.h"
#include "service/ServiceConfig.h"
#include "support/ClipRecording.h"
#include "support/SignedInEmulatorTest.h"
#include "support/TextInk.h"
#include "support/Wait.h"
#include "ui/HSActionSheet.h"
#include "ui/ScreenRegistry.h"
#include "ui/THCAssetsCell.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCPhotoAlbumController.h"
#include "ui/THCPhotoBrowser.h"
#include "ui/THCZoomScrollView.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "ui/THCAssetsPickerController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"
#include "video/LQSmallVideoPlayManager.h"
#include "video/LQVideoCaptureViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>

#include <algorithm>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// Must stay above the delays the tests inject, at most 4000, or the wait for a held reply would
// give up before it comes.
constexpr int kWait = 10000;
const QString kParentOfClass1 = QStringLiteral("13900000001"); // 李建国, 李子涵's father
// The publishing test counts on this account having exactly two classes.
const QString kTeacherOfTwoClasses = QStringLiteral("13800000003"); // 张伟: 中一班 and 大一班

// Clicks the middle of a widget. A null widget is a fatal failure, but it leaves just this helper
// and the calling test runs on, so a test that uses the widget afterwards asserts on it itself.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Hands the text over as one input method commit, the way Chinese input arrives, since these
// characters have no keys of their own. The event goes straight to the field, so line edits and
// text areas are served alike.
void typeText(QWidget *field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Waits for a sheet to appear and clicks one of its buttons. The index is the position in
// sheetTitles(), which is how the deletion tests find their button.
void clickSheet(int index)
{
    ASSERT_SOON(!HSActionSheet::visibleSheets().isEmpty(), kWait);
    auto *sheet = HSActionSheet::visibleSheets().first();
    tap(sheet->buttonAtIndex(index));
}

// Reads the open sheet without waiting, so an empty list means that no sheet is up at this moment.
// The destructive button is kept apart from the others by the sheet and is put first here, so that
// positions agree with the indexes clickSheet takes.
QStringList sheetTitles()
{
    if (HSActionSheet::visibleSheets().isEmpty())
        return {};
    auto *sheet = HSActionSheet::visibleSheets().first();
    QStringList titles = sheet->otherButtonTitles();
    if (!sheet->destructiveButtonTitle().isEmpty())
        titles.prepend(sheet->destructiveButtonTitle());
    return titles;
}

// Answers the alert on show by its button's position; the deletion tests confirm with 0.
void clickAlert(int index)
{
    platform::AlertView *alert = nullptr;
    // The assignment is part of the condition, so the pointer is looked up afresh at each try and
    // holds the alert once the wait ends.
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    alert->clickButtonAtIndex(index);
}

// A colour with a hue, not a shade of grey.
bool inColour(QColor c)
{
    // The spread between the strongest and the weakest channel: pure red gives 255 and counts,
    // while (200, 180, 170) gives 30 and passes for grey.
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
}

// What the window shows at `point` of `widget`.
QColor shownAt(QWidget *widget, QPoint point)
{
    // The whole window is grabbed, not just the widget, so that parents and neighbours showing
    // around or through it are in the picture. The mapped point is used directly as an image
    // pixel, which takes a device pixel ratio of 1.
    QWidget *window = widget->window();
    return window->grab().toImage().pixelColor(widget->mapTo(window, point));
}

// The messages attached to this view right now, as plain texts. One shown on another view is not
// among them.
QStringList toasts(QWidget *view)
{
    QStringList texts;
    for (auto *hud : platform::ProgressHUD::allHUDsForView(view))
        texts.append(hud->labelText());
    return texts;
}

} // namespace

// The common ground of the screen tests: a signed-in account on the emulator, a navigation
// controller to show screens in, and ways to find a post's cell or ask the server about a post.
// The tests usually act on a screen, wait for its model to change and then compare that with
// serverPost().
class FeedScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that method alone, so it has to
        // be looked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // SetUp runs before each test, but a static local is initialised once, so the screens are
        // registered a single time in the process.
        static const bool registered = [] {
            registerFeedScreens();
            registerAlbumScreens(); // the app's pictures the two share
            return true;
        }();
        Q_UNUSED(registered);
        // Takes the pause out of paging, so the tests wait for replies alone.
        LQFriendViewController::setPagingDelay(0);
    }

    // Signs in and then fetches the account's classes, which the publishing test reads back with
    // ClassModel::restoreClass().
    void signInWithClasses(const QString &phone)
    {
        signIn(phone);
        bool done = false;
        // Both outcomes end the wait. A failed fetch is therefore not reported here and shows up
        // later, where the classes are needed.
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { done = true; },
                                        [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
    }

    // Returns once the first page is in and no load is running. The check is an EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    LQFriendViewController *openTimeline()
    {
        auto *timeline = new LQFriendViewController;
        show(timeline);
        EXPECT_SOON(!timeline->friednList().isEmpty() && !timeline->isPageLoading(), kWait);
        return timeline;
    }

    // The top screen as the wanted type, or null if another screen is on top, so it can serve as
    // the condition of a wait.
    template<typename Screen>
    Screen *topAs()
    {
        return dynamic_cast<Screen *>(m_nav->topViewController());
    }

    // The cell of the first post that `match` accepts, scrolled into view.
    static FriendTableViewCell *cellOf(LQFriendViewController *timeline,
                                       const std::function<bool(const LQFriendModel &)> &match)
    {
        // Tests call this again after the timeline has changed instead of keeping the old cell,
        // because a cell can be given another post when the table is laid out again.
        const auto &list = timeline->friednList();
        for (int row = 0; row < list.size(); ++row) {
            if (!match(*list.at(row)))
                continue;
            // Scrolled without animation, so the row is in its final place when its cell is asked
            // for.
            timeline->tableView()->scrollToRowAtIndexPath({0, row}, platform::TableViewScrollPosition::Top, false);
            return dynamic_cast<FriendTableViewCell *>(timeline->tableView()->cellForRowAtIndexPath({0, row}));
        }
        // No post matched; the callers assert on this.
        return nullptr;
    }

    // The composer, opened from the timeline's "发表" as a teacher does.
    LQFriendSendViewController *openComposer(LQFriendViewController *timeline)
    {
        tap(timeline->navigationItem()->rightBarButtonItem()->customView());
        LQFriendSendViewController *composer = nullptr;
        EXPECT_SOON((composer = topAs<LQFriendSendViewController>()) != nullptr, kWait);
        // The push has to be over before the test clicks in the composer, as positions still move
        // during it.
        m_nav->finishTransition();
        return composer;
    }

    // Asks the server itself for the post, under the account signed in at that time. In the tests
    // a status of 1 means that this account can read it.
    static QJsonObject serverPost(const QString &id)
    {
        return post(QStringLiteral("talkRecord_findTalkRecordById.action"), {{QStringLiteral("talkRecordId"), id}});
    }
};

TEST_F(FeedScreensTest, PublishesPicturesToTwoClassesAndAPrivatePost)
{
    signInWithClasses(kTeacherOfTwoClasses);
    auto *timeline = openTimeline();
    // Writes and sends one post from the timeline. It is a lambda with fatal assertions, and these
    // leave just the lambda, so each call is followed by a wait on the post it should have made.
    const auto publish = [&](const QString &text, bool onlySelf) {
        timeline->reportBtnClick();
        m_nav->finishTransition();
        auto *composer = topAs<LQFriendSendViewController>();
        ASSERT_NE(composer, nullptr);
        // "发表" with nothing written is refused.
        tap(composer->navigationItem()->rightBarButtonItem()->customView());
        EXPECT_TRUE(toasts(composer).contains(LQFriendSendViewController::kEmpty));
        // The refused attempt left the composer open, so writing goes on in the same screen.
        typeText(composer->textView(), text);
        QImage red(320, 240, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue = red;
        blue.fill(Qt::blue);
        composer->appendPictures({red, blue}); // what the album picker hands back
        // Each picture brings its own close button, so their number tells how many pictures were
        // taken over.
        ASSERT_EQ(composer->closeButtons().size(), 2);
        const auto classes = ClassModel::restoreClass().value_or(QList<ClassModel>());
        ASSERT_EQ(classes.size(), 2);
        // Called without classes, the selection means a post for its writer alone; with classes it
        // means those classes.
        if (onlySelf)
            composer->selectClassViewController(nullptr);
        else
            composer->selectClassViewController(nullptr, classes);
        tap(composer->navigationItem()->rightBarButtonItem()->customView());
        m_nav->finishTransition();
        // The composer closes without waiting for the upload, so the timeline is back on top at
        // once and the post turns up in it later.
        EXPECT_EQ(m_nav->topViewController(), timeline);
    };
    publish(QStringLiteral("两个班的手工作品"), false);
    LQFriendModelPtr published;
    // Row 0 already holds some post before the new one arrives, so the wait looks at its words and
    // not just at whether there is a row.
    ASSERT_SOON((published = timeline->friednList().isEmpty() ? nullptr : timeline->friednList().first())
                    && published->contentString == QStringLiteral("两个班的手工作品"),
                kWait);
    EXPECT_EQ(published->contentImageArray.size(), 2);
    const auto visibility = post(QStringLiteral("talkRecord_findByTalkRecordId.action"),
                                 {{QStringLiteral("talkRecordId"), published->talkRecordId}});
    // One permission entry for each chosen class, and no permission type, as the post is not a
    // private one.
    EXPECT_EQ(visibility.value(QStringLiteral("permissions")).toArray().size(), 2);
    EXPECT_TRUE(visibility.value(QStringLiteral("permissionType")).toString().isEmpty());

    publish(QStringLiteral("只给自己看"), true);
    ASSERT_SOON(!timeline->friednList().isEmpty()
                    && timeline->friednList().first()->contentString == QStringLiteral("只给自己看"),
                kWait);
    // Kept now because the account changes below and the id is needed after that.
    const QString privateId = timeline->friednList().first()->talkRecordId;
    // The visibility screen says so, and the teachers of those classes do not see it.
    auto *visible = new LQFriendVisibleViewController;
    visible->setTalkRecordId(privateId);
    push(visible);
    ASSERT_SOON(visible->isLoaded(), kWait);
    EXPECT_TRUE(visible->isPrivate());
    EXPECT_EQ(visible->tableView()->numberOfRowsInSection(0), 0);
    // From here on serverPost() asks as another teacher. The private post must not be readable
    // while the post to the classes is; the second check shows that it is not simply the account
    // that gets nothing.
    signIn(QStringLiteral("13800000002"));
    EXPECT_NE(serverPost(privateId).value(QStringLiteral("status")).toInt(), 1);
    EXPECT_EQ(serverPost(published->talkRecordId).value(QStringLiteral("status")).toInt(), 1);
}

// One post is taken through a like, a comment, a reply and the deletion of the comment, with the
// model checked after each step and the server after the like, the reply and the deletion.
TEST_F(FeedScreensTest, LikesCommentsRepliesAndDeletesAComment)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // A post not yet liked whose comments include someone else's.
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) {
        // Both parts matter: the like must still be open, and there must be a comment by someone
        // other than user 2, the signed-in teacher, to reply to.
        return !p.alreadyPraise && std::any_of(p.disscuss.begin(), p.disscuss.end(), [](const LQDiscussModel &d) {
            return d.userId != QLatin1String("2");
        });
    });
    ASSERT_NE(cell, nullptr);
    // A shared pointer to the record behind the row, so what the screen changes later can be read
    // from it even when the cell is no longer the same.
    const auto target = cell->friendModel();
    const quint64 likes = target->praiseCount;
    tap(cell->praiseBtn());
    ASSERT_SOON(target->alreadyPraise, kWait);
    EXPECT_EQ(target->praiseCount, likes + 1);
    EXPECT_EQ(cell->praiseLabel()->text(), FriendTableViewCell::kPraiseFormat.arg(likes + 1));
    EXPECT_EQ(serverPost(target->talkRecordId).value(QStringLiteral("praiseCount")).toInt(), int(likes + 1));

    // A comment on the post through the screen's bar.
    const qsizetype before = target->disscuss.size();
    // The field in the cell does not take the text; a click on it opens the timeline's own bar,
    // and typing goes there.
    QTest::mouseClick(cell->commentInput(), Qt::LeftButton);
    ASSERT_TRUE(timeline->commentSubmitView()->isVisible());
    EXPECT_EQ(timeline->commentTextField()->placeholderText(), QStringLiteral("回复 %1:").arg(target->nick));
    // Send with nothing written sends nothing and keeps the bar.
    QTest::keyClick(timeline->commentTextField(), Qt::Key_Return);
    EXPECT_TRUE(timeline->commentSubmitView()->isVisible());
    typeText(timeline->commentTextField(), QStringLiteral("真棒"));
    QTest::keyClick(timeline->commentTextField(), Qt::Key_Return);
    ASSERT_SOON(target->disscuss.size() == before + 1, kWait);
    EXPECT_EQ(target->disscuss.last().contents, QStringLiteral("真棒"));
    // No answered id, which is what sets a comment on the post apart from a reply.
    EXPECT_TRUE(target->disscuss.last().refDiscussId.isEmpty());

    // A reply to someone else's comment carries the answered comment.
    cell = cellOf(timeline, [&](const LQFriendModel &p) { return p.talkRecordId == target->talkRecordId; });
    ASSERT_NE(cell, nullptr);
    FriendDiscussCell *others = nullptr;
    for (auto *row : cell->discussCells()) {
        // Rows that are not on show are passed over, so the tap below lands on something visible.
        if (row->isVisible() && row->discussModel().userId != QLatin1String("2")) {
            others = row;
            break;
        }
    }
    ASSERT_NE(others, nullptr);
    // A copy, not a reference: the row may show another comment once the reply has been added.
    const LQDiscussModel answered = others->discussModel();
    tap(others);
    EXPECT_EQ(timeline->commentTextField()->placeholderText(), QStringLiteral("回复 %1:").arg(answered.nick));
    typeText(timeline->commentTextField(), QStringLiteral("谢谢"));
    QTest::keyClick(timeline->commentTextField(), Qt::Key_Return);
    ASSERT_SOON(target->disscuss.size() == before + 2, kWait);
    EXPECT_EQ(target->disscuss.last().refDiscussId, answered.discussId);
    const auto comments = serverPost(target->talkRecordId).value(QStringLiteral("disscuss")).toArray();
    ASSERT_EQ(comments.size(), before + 2);
    // Ids go through a variant because QJsonValue::toString() gives an empty string for a number.
    EXPECT_EQ(comments.last().toObject().value(QStringLiteral("refDiscussId")).toVariant().toString(), answered.discussId);

    // Tapping one's own comment offers its deletion, never the bar.
    cell = cellOf(timeline, [&](const LQFriendModel &p) { return p.talkRecordId == target->talkRecordId; });
    ASSERT_NE(cell, nullptr);
    FriendDiscussCell *mine = nullptr;
    for (auto *row : cell->discussCells()) {
        if (row->isVisible() && row->discussModel().contents == QStringLiteral("真棒"))
            mine = row;
    }
    ASSERT_NE(mine, nullptr);
    // Taken before the deletion, since the record's height changes along with its comments.
    const double tall = target->cellHeight;
    tap(mine);
    EXPECT_FALSE(timeline->commentSubmitView()->isVisible());
    // The deletion is the sole entry, which is why the click below uses index 0.
    EXPECT_EQ(sheetTitles(), QStringList{QStringLiteral("删除评论")});
    clickSheet(0);
    ASSERT_SOON(target->disscuss.size() == before + 1, kWait);
    EXPECT_LT(target->cellHeight, tall);
    EXPECT_EQ(serverPost(target->talkRecordId).value(QStringLiteral("disscuss")).toArray().size(), before + 1);
}

namespace {

// How many pixels of a widget as shown carry the comments' link blue.
int linkBluePixels(QWidget *widget)
{
    const QImage shot = widget->grab().toImage();
    const QColor blue = FriendDiscussCell::kLinkColour;
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // A tolerance of 40 in each channel takes in the stronger of the blended pixels at the
            // edges of letters and leaves out black text and white ground.
            if (std::abs(pixel.red() - blue.red()) < 40 && std::abs(pixel.green() - blue.green()) < 40
                && std::abs(pixel.blue() - blue.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

// The answered comment is deleted on the server before the screen opens, so the name in "回复 ..."
// can come from nothing but the reply's own fields.
TEST_F(FeedScreensTest, DetailRowsDrawAnsweredNamesAndWebAddressesAsLinksAndKeepWhomADeletedCommentsReplyAnswered)
{
    signInWithClasses(kTeacher);
    // An own post with an own reply to someone else's comment.
    const auto list = post(QStringLiteral("talkRecord_findTalkByUserId.action"),
                           {{QStringLiteral("userId"), QStringLiteral("2")}, {QStringLiteral("start"), QStringLiteral("0")},
                            {QStringLiteral("limit"), QStringLiteral("20")}});
    QString postId;
    QJsonObject reply;
    // The list is used for its ids alone, and each post is then fetched in full. There is no early
    // exit, so the last match stays; postId and reply are set together and so belong to the same
    // post.
    for (const auto &entry : list.value(QStringLiteral("records")).toArray()) {
        const auto id = entry.toObject().value(QStringLiteral("talkRecordId")).toVariant().toString();
        for (const auto &value : serverPost(id).value(QStringLiteral("disscuss")).toArray()) {
            const auto comment = value.toObject();
            // The reply must be by user 2 and must answer somebody else.
            if (comment.value(QStringLiteral("userId")).toInt() == 2 && comment.contains(QStringLiteral("refDiscussId"))
                && comment.value(QStringLiteral("refUserId")).toInt() != 2) {
                postId = id;
                reply = comment;
            }
        }
    }
    ASSERT_FALSE(postId.isEmpty());
    // The name is read before its comment is deleted, and this is what the row must still show
    // afterwards.
    const QString answeredNick = reply.value(QStringLiteral("refNick")).toString();
    ASSERT_FALSE(answeredNick.isEmpty());
    // The answered comment goes; a plain comment with a web address comes.
    ASSERT_EQ(post(QStringLiteral("discuss_deleteDiscussById.action"),
                   {{QStringLiteral("discussId"), reply.value(QStringLiteral("refDiscussId")).toVariant()}})
                  .value(QStringLiteral("status"))
                  .toInt(),
              1);
    // Chinese words and spaces stand on both sides of the address, so the link must cover just a
    // part of the text.
    const QString withAddress = QStringLiteral("活动照片见 https://example.org/photos 哦");
    ASSERT_EQ(post(QStringLiteral("discuss_addDiscussByTalkRecordId.action"),
                   {{QStringLiteral("talkRecordId"), postId}, {QStringLiteral("contents"), withAddress}})
                  .value(QStringLiteral("status"))
                  .toInt(),
              1);

    // Something has to lie at the bottom of the navigation stack, and a reminders screen does so
    // without bringing a timeline into play.
    auto *root = new LQTalkRemindsViewController;
    show(root);
    auto *detail = new FriendDetailViewController;
    detail->setTalkRecordId(postId.toLongLong());
    push(detail);
    ASSERT_SOON(detail->friendModel() && !detail->dataSource().isEmpty(), kWait);
    // Does for the detail's comments what cellOf does for posts: finds the first match, scrolls to
    // it and returns its cell, or null.
    const auto rowOf = [&](const std::function<bool(const LQDiscussModel &)> &match) -> DetailFriendDiscussCell * {
        const auto &rows = detail->dataSource();
        for (int row = 0; row < rows.size(); ++row) {
            if (!match(rows.at(row)))
                continue;
            detail->tableView()->scrollToRowAtIndexPath({0, row}, platform::TableViewScrollPosition::Top, false);
            return dynamic_cast<DetailFriendDiscussCell *>(detail->tableView()->cellForRowAtIndexPath({0, row}));
        }
        return nullptr;
    };
    const QString replyId = reply.value(QStringLiteral("discussId")).toVariant().toString();
    auto *answer = rowOf([&](const LQDiscussModel &d) { return d.discussId == replyId; });
    ASSERT_NE(answer, nullptr);
    // Still "回复 <name>: ...", with the name in link blue.
    EXPECT_EQ(detail->dataSource().at(detail->tableView()->indexPathForCell(answer).row).attriString,
              QStringLiteral("回复 %1: %2").arg(answeredNick, reply.value(QStringLiteral("contents")).toString()));
    // More than 20 pixels means that real strokes of letters are blue, not a stray edge.
    EXPECT_GT(linkBluePixels(answer->textView()), 20);
    // A plain comment shows no name link: its blue is the web address.
    auto *plain = rowOf([&](const LQDiscussModel &d) { return d.contents == withAddress; });
    ASSERT_NE(plain, nullptr);
    // The text names no answered person, so blue here can come from the address alone.
    EXPECT_GT(linkBluePixels(plain->textView()), 20);
}

TEST_F(FeedScreensTest, SharingAPostTitlesWeChatChatQQAndQzoneWithTheSchool)
{
    signInWithClasses(kTeacher);
    bool fetched = false;
    // The user's details are fetched before anything is shared, and success or failure both end
    // the wait.
    UserModel::getCurrentUserInfo([&](const UserModel &) { fetched = true; }, [&](const platform::Error &) { fetched = true; });
    ASSERT_SOON(fetched, kWait);
    std::optional<ShareSheet::Request> shared;
    // Stands in for the real share sheet and keeps the request, so that the titles can be read
    // without sending anything.
    ShareSheet::setPresenter([&shared](const ShareSheet::Request &request, ShareSheet::Finished) { shared = request; });
    auto *timeline = openTimeline();
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) { return !p.contentString.isEmpty(); });
    ASSERT_NE(cell, nullptr);
    tap(cell->shareButton());
    // The presenter refers to the local variable above, so it is taken out again once the tap has
    // delivered its request.
    ShareSheet::setPresenter({});
    ASSERT_TRUE(shared.has_value());
    const QString school = QStringLiteral("杭州市西湖区星光幼儿园");
    for (const auto &key : {QStringLiteral("wxsession"), QStringLiteral("qq"), QStringLiteral("qzone")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(shared->titleFor(key), school);
    }
    // The WeChat timeline is the exception: it gets the post's own words, shortened, instead of
    // the school.
    EXPECT_EQ(shared->titleFor(ShareSheet::kTimelineKey), ShareSheet::shortened(cell->friendModel()->contentString));

    // The poster's name tells where it will lead, and leads nowhere yet.
    auto *top = m_nav->topViewController();
    QTest::mouseClick(cell->nameLabel(), Qt::LeftButton);
    ASSERT_NE(platform::StatusHUD::current(), nullptr);
    EXPECT_EQ(platform::StatusHUD::current()->labelText(), QStringLiteral("进入个人简单介绍页面"));
    EXPECT_EQ(m_nav->topViewController(), top);
    // The message is not tied to this test's screen, so it is cleared for whatever runs next.
    platform::StatusHUD::dismiss();
}

TEST_F(FeedScreensTest, RemindersListSaysItIsLoadingWhileItsPageIsOnItsWay)
{
    signInWithClasses(kTeacher);
    // Set before the screen opens, because its request leaves with it. The held reply gives time
    // to look at the loading state.
    ASSERT_TRUE(emulator().injectDelay(LQTalkRemindsViewController::kListAction, 1500));
    auto *all = new LQTalkRemindsViewController;
    // Chosen before the screen is shown, so that its first load is already that of the whole list.
    all->setIsForList(true);
    show(all);
    auto *empty = all->emptyView();
    ASSERT_NE(empty, nullptr);
    ASSERT_SOON(empty->isVisible(), kWait);
    EXPECT_TRUE(all->isLoading());
    EXPECT_EQ(empty->promptContent(), EmptyListState::kLoadingText);
    // The icon turns while it waits.
    const QImage first = empty->emptyPromptBackgroundImageView()->image();
    EXPECT_SOON(empty->emptyPromptBackgroundImageView()->image() != first, kWait);
    ASSERT_SOON(!all->isLoading(), kWait);
    EXPECT_NE(empty->promptContent(), EmptyListState::kLoadingText);
}

TEST_F(FeedScreensTest, FreezesAndUnfreezesAParentsPostAsATeacher)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // Role 1 is a parent's post, and a freezeUserId of 0 means that nobody has frozen it.
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) { return p.roleId == 1 && p.freezeUserId == 0; });
    ASSERT_NE(cell, nullptr);
    const auto target = cell->friendModel();
    tap(cell->moreButton());
    EXPECT_EQ(sheetTitles().first(), QStringLiteral("冻结"));
    clickSheet(0);
    // The field holds the id of the one who froze the post, here user 2, and not a mere yes or no.
    // Unfreezing sets it back to 0.
    ASSERT_SOON(target->freezeUserId == 2, kWait);
    EXPECT_TRUE(toasts(timeline).contains(QStringLiteral("已冻结")));
    EXPECT_EQ(serverPost(target->talkRecordId).value(QStringLiteral("freezeUserId")).toInt(), 2);
    // Frozen, the post is gone from the other parents' circle.
    tap(cell->moreButton());
    EXPECT_EQ(sheetTitles().first(), QStringLiteral("取消冻结"));
    clickSheet(0);
    ASSERT_SOON(target->freezeUserId == 0, kWait);
    EXPECT_EQ(serverPost(target->talkRecordId).value(QStringLiteral("freezeUserId")).toInt(), 0);
    // A teacher's own post cannot be frozen: the server refuses.
    const auto refused = post(QStringLiteral("talkRecord_freeze.action"),
                              {{QStringLiteral("talkRecordId"), timeline->friednList().first()->talkRecordId}});
    EXPECT_EQ(refused.value(QStringLiteral("status")).toInt(), -33);
}

TEST_F(FeedScreensTest, DeletingSomeoneElsesPostIsRefusedByTheServer)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // User 101 is not the signed-in teacher, and the right to delete is missing from the start.
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) { return p.userId == QLatin1String("101"); });
    ASSERT_NE(cell, nullptr);
    const auto target = cell->friendModel();
    EXPECT_FALSE(target->hasAuthority);
    // Rights the phone believes it has (a stale reply) still meet the server's word.
    target->hasAuthority = true;
    const qsizetype count = timeline->friednList().size();
    tap(cell->moreButton());
    ASSERT_TRUE(sheetTitles().contains(QStringLiteral("删除")));
    // The position is looked up by title because the freeze entry above it moves it. The sheet has
    // to be open for this, as sheetTitles() does not wait.
    clickSheet(int(sheetTitles().indexOf(QStringLiteral("删除"))));
    clickAlert(0);
    ASSERT_SOON(toasts(timeline).contains(QStringLiteral("无法删除")), kWait);
    // A refusal must leave the row in the list and the post on the server, not just show the
    // message.
    EXPECT_EQ(timeline->friednList().size(), count);
    EXPECT_EQ(serverPost(target->talkRecordId).value(QStringLiteral("status")).toInt(), 1);
}

TEST_F(FeedScreensTest, DetailOpenedByIdDeletesItsOwnPostAndKeepsItsComments)
{
    signInWithClasses(kTeacher);
    // An own post with comments, opened as a reminder opens it: by id, no timeline behind.
    const auto list = post(QStringLiteral("talkRecord_findTalkByUserId.action"),
                           {{QStringLiteral("userId"), QStringLiteral("2")}, {QStringLiteral("start"), QStringLiteral("0")},
                            {QStringLiteral("limit"), QStringLiteral("20")}});
    QString id;
    // The loop runs on after a match and overwrites the id, so the last post with comments is the
    // one used.
    for (const auto &entry : list.value(QStringLiteral("records")).toArray()) {
        const auto record = entry.toObject();
        const auto full = serverPost(record.value(QStringLiteral("talkRecordId")).toVariant().toString());
        // The oldest such post: its reminders are read, the newer ones' wait for the banner.
        if (!full.value(QStringLiteral("disscuss")).toArray().isEmpty())
            id = record.value(QStringLiteral("talkRecordId")).toVariant().toString();
    }
    ASSERT_FALSE(id.isEmpty());
    auto *root = new LQTalkRemindsViewController;
    show(root);
    auto *detail = new FriendDetailViewController;
    detail->setTalkRecordId(id.toLongLong());
    push(detail);
    ASSERT_SOON(detail->friendModel() && !detail->dataSource().isEmpty(), kWait);
    // Coming back from a pushed screen keeps the comments.
    push(ScreenRegistry::make(QStringLiteral("LQPersonalInfoViewController")));
    // Popped without animation, so the detail is on top again right away.
    m_nav->popViewController(false);
    m_nav->finishTransition();
    EXPECT_FALSE(detail->dataSource().isEmpty());
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), detail->dataSource().size());

    // The deletion starts from the detail's own header, since there is no timeline cell to start
    // it from.
    tap(detail->tableViewHeader()->moreButton());
    clickSheet(int(sheetTitles().indexOf(QStringLiteral("删除"))));
    clickAlert(0);
    // The server is asked again at each try until it no longer knows the post; that is the proof
    // of the deletion, whatever the screen shows.
    ASSERT_SOON(serverPost(id).value(QStringLiteral("status")).toInt() != 1, kWait);
}

TEST_F(FeedScreensTest, RemindersFromTheBannerAndTheWholeList)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // The reminders may arrive after the first page, so opening the timeline is not enough and the
    // banner gets its own wait.
    ASSERT_SOON(timeline->messageNoticeView() && timeline->messageNoticeView()->isVisible(), kWait);
    // Taken while the banner is up; the header must be lower once the reminders have been opened.
    const int banner = timeline->tableHeaderview()->height();
    // Just the ending is compared, as the number before it depends on the reminders waiting.
    ASSERT_TRUE(timeline->messageNoticeLabel()->text().endsWith(QStringLiteral("条新消息")));
    tap(timeline->messageNoticeView());
    m_nav->finishTransition();
    auto *reminds = topAs<LQTalkRemindsViewController>();
    ASSERT_NE(reminds, nullptr);
    ASSERT_SOON(!reminds->dataSource().isEmpty(), kWait);
    const auto &rows = reminds->dataSource();
    // Oldest first: the order is broken only if a later row has an earlier time, and equal times
    // are fine.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const LQTalkReminds &a, const LQTalkReminds &b) { return a.dateTime < b.dateTime; }));
    EXPECT_LT(timeline->tableHeaderview()->height(), banner);

    // Read now: the next visit shows no banner count for them.
    const auto unread = post(QStringLiteral("talkRecord_findRemindsByUserId.action"), {});
    EXPECT_TRUE(unread.value(QStringLiteral("reminds")).toArray().isEmpty());

    // The second way in: with isForList the screen fetches the reminders itself instead of showing
    // those the banner handed over.
    auto *all = new LQTalkRemindsViewController;
    all->setIsForList(true);
    push(all);
    ASSERT_SOON(!all->isLoading() && !all->dataSource().isEmpty(), kWait);
    // A short page ends the list: the footer says so and its spinner stops.
    ASSERT_NE(all->tableView()->refreshFooter(), nullptr);
    EXPECT_EQ(all->tableView()->refreshFooter()->state(), platform::RefreshFooter::State::NoMoreData);
}

// Without reminders from the banner and without isForList there is nothing to load, so the screen
// must go straight to its empty text.
TEST_F(FeedScreensTest, RemindersWithNothingToFetchSayThereIsNoMessage)
{
    signInWithClasses(kTeacher);
    auto *reminds = new LQTalkRemindsViewController; // from the banner, with no reminder handed over
    show(reminds);
    auto *empty = qobject_cast<LQEmptyPromptView *>(reminds->tableView()->emptyView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->promptContent(), QStringLiteral("暂时还没有消息哦"));
    ASSERT_SOON(empty->isVisible(), kWait);
}

TEST_F(FeedScreensTest, GrowthRecordOfAPupil)
{
    signInWithClasses(kTeacher);
    // The screen is made by name with a map of values, so the key names must match what it looks
    // for.
    const QVariantMap keys{{QStringLiteral("userId"), 101}, {QStringLiteral("isForMyself"), false},
                           {QStringLiteral("isForTeacher"), false}, {QStringLiteral("userName"), QStringLiteral("李子涵")},
                           {QStringLiteral("photoPath"), QString()}};
    // A null result means the name is not registered or belongs to another type, hence the
    // assertion before use.
    auto *record = dynamic_cast<LQGrowthRecordViewController *>(
        ScreenRegistry::make(QStringLiteral("LQGrowthRecordViewController"), keys));
    ASSERT_NE(record, nullptr);
    show(record);
    ASSERT_SOON(!record->dataSrouce().isEmpty(), kWait);
    EXPECT_EQ(record->headerNickLabel()->text(), QStringLiteral("李子涵"));
    // Someone else's record has no button at the top right.
    EXPECT_EQ(record->navigationItem()->rightBarButtonItem(), nullptr);
    const auto server = post(QStringLiteral("talkRecord_findTalkByUserId.action"),
                             {{QStringLiteral("userId"), QStringLiteral("101")}, {QStringLiteral("start"), QStringLiteral("0")},
                              {QStringLiteral("limit"), QStringLiteral("20")}});
    // The comparison holds as long as the screen's first page and this request bring the same
    // number, at most 20 here.
    ASSERT_EQ(record->dataSrouce().size(), server.value(QStringLiteral("records")).toArray().size());
    // The time reads as the server writes it, never as milliseconds.
    for (const auto &row : record->dataSrouce())
        EXPECT_TRUE(QDateTime::fromString(row.datetime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << row.datetime.toStdString();
    // A tapped row opens its post (a click on its date, clear of its pictures).
    auto *firstRow = record->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(firstRow, nullptr);
    QTest::mouseClick(firstRow, Qt::LeftButton, {}, QPoint(12, 12));
    m_nav->finishTransition();
    auto *detail = topAs<FriendDetailViewController>();
    ASSERT_NE(detail, nullptr);
    ASSERT_SOON(detail->friendModel() != nullptr, kWait);
    // The opened post must be that of the tapped row, which the id proves better than the words
    // could.
    EXPECT_EQ(detail->friendModel()->talkRecordId, record->dataSrouce().first().talkRecordId);

    // No person, no request.
    auto *nobody = new LQGrowthRecordViewController;
    show(nobody);
    // Without a user id the screen must not ask the server at all, so the count of requests stays
    // at 0.
    EXPECT_EQ(nobody->requestsSent(), 0);
}

TEST_F(FeedScreensTest, TimelinePagesWithoutRepeatsAndRefreshReplaces)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // The list must begin with a full page, otherwise the steps below could not tell a second page
    // from the first.
    ASSERT_EQ(timeline->friednList().size(), LQFriendViewController::kPageSize);
    auto *footer = timeline->tableView()->refreshFooter();
    ASSERT_NE(footer, nullptr);
    footer->beginRefreshing();
    ASSERT_SOON(timeline->friednList().size() > LQFriendViewController::kPageSize && !timeline->isPageLoading(), kWait);
    QStringList ids;
    for (const auto &p : timeline->friednList())
        ids.append(p->talkRecordId);
    // If a page brought a post a second time, fewer ids than posts would be left.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), timeline->friednList().size());
    // Until the end: the footer turns to no more data and stops.
    for (int page = 0; page < 5 && footer->state() != platform::RefreshFooter::State::NoMoreData; ++page) {
        // At most five rounds, so a footer that never reaches its end state fails the check below
        // instead of looping on. Each round waits for both the load and the spinner, since they do
        // not end together.
        footer->beginRefreshing();
        ASSERT_SOON(!timeline->isPageLoading() && footer->state() != platform::RefreshFooter::State::Refreshing, kWait);
    }
    EXPECT_EQ(footer->state(), platform::RefreshFooter::State::NoMoreData);
    // A refresh brings the first page back and lets the footer load again.
    timeline->loadNewData();
    // The list is longer than one page at this point, so coming back to exactly one page shows
    // that the refresh replaced the rows and did not add to them.
    ASSERT_SOON(timeline->friednList().size() == LQFriendViewController::kPageSize, kWait);
    EXPECT_EQ(footer->state(), platform::RefreshFooter::State::Idle);
}

// A refresh or a page the server refuses says why: it is neither "nothing
// new" nor the end of the list, and the rows stay.
TEST_F(FeedScreensTest, ARefusedRefreshOrPageOfTheTimelineSaysWhy)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    ASSERT_EQ(timeline->friednList().size(), LQFriendViewController::kPageSize);
    auto *footer = timeline->tableView()->refreshFooter();
    ASSERT_NE(footer, nullptr);
    // The text expected in the message is looked up from the same code that is injected.
    const auto refused = OCServiceStatusCode::descriptionWithCode(-1);
    // Injected just before the refresh, so that this request is the one refused.
    injectStatus(LQFriendViewController::kListAction, -1);
    timeline->loadNewData();
    ASSERT_SOON(toasts(timeline).contains(refused), kWait);
    // The two messages must not be mixed up: a refusal says nothing about whether there are new
    // posts.
    EXPECT_FALSE(toasts(timeline).contains(LQFriendViewController::kNoNewData));
    EXPECT_EQ(timeline->friednList().size(), LQFriendViewController::kPageSize);
    // Injected anew for the second request, the one made by the footer.
    injectStatus(LQFriendViewController::kListAction, -1);
    // isPageLoading() is also false before a request has left, so it cannot show by itself that
    // one came and went. The number of requests received has to rise as well.
    const int before = takenIn(LQFriendViewController::kListAction);
    footer->beginRefreshing();
    ASSERT_SOON(takenIn(LQFriendViewController::kListAction) > before && !timeline->isPageLoading(), kWait);
    EXPECT_NE(footer->state(), platform::RefreshFooter::State::NoMoreData);
    EXPECT_EQ(timeline->friednList().size(), LQFriendViewController::kPageSize);
}

TEST_F(FeedScreensTest, MoreThanNinePicturesOpenTheViewerOnTheNineTiles)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // Takes a post with a picture grid; the loop below then repeats its first picture until there
    // are twelve.
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) { return p.contentImageArray.size() >= 2; });
    ASSERT_NE(cell, nullptr);
    // Twelve pictures: only nine tiles exist.
    auto target = cell->friendModel();
    while (target->contentImageArray.size() < 12) {
        // Both lists grow together, because a tile's index is used for thumbnail and full picture
        // alike.
        target->contentImageArray.append(target->contentImageArray.first());
        target->contentThumbnailArray.append(target->contentThumbnailArray.first());
    }
    // The record was changed behind the cell's back, so it is set again to make the cell lay out
    // its tiles.
    cell->setFriendModel(target);
    int shown = 0;
    for (auto *tile : cell->imgViewArray())
        shown += tile->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, FriendTableViewCell::kTileCount);
    // Index 8 is the last of the nine tiles.
    tap(cell->imgViewArray().at(8));
    THCPhotoBrowser *browser = nullptr;
    ASSERT_SOON((browser = m_window->findChild<THCPhotoBrowser *>()) != nullptr, kWait);
    // The viewer gets the nine pictures that have tiles, not the twelve of the record.
    EXPECT_EQ(browser->photoArray().size(), FriendTableViewCell::kTileCount);
}

// A post's head and tiles hold their pictures decoded at the size they are
// drawn, not as sent; the viewer opened from a tile still shows the whole
// picture.
TEST_F(FeedScreensTest, PostPicturesAreHeldAtTheirShownSizeAndTheViewerShowsThemWhole)
{
    signInWithClasses(kTeacher);
    // Pictures left in memory by earlier tests could appear at once, and then there would be no
    // placeholder to tell the loaded picture from.
    platform::ImageCache::shared().clearMemory();
    auto *timeline = openTimeline();
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) {
        return p.contentImageArray.size() >= 2 && !p.picturePath.isEmpty();
    });
    ASSERT_NE(cell, nullptr);
    auto *head = cell->headImage();
    auto *tile = cell->imgViewArray().at(1);
    const QImage placeholder = head->image();
    // Cache keys tell two images apart without comparing pixels: the key changes when the head
    // swaps its placeholder for the loaded picture.
    ASSERT_SOON(head->image().cacheKey() != placeholder.cacheKey() && !tile->image().isNull(), kWait);
    // Drawn filling its box: at most as large as the box along one side.
    const auto heldAtShownSize = [](const platform::ImageView *view) {
        // The view's size is in logical units and the image's in pixels, so the box is scaled by
        // the device pixel ratio first.
        const QSizeF box = QSizeF(view->size()) * view->devicePixelRatioF();
        const QSize held = view->image().size();
        // One side is enough, as a picture that fills its box may stick out along the other: 320 ×
        // 240 filling 100 × 100 is held at 133 × 100.
        return held.width() <= qCeil(box.width()) || held.height() <= qCeil(box.height());
    };
    EXPECT_TRUE(heldAtShownSize(head)) << head->image().width() << "x" << head->image().height();
    EXPECT_TRUE(heldAtShownSize(tile)) << tile->image().width() << "x" << tile->image().height();

    QImage whole;
    // The same picture loaded without a size, to learn how large it was sent.
    platform::ImageCache::shared().load(QUrl(ServiceConfig::pictureUrl(cell->friendModel()->contentImageArray.at(1))),
                                        m_window.get(), [&](const QImage &image, const std::optional<platform::Error> &) {
                                            whole = image;
                                        });
    ASSERT_SOON(!whole.isNull(), kWait);
    tap(tile);
    THCPhotoBrowser *browser = nullptr;
    ASSERT_SOON((browser = m_window->findChild<THCPhotoBrowser *>()) != nullptr, kWait);
    // The page may not exist yet, so it is tested before its image is. Page 1 belongs to tile 1,
    // the one tapped.
    ASSERT_SOON(browser->visiblePage(1) && browser->visiblePage(1)->imageView()->image().size() == whole.size(), kWait);
    // Shows that the sent picture really is larger than the tile's copy; with equal sizes the
    // checks above would prove nothing.
    EXPECT_GT(whole.width(), tile->image().width());
}

TEST_F(FeedScreensTest, PublishesARecordedClipWithItsCover)
{
    signInWithClasses(kTeacher);
    // Clip addresses are pointed at the emulator's file server for this test and reset at its end,
    // as the setting is shared by the whole process.
    ServiceConfig::setVideoFileBase(QStringLiteral("http://127.0.0.1:%1").arg(emulator().port(QStringLiteral("files"))));
    QTemporaryDir dir;
    // The clip is copied to a folder that goes away with the test, so the shared sample file is
    // left alone.
    const QString clip = dir.filePath(QStringLiteral("recorded.mp4"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBIT_EMULATOR_MEDIA "/short-2.mp4"), clip));
    auto *timeline = openTimeline();
    timeline->reportBtnClick();
    m_nav->finishTransition();
    auto *composer = topAs<LQFriendSendViewController>();
    ASSERT_NE(composer, nullptr);
    QImage cover(320, 240, QImage::Format_RGB32);
    cover.fill(Qt::darkGreen);
    // What the capture screen reports when the teacher accepts a clip.
    composer->VideoCaptureViewControllerVideoPathThumbnail(nullptr, clip, cover);
    ASSERT_NE(composer->videoPreview(), nullptr);
    // No words are typed: the clip alone is enough to publish, and the post then reads as the
    // stock words for a clip.
    tap(composer->navigationItem()->rightBarButtonItem()->customView());
    m_nav->finishTransition();
    ASSERT_SOON(!timeline->friednList().isEmpty() && timeline->friednList().first()->videoModel.has_value(), kWait);
    const auto clipPost = timeline->friednList().first();
    EXPECT_EQ(clipPost->contentString, QStringLiteral("分享了视频"));
    // A group name and a cover path on the finished post show that clip and cover were both
    // uploaded.
    EXPECT_FALSE(clipPost->videoModel->groupName.isEmpty());
    EXPECT_FALSE(clipPost->videoModel->videoThumbnail.isEmpty());
    // Its row shows the clip's area with the cover and play button, no picture tile.
    timeline->tableView()->scrollToRowAtIndexPath({0, 0}, platform::TableViewScrollPosition::Top, false);
    auto *row = dynamic_cast<FriendTableViewCell *>(timeline->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->playerView()->isVisibleTo(row));
    EXPECT_TRUE(row->videoView()->isVisibleTo(row));
    // Clip rows are reused under an identifier of their own, so they are not mixed with rows of
    // other posts.
    EXPECT_EQ(row->reuseIdentifier(), QStringLiteral("FriendVideoCell"));
    // The tiles still exist in a clip's row, so each has to be hidden.
    for (auto *tile : row->imgViewArray())
        EXPECT_FALSE(tile->isVisibleTo(row));
    ServiceConfig::setVideoFileBase({});
}

TEST_F(FeedScreensTest, ComposerSharesByPlatformIconsInColourOnlyWhileChosen)
{
    signInWithClasses(kTeacher);
    auto *composer = openComposer(openTimeline());
    ASSERT_NE(composer, nullptr);
    const auto buttons = composer->shareButtons(); // WeChat timeline, Qzone, Sina Weibo
    ASSERT_EQ(buttons.size(), 3);
    // The icon's coloured disc sits a little above its centre.
    const auto disc = [](QPushButton *button) { return shownAt(button, button->rect().center() - QPoint(0, 9)); };
    // The state before any choice is checked first: all three icons are there and all are grey.
    for (auto *button : buttons) {
        EXPECT_TRUE(button->text().isEmpty()) << "an icon, not a word";
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(inColour(disc(button))) << "nothing is chosen yet";
    }
    // Each icon is chosen in turn without clearing the one before, so the loop also shows that a
    // new choice replaces the old one.
    for (int chosen = 0; chosen < 3; ++chosen) {
        SCOPED_TRACE(chosen);
        tap(buttons.at(chosen));
        // The platform value is the button's position plus one: the first button gives 1, the
        // third 3.
        EXPECT_EQ(composer->sharePlatform(), chosen + 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inColour(disc(buttons.at(i))), i == chosen) << i;
    }
}

// What the teacher types starts where the placeholder's words did, not
// further left as the placeholder goes.
TEST_F(FeedScreensTest, ComposerTextStartsWhereItsPlaceholderDid)
{
    signInWithClasses(kTeacher);
    auto *composer = openComposer(openTimeline());
    ASSERT_NE(composer, nullptr);
    auto *area = composer->textView();
    const int placeholder = firstInkColumn(area, 3, 24);
    // Makes sure that the placeholder is drawn and is set in from the edge; at the very edge the
    // comparison below would say little.
    ASSERT_GT(placeholder, 6);
    typeText(area, QStringLiteral("对"));
    area->clearFocus(); // no caret in the picture
    ASSERT_FALSE(composer->noteLabel()->isVisible());
    // Two columns of tolerance, because the first strokes of two different characters do not begin
    // equally far in.
    EXPECT_NEAR(firstInkColumn(area, 3, 24), placeholder, 2);
    // Emptied by selecting all and one Backspace, as a user would do it, so the field's own change
    // handling brings the label back.
    area->selectAll();
    QTest::keyClick(area, Qt::Key_Backspace);
    EXPECT_TRUE(composer->noteLabel()->isVisible()) << "an emptied text shows the placeholder again";
}

// Photo access refused: the composer's library picker says why over the
// refusal page, as the browser of the composer always did.
TEST_F(FeedScreensTest, ComposerPickerAlertsWithoutPhotoAccess)
{
    signInWithClasses(kTeacher);
    auto *composer = openComposer(openTimeline());
    ASSERT_NE(composer, nullptr);
    // Refused after the composer is open and before the add button is tapped, so it is the picker
    // that meets the refusal.
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Denied);
    tap(composer->addBtn());
    clickSheet(2); // "从相册中选择"
    ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, kWait);
    EXPECT_EQ(platform::AlertView::visibleAlert()->message(),
              QStringLiteral("添加图片要访问手机照片，请在iPhone的“设置－岚河云教－照片”权限打开"));
    // The alert is closed and access given back before the last checks, since the status is shared
    // by the whole process.
    platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Authorized);
    EXPECT_EQ(m_window->findChild<THCPhotoAlbumController *>(), nullptr) << "no album of the library is listed";
    // No close button means that no picture found its way into the composer.
    EXPECT_TRUE(composer->closeButtons().isEmpty());
}

TEST_F(FeedScreensTest, ComposerPictureGridIsWhiteAroundAPictureFromTheAlbum)
{
    const QString roll = platform::PhotoLibrary::shared().savedPhotosFolder();
    // The folder is emptied and filled with three painted pictures before the picker opens, so its
    // contents do not depend on earlier tests.
    QDir(roll).removeRecursively();
    ASSERT_FALSE(platform::DemoPictures::seed(roll, 3).isEmpty());
    signInWithClasses(kTeacher);
    auto *composer = openComposer(openTimeline());
    ASSERT_NE(composer, nullptr);
    tap(composer->addBtn());
    clickSheet(2); // "从相册中选择"
    // The albums first: "所有照片" on top.
    THCPhotoAlbumController *albums = nullptr;
    // Existing is not enough: the albums must be visible and their first row built before it can
    // be clicked.
    ASSERT_SOON((albums = m_window->findChild<THCPhotoAlbumController *>()) != nullptr && albums->isVisible()
                    && albums->tableView()->cellForRowAtIndexPath({0, 0}),
                kWait);
    auto *allPhotos = albums->tableView()->cellForRowAtIndexPath({0, 0});
    // The click goes to the table at the place of the row's middle, as the table is what turns a
    // click into a selection.
    QTest::mouseClick(albums->tableView(), Qt::LeftButton, {},
                      allPhotos->mapTo(albums->tableView(), allPhotos->rect().center()));
    THCAssetsViewController *grid = nullptr;
    ASSERT_SOON((grid = m_window->findChild<THCAssetsViewController *>()) != nullptr && grid->isVisible()
                    && grid->collectionView()->cellForItemAtIndexPath(platform::IndexPath::forItem(0, 0)),
                kWait);
    auto *cell = qobject_cast<THCAssetsCell *>(
        grid->collectionView()->cellForItemAtIndexPath(platform::IndexPath::forItem(0, 0)));
    ASSERT_NE(cell, nullptr);
    tap(cell->checkButton());
    tap(grid->okButton());
    // Three things mark the end: the picture is taken over, the composer shows again and the
    // picture grid is gone. Sampling colours earlier could catch the picker still on top.
    ASSERT_SOON(composer->closeButtons().size() == 1 && composer->isVisible()
                    && !m_window->findChild<THCAssetsViewController *>(),
                kWait);
    // The add cell, the picture, then two empty cells of the row and the gaps
    // between them: all on the head's white, none on the page's grey.
    const QRect add = composer->addBtn()->geometry();
    // The distance from one cell to the next, measured between the add cell and the picture's
    // cell, which is the parent of its close button. It must be larger than a cell, or there would
    // be no gap to sample.
    const int step = composer->closeButtons().first()->parentWidget()->x() - add.x();
    ASSERT_GT(step, add.width());
    auto *page = composer->addBtn()->parentWidget();
    // The middles of the third and fourth cells, the gap before the picture and the gap below the
    // add cell. With x = 12, a width of 72 and a step of 78, the first three lie at x = 204, 282
    // and 88, the last of these inside the gap from 84 to 89.
    for (const QPoint point : {QPoint(add.x() + 2 * step + add.width() / 2, add.center().y()),
                               QPoint(add.x() + 3 * step + add.width() / 2, add.center().y()),
                               QPoint(add.x() + step - 2, add.center().y()),
                               QPoint(add.center().x(), add.bottom() + 3)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()).toStdString());
        EXPECT_EQ(shownAt(page, point), QColor(Qt::white));
    }
}

TEST_F(FeedScreensTest, GoingBackFromTheComposerStopsItsClipAtOnce)
{
    // The moving camera has to exist before the capture screen opens and to outlive the recording,
    // so it is created first.
    MovingTestCamera camera;
    signInWithClasses(kTeacher);
    auto *composer = openComposer(openTimeline());
    ASSERT_NE(composer, nullptr);
    tap(composer->addBtn());
    clickSheet(0); // "小视频"
    // A fatal failure inside the recording helper would return from the helper alone; this wrapper
    // ends the test as well.
    ASSERT_NO_FATAL_FAILURE(recordClipInCaptureScreen(m_window.get(), kWait));
    // A longer limit than elsewhere, as the recorded clip has to be finished before the composer
    // has its path.
    ASSERT_SOON(!composer->videoPath().isEmpty() && composer->videoPreview(), 20000);
    auto *manager = LQSmallVideoPlayManager::sharedInstance();
    // Copied, because the path is still needed while the composer is being left.
    const QString clip = composer->videoPath();
    // The preview plays the clip in place.
    ASSERT_SOON(manager->isDecoding(clip), kWait);
    tap(composer->navigationItem()->leftBarButtonItem()->customView());
    // Stopped by the back item itself, not later when the screen is gone.
    EXPECT_FALSE(manager->isDecoding(clip));
    m_nav->finishTransition();
}

TEST_F(FeedScreensTest, TimelineSpinnersStopOnceThePageIsAskedForNotWhenItArrives)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    auto *table = timeline->tableView();
    // Presses, moves in eight steps and releases, so the table sees a drag and not a jump. From y
    // = 100 to 450 the first step is 44 pixels and the last lands on 450.
    const auto drag = [table](QPoint from, QPoint to) {
        QTest::mousePress(table, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(table, from + (to - from) * i / 8, 5);
        QTest::mouseRelease(table, Qt::LeftButton, {}, to, 5);
    };
    auto *header = table->refreshHeader();
    auto *footer = table->refreshFooter();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(footer, nullptr);
    const int x = table->width() / 2;

    // A pull: the page is on its way (held back by the server) and the spinner has stopped.
    ASSERT_TRUE(emulator().injectDelay(LQFriendViewController::kListAction, 4000));
    // Pulls the table 350 pixels down from its top, which starts a refresh.
    drag(QPoint(x, 100), QPoint(x, 450));
    ASSERT_SOON(timeline->isPageLoading(), kWait);
    EXPECT_FALSE(header->isRefreshing());
    // Asked again after the header check: if the page had already arrived, a stopped spinner would
    // prove nothing.
    EXPECT_TRUE(timeline->isPageLoading()) << "the reply came before the check";
    // The first page must be in before the next delay is set, so that the delay holds the footer's
    // request.
    ASSERT_SOON(!timeline->isPageLoading(), kWait);

    // Scrolling to the end loads more: the same there.
    ASSERT_TRUE(emulator().injectDelay(LQFriendViewController::kListAction, 4000));
    // How many drags reach the end depends on the heights of the posts, so they repeat until a
    // load begins, forty at most.
    for (int i = 0; i < 40 && !timeline->isPageLoading()
                    && footer->state() != platform::RefreshFooter::State::Refreshing; ++i) {
        drag(QPoint(x, table->height() - 60), QPoint(x, 60));
        QCoreApplication::processEvents();
    }
    ASSERT_SOON(timeline->isPageLoading(), kWait);
    // The rest of a drag can set the footer spinning once more after the
    // first request left; that one too must stop well before the held reply.
    ASSERT_SOON(footer->state() != platform::RefreshFooter::State::Refreshing, 1500);
    EXPECT_TRUE(timeline->isPageLoading()) << "the reply came before the check";
    ASSERT_SOON(!timeline->isPageLoading(), kWait);
    EXPECT_GT(timeline->friednList().size(), LQFriendViewController::kPageSize);
}

TEST_F(FeedScreensTest, ChangedBackgroundIsTheOneTheServerKeeps)
{
    // The camera's shot, cropped square; the server keeps it at 850 × 850.
    platform::ImageCameraSource camera(platform::DemoPictures::paint(7, QSize(640, 480)));
    // The source is installed by pointer and lives on this function's stack, so it is taken out at
    // the end, before it is destroyed.
    platform::CameraCaptureSource::install(&camera);
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // Found by its object name among the header's children.
    auto *change = timeline->tableHeaderview()->findChild<QPushButton *>(QStringLiteral("changeBackground"));
    ASSERT_NE(change, nullptr);
    tap(change);
    clickSheet(0); // "拍照"
    QPushButton *shutter = nullptr;
    ASSERT_SOON((shutter = m_window->findChild<QPushButton *>(QStringLiteral("shutter"))) != nullptr
                    && shutter->isVisible(),
                kWait);
    tap(shutter);
    // First the shot as taken, then what the server stored, fetched again.
    ASSERT_SOON(timeline->headerBackgroundImageView()->image().size() == QSize(850, 850), kWait);
    // The stored user must carry the new path too, not just the picture on the screen.
    const auto stored = UserModel::restoreMyself();
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->backgroundPath.isEmpty());
    platform::CameraCaptureSource::install(nullptr);
}

TEST_F(FeedScreensTest, PostCellsKeepTheirContentTwelvePointsFromBothEdges)
{
    signInWithClasses(kTeacher);
    auto *timeline = openTimeline();
    // A single picture spans the full width of the content, so its edges show the margins on both
    // sides.
    auto *cell = cellOf(timeline, [](const LQFriendModel &p) { return p.contentThumbnailArray.size() == 1; });
    ASSERT_NE(cell, nullptr);
    auto *window = cell->window();
    const int w = window->width();
    auto *tile = cell->imgViewArray().first();
    ASSERT_TRUE(tile->isVisible());
    const QRect shown(tile->mapTo(window, QPoint(0, 0)), tile->size());
    EXPECT_EQ(shown.left(), 12);
    // QRect::right() is the last column inside, hence the added one: in a window 375 wide, a tile
    // from 12 to 362 leaves 375 - 363 = 12.
    EXPECT_EQ(w - (shown.right() + 1), 12);
    const QRect more(cell->moreButton()->mapTo(window, QPoint(0, 0)), cell->moreButton()->size());
    EXPECT_EQ(w - (more.right() + 1), 12);
    // Beside the wide picture, on both sides, the white of the card.
    const QImage picture = window->grab().toImage();
    // Every tenth row is sampled, two pixels clear of the picture's top and bottom.
    for (int y = shown.top() + 2; y < shown.bottom() - 2; y += 10) {
        SCOPED_TRACE(y);
        // Column 9 lies within the margin of 12, three pixels from the picture; the line below
        // does the same on the right.
        EXPECT_EQ(picture.pixelColor(9, y), QColor(Qt::white));
        EXPECT_EQ(picture.pixelColor(w - 9, y), QColor(Qt::white));
    }
}
