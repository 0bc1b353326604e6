// The homework screens against a private emulator, driven as a teacher
// drives them: the class list with paging, publishing with photos to two
// classes, the submissions with hearts and reviews, batch deletion, the
// submission detail with a new comment, and the refusals with their messages.
#include "homework/HomeworkScreens.h"
#include "homework/LQGradeTaskCell.h"
#include "homework/LQGradeTaskViewController.h"
#include "homework/LQHeartCommentViewController.h"
#include "homework/LQSendTaskViewController.h"
#include "homework/LQTaskInfoCell.h"
#include "homework/LQTaskInfoViewController.h"
#include "homework/LQTaskInfosViewController.h"
#include "homework/OCAssignmentService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "service/ClassModel.h"
#include "service/ServiceConfig.h"
#include "support/ClipRecording.h"
#include "support/SignedInEmulatorTest.h"
#include "support/TextInk.h"
#include "support/Wait.h"
#include "ui/LQEmptyPromptView.h"
#include "ui/LQSelectClassViewController.h"
#include "ui/StarRatingView.h"
#include "ui/HSActionSheet.h"
#include "ui/StatusBarBanner.h"
#include "video/LQSmallVideoView.h"
#include "video/LQVideoCaptureViewController.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The limit for one screen or server step. Waits that cover a whole publish, or a recorded clip
// reaching the composer, pass 20000 or 30000 instead.
constexpr int kWait = 10000;
const QString kTwoClassTeacher = QStringLiteral("13800000003"); // teaches 中一班 and 大一班

// Clicks the middle of the widget. A null widget is a fatal failure, but a fatal assertion only
// leaves this helper: the calling test runs on with its next line, so a later step can fail as a
// consequence.
void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The point is in the widget's own coordinates. Press and release go to the same spot with no move
// between them, so the touch can't be read as a drag.
void tapAt(QWidget *widget, const QPoint &point)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, point);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

// The row scrolled into view, as the teacher scrolls to it.
platform::TableViewCell *rowCell(platform::TableView *table, int row)
{
    // Rows are addressed in section 0. The scroll comes before the lookup, and callers still check
    // the result for null before they use it.
    const auto path = platform::IndexPath::forRow(row, 0);
    table->scrollToRowAtIndexPath(path, platform::TableViewScrollPosition::Top, false);
    return table->cellForRowAtIndexPath(path);
}

void tapRow(platform::TableView *table, int row)
{
    // The touch is sent to the table and not to the cell, so the point 20 pixels below the cell's
    // top is mapped into the table's coordinates. Outside edit mode this opens the row; in edit
    // mode it chooses it.
    auto *cell = rowCell(table, row);
    ASSERT_NE(cell, nullptr);
    // Away from the row's buttons and pictures: its top band.
    tapAt(table, cell->mapTo(table, QPoint(cell->width() / 2, 20)));
}

// Delivers the text as an input method's commit, since Chinese characters have no key codes to
// press. It works for line edits and text edits alike. The text is inserted at the cursor and what
// stands there stays, which is why tests clear a field before typing into it a second time.
void typeText(QWidget *field, const QString &text)
{
    field->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// The index has no fixed meaning across screens. In the homework list and the submissions list 0
// backs out and 1 deletes; in the submission detail 0 is "确定" and 1 is "取消".
void clickAlert(int index)
{
    platform::AlertView *alert = nullptr;
    // The pointer is assigned inside the awaited condition, so after the wait it holds the alert
    // that the successful check found.
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    alert->clickButtonAtIndex(index);
}

// A toast with that text over the screen.
bool toasted(QWidget *screen, const QString &text)
{
    // Several HUDs can hang below one screen at a time, so all of them are compared. The match is
    // on the exact text; whether the HUD is still visible plays no part.
    for (auto *hud : screen->findChildren<platform::ProgressHUD *>()) {
        if (hud->labelText() == text)
            return true;
    }
    return false;
}

// The stars a submission row shows, read from its picture: the orange marks
// along the middle of its star area, counted where the row's card shows them.
int starsOnRow(platform::TableView *table, int row)
{
    // -1 says that the row has no submission cell, which keeps a missing row apart from a row with
    // 0 stars.
    auto *cell = dynamic_cast<LQTaskInfoCell *>(rowCell(table, row));
    if (!cell)
        return -1;
    const QImage shot = cell->grab().toImage();
    auto *stars = cell->scoreContetView();
    const QPoint origin = stars->mapTo(cell, QPoint(0, 0));
    // The scan line lies 10 pixels below the top of the star area. When the area is placed outside
    // the grabbed cell there is nothing to see, and the row counts as showing no stars.
    const int y = origin.y() + 10;
    if (y < 0 || y >= shot.height())
        return 0;
    int marks = 0;
    // A mark is counted where orange begins, not for each orange pixel: white, orange, orange,
    // white, orange gives 2. Resetting the flag on the first pixel that isn't orange is what lets
    // the next star count.
    bool inMark = false;
    for (int x = origin.x(); x < std::min(shot.width(), origin.x() + stars->width()); ++x) {
        const QColor pixel = shot.pixelColor(x, y);
        // Orange is a range, because smoothed edges vary in shade. (255, 165, 0) passes; pure
        // yellow (255, 255, 0) fails on green, and white fails on blue.
        const bool orange = pixel.red() > 200 && pixel.green() > 120 && pixel.green() < 210 && pixel.blue() < 90;
        if (orange && !inMark)
            ++marks;
        inMark = orange;
    }
    return marks;
}

// How far the lowest drawn thing of a submission row's card stands above the
// card's bottom: the blank band a teacher sees under "+N" and "点评".
int blankBandUnderRow(platform::TableView *table, int row)
{
    // As in starsOnRow, -1 stands for a row without a submission cell; a real band is 0 or more.
    auto *cell = dynamic_cast<LQTaskInfoCell *>(rowCell(table, row));
    if (!cell)
        return -1;
    const QImage shot = cell->grab().toImage();
    // The card ends 9 pixels above the model's cell height, and the strip below it is left out.
    // With a height of 200 the bottom is 191 and the scan starts at y = 190; if the lowest drawn
    // pixel is at y = 180, the band is 191 - 1 - 180 = 10.
    const int cardBottom = int(cell->infoModel()->cellHeight) - 9;
    for (int y = std::min(cardBottom, shot.height()) - 1; y >= 0; --y) {
        for (int x = 0; x < shot.width(); ++x) {
            // Anything but pure white counts as drawn, even a faint smoothed edge. A card with
            // nothing on it gives its full height as the band.
            if (shot.pixelColor(x, y) != QColor(Qt::white))
                return cardBottom - 1 - y;
        }
    }
    return cardBottom;
}

// A plain picture in one colour takes the place of a camera shot; the tests count photos and don't
// look at what is in them.
QImage picture(QColor colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Shared steps for the cases below: sign in, open the class list, go on to the submissions of its
// first homework. Screens are driven through their widgets, while serverCompletas and
// serverCompleta ask the emulator directly, so that a result can be checked in the server's data
// as well as on the screen.
class HomeworkScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function, so it has
        // to be asked for here before the emulator is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Clips go to this emulator's video file server.
        ServiceConfig::setVideoFileBase(emulator().filesBase());
        // SetUp runs for each test, but the static initialiser runs once in the process, so the
        // screens are registered a single time however many cases follow.
        static const bool registered = [] {
            registerHomeworkScreens();
            return true;
        }();
        Q_UNUSED(registered);
    }

    void TearDown() override
    {
        // The banner and the video base are reached through static calls and belong to no single
        // test, so they are put back here before the base class ends its part.
        StatusBarBanner::dismiss();
        ServiceConfig::setVideoFileBase({});
        SignedInEmulatorTest::TearDown();
    }

    // Signs in and keeps the classes and the current class as the login does.
    void signInWithClasses(const QString &phone)
    {
        signIn(phone);
        // Both callbacks set the flag, so a failed request ends the wait at once. It then shows as
        // an empty class list in the second assertion rather than as a timeout.
        bool done = false;
        QList<ClassModel> classes;
        ClassModel::getCurrentClassInfo(
            [&](const QList<ClassModel> &list) {
                classes = list;
                done = true;
            },
            [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        ASSERT_FALSE(classes.isEmpty());
        // The id goes under the list screen's own key, so this has to run before openList. With
        // several classes the first one the server names becomes the current class.
        platform::UserDefaults::standard().setString(LQGradeTaskViewController::kClassIdKey, classes.first().classId);
    }

    // Waits for the end of the fetch and for at least one row, because "not fetching" alone could
    // also describe a screen that hasn't begun. A case that expects an empty list must open the
    // screen itself. The wait is an EXPECT because a fatal assertion can't be used in a function
    // that returns a value.
    LQGradeTaskViewController *openList()
    {
        auto *list = new LQGradeTaskViewController;
        show(list);
        EXPECT_SOON(!list->isFetching() && !list->taskModelArray().isEmpty(), kWait);
        return list;
    }

    // Opens row 0, so the submissions belong to the list's first homework; tests take the
    // assignment id from that same first entry. Returns null when the screen never arrives, which
    // callers assert on before going further.
    LQTaskInfoViewController *openSubmissions(LQGradeTaskViewController *list)
    {
        tapRow(list->tableView(), 0);
        LQTaskInfoViewController *info = nullptr;
        EXPECT_SOON((info = dynamic_cast<LQTaskInfoViewController *>(m_nav->topViewController())) != nullptr, kWait);
        if (!info)
            return nullptr;
        // The push is completed first, so that later taps meet the screen in its final place.
        m_nav->finishTransition();
        EXPECT_SOON(!info->isFetching() && !info->taskModelArray().isEmpty(), kWait);
        return info;
    }

    // Reads at most 20 submissions, so a homework used with it must stay within that number. A
    // reply without the field gives an empty array, not an error.
    static QJsonArray serverCompletas(qint64 assignmentId)
    {
        return post(OCAssignmentService::kCompletasAction,
                    {{QStringLiteral("assignmentId"), assignmentId}, {QStringLiteral("limit"), 20}})
            .value(QStringLiteral("completas"))
            .toArray();
    }

    // An empty object means that the server doesn't list this submission. The deletion cases rest
    // on that: isEmpty() is true for the deleted one and false for the one that stays.
    static QJsonObject serverCompleta(qint64 assignmentId, qint64 completaId)
    {
        for (const auto &value : serverCompletas(assignmentId)) {
            if (value.toObject().value(QStringLiteral("completaId")).toInteger() == completaId)
                return value.toObject();
        }
        return {};
    }
};

TEST_F(HomeworkScreensTest, BrowsesAClassFivePagesAtATime)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    // One class: its name, without the menu arrow.
    EXPECT_EQ(list->titleTextLabel()->text(), QStringLiteral("小一班"));
    EXPECT_EQ(list->titleArrow(), nullptr);
    ASSERT_EQ(list->taskModelArray().size(), 5);
    // The first homework has seven submissions and two pictures: image view 1 is shown and image
    // view 2 is hidden.
    auto *first = dynamic_cast<LQGradeTaskCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->taskNameLabel()->text(), QStringLiteral("亲子作业"));
    EXPECT_EQ(first->iconName(), QStringLiteral("亲子作业"));
    EXPECT_EQ(first->handNumLabel()->text(), LQGradeTaskCell::countText(7));
    EXPECT_FALSE(first->imgViewArray().at(1)->isHidden());
    EXPECT_TRUE(first->imgViewArray().at(2)->isHidden());
    // The first page holds five entries and the second brings the remaining two, hence 7.
    list->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(!list->isFetching() && list->taskModelArray().size() == 7, kWait);
    // A failed pull keeps the place and says why; the next one goes on from there.
    injectStatus(OCAssignmentService::kListAction, -235);
    // The injected status answers this pull only. The following one reaches the server again and
    // can find that nothing is left.
    list->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(toasted(list, QStringLiteral("没有班级作业")), kWait);
    EXPECT_EQ(list->taskModelArray().size(), 7);
    // This pull succeeds but adds no rows, which is what moves the footer to NoMoreData. The seven
    // rows stay.
    list->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(list->tableView()->refreshFooter()->state() == platform::RefreshFooter::State::NoMoreData, kWait);
    EXPECT_EQ(list->taskModelArray().size(), 7);
}

TEST_F(HomeworkScreensTest, PublishesWithThreePhotosToTwoClasses)
{
    signInWithClasses(kTwoClassTeacher);
    auto *list = openList();
    // With two classes to switch between, the title carries its arrow; the teacher with one class
    // has none.
    EXPECT_NE(list->titleArrow(), nullptr);
    tap(list->announceTaskBtn());
    LQSendTaskViewController *send = nullptr;
    ASSERT_SOON((send = dynamic_cast<LQSendTaskViewController *>(m_nav->topViewController())) != nullptr, kWait);
    m_nav->finishTransition();
    // The composer starts with one class already selected, so the first refusal below can't be
    // about the class.
    ASSERT_EQ(send->selectedClassArray().size(), 1);

    // No type yet: refused with its message, nothing sent.
    typeText(send->textView(), QStringLiteral("观察蚂蚁搬家"));
    send->navigationItem()->rightBarButtonItem()->trigger();
    // Checked without a wait: the refusal is shown while the button's action runs, not after a
    // reply.
    EXPECT_TRUE(toasted(send, LQSendTaskViewController::kNoType));
    tap(send->typeButton(2));
    EXPECT_EQ(send->chosedTaskType(), QStringLiteral("手工作业"));

    // Both classes from the picker.
    tap(send->chooseClassButton());
    LQSelectClassViewController *picker = nullptr;
    ASSERT_SOON((picker = dynamic_cast<LQSelectClassViewController *>(m_nav->topViewController())) != nullptr, kWait);
    m_nav->finishTransition();
    tap(picker->selectAllButton());
    picker->enterBtnClicked();
    m_nav->finishTransition();
    // Confirming the picker replaces the single preselected class with both.
    ASSERT_EQ(send->selectedClassArray().size(), 2);

    // Three photos are the limit, and once photos are in, a clip can't be added any more. The
    // fourth is refused with a message and leaves the three as they were.
    for (const auto colour : {Qt::red, Qt::green, Qt::blue})
        send->addCameraPicture(picture(colour));
    EXPECT_EQ(send->thumbnails().size(), 3);
    EXPECT_FALSE(send->isCanHasVideo());
    send->addCameraPicture(picture(Qt::yellow));
    EXPECT_TRUE(toasted(send, LQSendTaskViewController::kTooMany));
    EXPECT_EQ(send->assetses().size(), 3);

    // The composer closes at once and the list is back on top before the upload has ended. The
    // outcome is therefore awaited in the status bar banner and not on the composer.
    send->navigationItem()->rightBarButtonItem()->trigger();
    m_nav->finishTransition();
    EXPECT_EQ(m_nav->topViewController(), list);
    ASSERT_SOON(StatusBarBanner::last() == LQSendTaskViewController::kPublished, 20000);
    // One publish must create the homework in both classes, ids 2 and 3. The server lists the
    // newest first, so the first entry of each class is the one just sent.
    for (const int classId : {2, 3}) {
        SCOPED_TRACE(classId);
        const auto reply = post(OCAssignmentService::kListAction, {{QStringLiteral("classId"), classId}});
        const auto newest = reply.value(QStringLiteral("assignmentsClassList")).toArray().first().toObject();
        EXPECT_EQ(newest.value(QStringLiteral("assignmentType")).toString(), QStringLiteral("手工作业"));
        // The content field is a string that itself holds JSON, so it has to be parsed a second
        // time to reach the text and the picture addresses.
        const auto body = QJsonDocument::fromJson(newest.value(QStringLiteral("content")).toString().toUtf8()).object();
        EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("观察蚂蚁搬家"));
        EXPECT_EQ(body.value(QStringLiteral("pic_urls")).toArray().size(), 3);
    }
    // The list heard of it and shows the new homework first.
    ASSERT_SOON(!list->isFetching() && list->taskModelArray().first()->assignmentType == QStringLiteral("手工作业"),
                kWait);
}

TEST_F(HomeworkScreensTest, RefusesAnEmptyCustomTypeAndAPublishWithoutClass)
{
    signInWithClasses(kTeacher);
    auto *send = new LQSendTaskViewController;
    show(send);
    // The first name is one character too long at five. The second fits the length but consists of
    // blanks, and that counts as empty.
    EXPECT_FALSE(send->applyCustomType(QStringLiteral("五个字作业")));
    EXPECT_FALSE(send->applyCustomType(QStringLiteral("   ")));
    // The fourth type button is chosen first; the accepted custom type then becomes both the
    // chosen type and the button's caption.
    tap(send->typeButton(3));
    EXPECT_TRUE(send->applyCustomType(QStringLiteral("阅读")));
    EXPECT_EQ(send->chosedTaskType(), QStringLiteral("阅读"));
    EXPECT_EQ(send->typeButton(3)->text(), QStringLiteral("阅读"));
    // The dialog itself will not confirm an empty or a five-character type.
    tap(send->customTypeButton());
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    // Button 1 confirms and follows the field as it changes: disabled when empty, disabled at five
    // characters, enabled at two. Button 0 then closes the dialog without applying "科学".
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    alert->textFieldAtIndex(0)->setText(QStringLiteral("五个字作业"));
    EXPECT_FALSE(alert->buttonAtIndex(1)->isEnabled());
    alert->textFieldAtIndex(0)->setText(QStringLiteral("科学"));
    EXPECT_TRUE(alert->buttonAtIndex(1)->isEnabled());
    alert->clickButtonAtIndex(0);

    // The two callbacks are called directly, without a picker on screen. The empty selection
    // leaves the composer with no class.
    send->tagView(send->tagView(), 0);
    send->selectClassViewController(nullptr, {});
    typeText(send->textView(), QStringLiteral("读书"));
    // Type and text are both set by now, so the missing class is the one thing left to refuse.
    send->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_TRUE(toasted(send, LQSendTaskViewController::kNoClass));
}

// What the teacher types starts where the placeholder's words did, not
// further left as the placeholder goes.
TEST_F(HomeworkScreensTest, TypedTextStartsWhereThePlaceholderDid)
{
    signInWithClasses(kTeacher);
    auto *send = new LQSendTaskViewController;
    show(send);
    auto *area = send->textView();
    // The same area and the same numbers are used before and after typing, so the two columns can
    // be compared.
    const int placeholder = firstInkColumn(area, 3, 24);
    // The placeholder has to start beyond column 6; otherwise the later comparison would say
    // little about its indent.
    ASSERT_GT(placeholder, 6);
    typeText(area, QStringLiteral("写"));
    area->clearFocus(); // no caret in the picture
    // With the placeholder gone, the ink measured next belongs to the typed character. Two columns
    // of tolerance allow for the different shapes of the two glyphs.
    ASSERT_FALSE(send->noteLabel()->isVisible());
    EXPECT_NEAR(firstInkColumn(area, 3, 24), placeholder, 2);
}

// The "+" beside the types is its picture ("添加_icon"), not a text "+".
TEST_F(HomeworkScreensTest, TheCustomTypeButtonIsItsPicture)
{
    signInWithClasses(kTeacher);
    auto *send = new LQSendTaskViewController;
    show(send);
    auto *plus = send->customTypeButton();
    ASSERT_TRUE(plus->isVisible());
    EXPECT_TRUE(plus->text().isEmpty()) << "the plus is drawn as text";
    const QImage picture = platform::imageNamed(QStringLiteral("添加_icon"));
    ASSERT_FALSE(picture.isNull());
    // The expected picture is the icon drawn over white at the button's size with smooth scaling,
    // so that it can be compared pixel by pixel with the screen.
    QImage expected(plus->size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), plus->size()), picture);
    }
    // Grabbed from the window at the button's place, so that whatever lies behind the icon is part
    // of the comparison too.
    const QImage shown = m_window->grab(QRect(plus->mapTo(m_window.get(), QPoint(0, 0)), plus->size())).toImage();
    ASSERT_EQ(shown.size(), expected.size());
    // Sums the grey differences and divides by the number of pixels. The division drops the
    // remainder: for 900 pixels a sum of 7199 gives 7 and passes, while 7200 gives 8 and fails.
    qint64 difference = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            difference += std::abs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y)));
    EXPECT_LT(difference / (shown.width() * shown.height()), 8);
    // The picture must still work as a button. The alert it opens is closed again so that it isn't
    // left standing at the end of the case.
    tap(plus);
    ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, kWait);
    platform::AlertView::visibleAlert()->clickButtonAtIndex(0);
}

TEST_F(HomeworkScreensTest, ReviewsASubmissionWithHeartsAndText)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    auto *info = openSubmissions(list);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->taskModelArray().size(), 5);
    info->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(!info->isFetching() && info->taskModelArray().size() == 7, kWait);

    // The third pupil has no review yet.
    auto *cell = dynamic_cast<LQTaskInfoCell *>(rowCell(info->tableView(), 2));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reviewPlainText(), QStringLiteral("教师点评  教师暂未点评"));
    // The record is shared with the screen and is changed by the review, so the test follows it
    // from here on. The cell may be replaced when the table reloads.
    const auto record = cell->infoModel();
    tap(cell->commentBtn());
    EXPECT_FALSE(info->commentSubmitView()->isHidden());
    EXPECT_EQ(info->commentTextField()->placeholderText(), QStringLiteral("对 张浩宇 的作业做些点评吧"));

    // Three hearts from the dialog, by a touch in the middle of the stars.
    tap(info->heartBtn());
    LQHeartCommentViewController *hearts = nullptr;
    // The dialog is looked for both as the presented controller and anywhere in the window, so
    // either way of showing it is found.
    ASSERT_SOON((hearts = dynamic_cast<LQHeartCommentViewController *>(info->presentedViewController())) != nullptr
                    || (hearts = m_window->findChild<LQHeartCommentViewController *>()) != nullptr,
                kWait);
    // The submissions stay in view behind the dialog's dimming.
    ASSERT_SOON(hearts->isVisible(), kWait);
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(hearts->autoFillBackground());
    auto *stars = hearts->starRatingView();
    tapAt(stars, QPoint(stars->width() / 2, stars->height() / 2));
    tap(hearts->confirmButton());
    // Confirming only keeps the number for the next review: the field holds "3" and the label
    // "+3". Nothing appears on the row until the review is sent.
    EXPECT_EQ(info->numHeartWhthoutEditor(), QStringLiteral("3"));
    EXPECT_EQ(info->heartNumLabel()->text(), QStringLiteral("+3"));

    // The row had no hearts: its stars come with the review, without a refresh.
    EXPECT_EQ(starsOnRow(info->tableView(), 2), 0);
    // The height of the row without its review text, taken before sending. Subtracting the text
    // height on both sides leaves the star area as the only growth. For example, 300 - 20 = 280
    // before and 340 - 30 = 310 after would mean a star area of 30.
    const double before = record->cellHeight - record->reviewContentHeight;
    typeText(info->commentTextField(), QStringLiteral("故事讲得很生动，继续加油！"));
    // Return sends the text together with the three hearts, so both must be set before this key.
    QTest::keyClick(info->commentTextField(), Qt::Key_Return);
    ASSERT_SOON(record->fewStar == QStringLiteral("3"), kWait);
    EXPECT_EQ(record->reviewContent, QStringLiteral("故事讲得很生动，继续加油！"));
    ASSERT_SOON(starsOnRow(info->tableView(), 2) == 3, kWait);
    // The cell is fetched again because the row was redrawn after the review; the earlier pointer
    // may no longer be the one on screen.
    cell = dynamic_cast<LQTaskInfoCell *>(rowCell(info->tableView(), 2));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reviewPlainText(), QStringLiteral("教师点评  故事讲得很生动，继续加油！"));
    // The row grew by the new review's height and by the star area it opened.
    EXPECT_DOUBLE_EQ(record->cellHeight - record->reviewContentHeight,
                     before + OCCompleteAssignmentModel::starAreaHeight(QStringLiteral("3")));
    // The same two values are read back from the server, so a change made only to the local record
    // wouldn't pass.
    const auto stored = serverCompleta(list->taskModelArray().first()->assignmentId, record->completaId);
    EXPECT_EQ(stored.value(QStringLiteral("fewStar")).toString(), QStringLiteral("3"));
    EXPECT_EQ(stored.value(QStringLiteral("reviewContent")).toString(), QStringLiteral("故事讲得很生动，继续加油！"));

    // A second written review of the first pupil is refused with its message.
    auto *firstRow = dynamic_cast<LQTaskInfoCell *>(rowCell(info->tableView(), 0));
    ASSERT_NE(firstRow, nullptr);
    tap(firstRow->commentBtn());
    // typeText adds to what is in the field, so leftovers are removed first.
    info->commentTextField()->clear();
    typeText(info->commentTextField(), QStringLiteral("再写一次"));
    QTest::keyClick(info->commentTextField(), Qt::Key_Return);
    ASSERT_SOON(toasted(info, QStringLiteral("已经点评过该作业")), kWait);
}

TEST_F(HomeworkScreensTest, SubmissionRowsEndWithTheirBottomBar)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    auto *info = openSubmissions(list);
    ASSERT_NE(info, nullptr);
    info->tableView()->refreshFooter()->beginRefreshing();
    // "More than five" and not an exact count, because cases that ran earlier may have deleted
    // submissions.
    ASSERT_SOON(!info->isFetching() && info->taskModelArray().size() > 5, kWait);
    // Rows with pictures, a clip, comments, hearts or none: under the praise
    // count and the review button only the card's own margin stays blank.
    for (int row = 0; row < info->taskModelArray().size(); ++row) {
        SCOPED_TRACE(row);
        const int band = blankBandUnderRow(info->tableView(), row);
        // The lower bound catches the -1 of a row without a cell. The upper one allows up to 24
        // blank pixels under the last drawn thing.
        EXPECT_GE(band, 0);
        EXPECT_LE(band, 24);
    }
}

TEST_F(HomeworkScreensTest, GivesHeartsToSeveralAndDeletesExactlyTheChosen)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    auto *info = openSubmissions(list);
    ASSERT_NE(info, nullptr);
    const auto assignmentId = list->taskModelArray().first()->assignmentId;
    info->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(!info->isFetching() && info->taskModelArray().size() > 5, kWait);
    // This item switches edit mode on; from then on a tapped row is chosen instead of opened.
    // Sheet button 0 gives hearts and button 1 deletes, and with no row chosen the first only
    // answers with a message.
    info->rightItem()->trigger();
    ASSERT_TRUE(info->isEditor());
    tap(info->sheetButton(0));
    EXPECT_TRUE(toasted(info, LQTaskInfoViewController::kChooseToReview));

    // Three hearts for two rows that show none yet, in one go.
    QList<int> bare;
    // The rows are found by looking at them, since earlier cases may have given hearts to some or
    // removed others. The search stops at two.
    for (int row = 0; row < info->taskModelArray().size() && bare.size() < 2; ++row) {
        if (starsOnRow(info->tableView(), row) == 0)
            bare.append(row);
    }
    ASSERT_EQ(bare.size(), 2);
    tapRow(info->tableView(), bare.at(0));
    tapRow(info->tableView(), bare.at(1));
    ASSERT_EQ(info->choseModelArray().size(), 2);
    // These are the first and second chosen records, whatever rows they came from. They are kept
    // because confirming the hearts leaves edit mode.
    const auto third = info->choseModelArray().at(0);
    const auto fourth = info->choseModelArray().at(1);
    tap(info->sheetButton(0));
    LQHeartCommentViewController *hearts = nullptr;
    ASSERT_SOON((hearts = m_window->findChild<LQHeartCommentViewController *>()) != nullptr, kWait);
    auto *stars = hearts->starRatingView();
    tapAt(stars, QPoint(stars->width() / 2, stars->height() / 2));
    tap(hearts->confirmButton());
    EXPECT_FALSE(info->isEditor());
    ASSERT_SOON(third->fewStar == QStringLiteral("3") && fourth->fewStar == QStringLiteral("3"), kWait);
    // Both rows show three stars at once.
    EXPECT_SOON(starsOnRow(info->tableView(), bare.at(0)) == 3 && starsOnRow(info->tableView(), bare.at(1)) == 3,
                kWait);
    EXPECT_EQ(serverCompleta(assignmentId, third->completaId).value(QStringLiteral("fewStar")).toString(),
              QStringLiteral("3"));

    // Choose two, back out of the alert, then delete only one: the other stays.
    info->rightItem()->trigger();
    tapRow(info->tableView(), 1);
    tapRow(info->tableView(), 2);
    tap(info->sheetButton(1));
    // Backing out must not delete anything, and the choice of rows 1 and 2 has to be gone
    // afterwards. If it survived, the deletion below would take row 1 along with row 2.
    clickAlert(0);
    info->rightItem()->trigger();
    ASSERT_TRUE(info->choseModelArray().isEmpty());
    tapRow(info->tableView(), 2);
    // value(0) gives a null pointer on an empty choice, so a tap that chose nothing fails at the
    // next assertion instead of reading past the end.
    const auto doomed = info->choseModelArray().value(0);
    ASSERT_TRUE(doomed);
    // Row 1 was part of the abandoned choice, which makes it the record that a leftover selection
    // would delete.
    const auto kept = info->taskModelArray().at(1);
    tap(info->sheetButton(1));
    clickAlert(1);
    ASSERT_SOON(!info->taskModelArray().contains(doomed), kWait);
    EXPECT_TRUE(info->taskModelArray().contains(kept));
    EXPECT_TRUE(toasted(info, LQTaskInfoViewController::kDeleted));
    // The list and the server must agree: one submission is gone from both and the other is still
    // in both.
    EXPECT_TRUE(serverCompleta(assignmentId, doomed->completaId).isEmpty());
    EXPECT_FALSE(serverCompleta(assignmentId, kept->completaId).isEmpty());
}

TEST_F(HomeworkScreensTest, OpensASubmissionAndAddsAComment)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    auto *info = openSubmissions(list);
    ASSERT_NE(info, nullptr);
    const auto record = info->taskModelArray().first();
    tapRow(info->tableView(), 0);
    LQTaskInfosViewController *detail = nullptr;
    ASSERT_SOON((detail = dynamic_cast<LQTaskInfosViewController *>(m_nav->topViewController())) != nullptr, kWait);
    m_nav->finishTransition();
    EXPECT_EQ(detail->inputs().studentName, QStringLiteral("李子涵"));
    // The detail works on the very record the list holds, not on a second one for the same
    // submission.
    EXPECT_EQ(detail->inputs().model, record);
    EXPECT_EQ(detail->scoreContentView()->shownCount(), 5);
    // Praises and comments are both awaited, as the comment count of five is the base for the six
    // expected later.
    ASSERT_SOON(!detail->isFetching() && detail->praiseList().size() == 3 && detail->discussList().size() == 5, kWait);

    tap(detail->inputBtn());
    EXPECT_FALSE(detail->tableViewT()->isHidden());
    // Blanks alone count as no comment. The refusal appears at once, without a wait for the
    // server.
    typeText(detail->commentTextField(), QStringLiteral("   "));
    QTest::keyClick(detail->commentTextField(), Qt::Key_Return);
    EXPECT_TRUE(toasted(detail, LQTaskInfosViewController::kEmptyComment));
    detail->commentTextField()->clear();
    typeText(detail->commentTextField(), QStringLiteral("宝宝真棒"));
    QTest::keyClick(detail->commentTextField(), Qt::Key_Return);
    // The new comment is put at the front of the list, and the field is emptied once it has been
    // sent.
    ASSERT_SOON(detail->discussList().size() == 6, kWait);
    EXPECT_EQ(detail->discussList().first().contents, QStringLiteral("宝宝真棒"));
    EXPECT_TRUE(detail->commentTextField()->text().isEmpty());
}

TEST_F(HomeworkScreensTest, TheSubmittersOwnViewDeletesItAfterAskingAndShowsItsPublicSwitch)
{
    // 中一班's homework, so that the other cases keep 小一班's submissions.
    signInWithClasses(kTwoClassTeacher);
    auto *list = openList();
    qint64 assignmentId = 0;
    QJsonArray works;
    const auto homework = post(OCAssignmentService::kListAction, {{QStringLiteral("classId"), 2}});
    // Takes the first homework of the class that has any submissions. The inner assignment keeps
    // that reply for later, so works is empty after the loop only if no homework had one, and the
    // assertion below catches that.
    for (const auto &entry : homework.value(QStringLiteral("assignmentsClassList")).toArray()) {
        const auto id = entry.toObject().value(QStringLiteral("assignmentId")).toInteger();
        if (!(works = serverCompletas(id)).isEmpty()) {
            assignmentId = id;
            break;
        }
    }
    ASSERT_FALSE(works.isEmpty());
    // Builds the detail from its inputs alone, without going through the submissions list. The two
    // openings below differ only in isSelf, so what changes on the screen comes from that flag.
    const auto open = [this](qint64 completaId, bool isSelf) {
        LQTaskInfosViewController::Inputs inputs;
        inputs.completasId = QString::number(completaId);
        inputs.studentName = QStringLiteral("测试");
        inputs.isSelf = isSelf;
        inputs.isPublic = QStringLiteral("Y");
        auto *detail = new LQTaskInfosViewController;
        detail->setInputs(inputs);
        return push(detail);
    };

    // Opened from the submissions list: no delete item, no switch.
    const qint64 doomedId = works.at(0).toObject().value(QStringLiteral("completaId")).toInteger();
    auto *plain = open(doomedId, false);
    EXPECT_EQ(plain->navigationItem()->rightBarButtonItem(), nullptr);
    // The switch is built in both cases and merely stays invisible here, so its visibility is what
    // gets checked, not its existence.
    ASSERT_NE(plain->switchBtn(), nullptr);
    EXPECT_FALSE(plain->switchBtn()->isVisible());
    // The first detail is taken off again so that the homework list lies directly under the next
    // one; the return after deletion is checked against that list.
    m_nav->popViewController(false);
    m_nav->finishTransition();

    auto *own = open(doomedId, true);
    auto *item = own->navigationItem()->rightBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), QStringLiteral("删除"));
    // The delete item is there right after opening, while the switch is given time to appear.
    ASSERT_SOON(own->switchBtn()->isVisible(), kWait);
    // "取消" keeps it.
    item->trigger();
    platform::AlertView *alert = nullptr;
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    EXPECT_EQ(alert->title(), LQTaskInfosViewController::kDeleteTitle);
    EXPECT_EQ(alert->buttonAtIndex(0)->text(), QStringLiteral("确定"));
    // Button 1 is the one that cancels here, the reverse of the two list screens.
    alert->clickButtonAtIndex(1);
    EXPECT_FALSE(serverCompleta(assignmentId, doomedId).isEmpty());
    EXPECT_EQ(m_nav->topViewController(), own);

    // A refused deletion says so and leaves the screen.
    injectStatus(OCAssignmentService::kDeleteCompletaAction, -1);
    // The same item is used again: the refusal must leave the screen open and the submission in
    // place, so that the next attempt can succeed.
    item->trigger();
    clickAlert(0);
    ASSERT_SOON(toasted(own, LQTaskInfosViewController::kDeleteFailed), kWait);
    EXPECT_EQ(m_nav->topViewController(), own);

    // "确定" deletes it, tells the lists in order and goes back.
    QObject observer;
    QStringList heard;
    for (const auto &name : {LQTaskInfosViewController::kStatusNotification,
                             LQTaskInfosViewController::kInfoNotification})
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, name, [&heard, name](const platform::Notification &) { heard.append(name); });
    item->trigger();
    clickAlert(0);
    ASSERT_SOON(m_nav->topViewController() == list, kWait);
    EXPECT_TRUE(serverCompleta(assignmentId, doomedId).isEmpty());
    // Comparing the whole list checks the order and also that each notification came exactly once.
    EXPECT_EQ(heard, (QStringList{LQTaskInfosViewController::kStatusNotification,
                                  LQTaskInfosViewController::kInfoNotification}));
    platform::NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(HomeworkScreensTest, DeletesHomeworkInEditModeAndRefusesOthersHomework)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    // The same button has two roles: it opens the composer here, and after the edit item it
    // carries the delete caption and acts on the chosen rows.
    tap(list->announceTaskBtn()); // "发布作业" outside edit mode opens the composer
    m_nav->finishTransition();
    m_nav->popViewController(false);
    m_nav->finishTransition();
    list->rightItem()->trigger();
    EXPECT_EQ(list->announceTaskBtn()->text(), LQGradeTaskViewController::kDelete);
    tap(list->announceTaskBtn());
    EXPECT_TRUE(toasted(list, LQGradeTaskViewController::kChooseFirst));
    // Row 0 is the homework whose submissions other cases open, so row 1 is the one given up.
    tapRow(list->tableView(), 1);
    const auto doomed = list->deleteModelArray().value(0);
    ASSERT_TRUE(doomed);
    tap(list->announceTaskBtn());
    clickAlert(1);
    ASSERT_SOON(!list->taskModelArray().contains(doomed), kWait);
    // Success ends edit mode. A refusal, as checked below, keeps it on but clears the choice, so
    // the teacher can choose anew.
    EXPECT_FALSE(list->isEditor());
    EXPECT_TRUE(toasted(list, LQGradeTaskViewController::kDeleted));

    // Another teacher's homework: the server refuses and nothing leaves the list.
    injectStatus(OCAssignmentService::kDeleteAction, -236);
    list->rightItem()->trigger();
    tapRow(list->tableView(), 0);
    tap(list->announceTaskBtn());
    clickAlert(1);
    ASSERT_SOON(toasted(list, LQGradeTaskViewController::kDeleteFailed), kWait);
    // Five rows were loaded and one was deleted, so 4 are left; the refused deletion must not
    // lower this further.
    EXPECT_EQ(list->taskModelArray().size(), 4);
    EXPECT_TRUE(list->isEditor());
    EXPECT_TRUE(list->deleteModelArray().isEmpty());
}

TEST_F(HomeworkScreensTest, AFailedFirstLoadShowsTheMessageAndTheEmptyPrompt)
{
    signInWithClasses(kTeacher);
    // The failure has to be set before the screen is shown, since showing it starts the first
    // fetch. openList can't be used here because it waits for rows.
    injectStatus(OCAssignmentService::kListAction, -235);
    auto *list = new LQGradeTaskViewController;
    show(list);
    ASSERT_SOON(!list->isFetching(), kWait);
    EXPECT_TRUE(toasted(list, QStringLiteral("没有班级作业")));
    ASSERT_NE(list->emptyPromptView(), nullptr);
    EXPECT_FALSE(list->emptyPromptView()->isHidden());
}

TEST_F(HomeworkScreensTest, AReviewAfterARefreshTouchesOnlyItsOwnRecord)
{
    signInWithClasses(kTeacher);
    auto *list = openList();
    auto *info = openSubmissions(list);
    ASSERT_NE(info, nullptr);
    // Earlier cases of the suite may have deleted some: the server says how many there are.
    const int total = int(serverCompletas(list->taskModelArray().first()->assignmentId).size());
    // More than one page is needed: the last record then lies beyond the first five and drops out
    // of the list on refresh. With seven, it is row 6.
    ASSERT_GT(total, 5);
    info->tableView()->refreshFooter()->beginRefreshing();
    ASSERT_SOON(!info->isFetching() && info->taskModelArray().size() == total, kWait);
    // The last pupil's review is typed, then the list is refreshed to its first page.
    auto *cell = dynamic_cast<LQTaskInfoCell *>(rowCell(info->tableView(), total - 1));
    ASSERT_NE(cell, nullptr);
    // Held by the test because the refresh removes the record from the list, and its review is
    // checked after that.
    const auto record = cell->infoModel();
    tap(cell->commentBtn());
    // Back to the first page while the comment bar is still open for the last pupil. The text is
    // entered only afterwards, so sending must go by the remembered record and not by a row
    // number.
    info->downloadNewData();
    ASSERT_SOON(!info->isFetching() && info->taskModelArray().size() == 5, kWait);
    // A snapshot of the five rows, compared after the review to show that none was replaced, added
    // or moved.
    const auto listed = info->taskModelArray();
    typeText(info->commentTextField(), QStringLiteral("读得很认真"));
    QTest::keyClick(info->commentTextField(), Qt::Key_Return);
    ASSERT_SOON(record->reviewContent == QStringLiteral("读得很认真"), kWait);
    // No other pupil's row took its place, and the list kept its rows.
    EXPECT_EQ(info->taskModelArray(), listed);
    EXPECT_FALSE(info->taskModelArray().contains(record));
    EXPECT_EQ(serverCompleta(list->taskModelArray().first()->assignmentId, record->completaId)
                  .value(QStringLiteral("reviewContent")).toString(),
              QStringLiteral("读得很认真"));
}

TEST_F(HomeworkScreensTest, PublishesAClipRecordedOnTheSpot)
{
    // Declared first so that it is in place before the capture screen opens and lasts until the
    // end of the test.
    MovingTestCamera camera;
    signInWithClasses(kTeacher);
    auto *list = openList();
    tap(list->announceTaskBtn());
    LQSendTaskViewController *send = nullptr;
    ASSERT_SOON((send = dynamic_cast<LQSendTaskViewController *>(m_nav->topViewController())) != nullptr, kWait);
    m_nav->finishTransition();
    tap(send->typeButton(1));

    // "小视频" from the add sheet, then hold to record a little over three seconds.
    tap(send->addBtn());
    ASSERT_SOON(!HSActionSheet::visibleSheets().isEmpty(), kWait);
    tap(HSActionSheet::visibleSheets().first()->buttonAtIndex(0));
    // A fatal failure inside the recording helper would only end the helper; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(recordClipInCaptureScreen(m_window.get(), kWait));
    // The path is filled in once the composer has received the clip, which may come well after the
    // recording ends. A clip brings a preview and no photo thumbnails.
    ASSERT_SOON(!send->videoPath().isEmpty(), 20000);
    ASSERT_NE(send->videoPreview(), nullptr);
    EXPECT_TRUE(send->thumbnails().isEmpty());

    // An empty text with a clip publishes with the default words.
    send->navigationItem()->rightBarButtonItem()->trigger();
    // The wait ends on any of the three outcomes. A failed publish is then reported right away by
    // the next line with the banner it showed, and not by running out the 30 seconds.
    ASSERT_SOON(StatusBarBanner::last() == LQSendTaskViewController::kPublished
                    || StatusBarBanner::last() == LQSendTaskViewController::kVideoFailed
                    || StatusBarBanner::last() == LQSendTaskViewController::kPublishFailed,
                30000);
    EXPECT_EQ(StatusBarBanner::last(), LQSendTaskViewController::kPublished);
    const auto reply = post(OCAssignmentService::kListAction, {{QStringLiteral("classId"), 1}});
    const auto newest = reply.value(QStringLiteral("assignmentsClassList")).toArray().first().toObject();
    EXPECT_EQ(newest.value(QStringLiteral("assignmentType")).toString(), QStringLiteral("课堂作业"));
    const auto body = QJsonDocument::fromJson(newest.value(QStringLiteral("content")).toString().toUtf8()).object();
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), LQSendTaskViewController::kVideoText);
    // The content must carry the uploaded clip's file id, its group name and its thumbnail. The
    // values are set during the upload, so only their presence is checked.
    const auto video = body.value(QStringLiteral("video")).toObject();
    EXPECT_FALSE(video.value(QStringLiteral("fileId")).toString().isEmpty());
    EXPECT_FALSE(video.value(QStringLiteral("groupName")).toString().isEmpty());
    EXPECT_FALSE(video.value(QStringLiteral("thumbnail_pic")).toString().isEmpty());
    // The list heard of it and shows the clip's row first.
    ASSERT_SOON(!list->isFetching() && list->taskModelArray().first()->hasVideo(), kWait);
}
