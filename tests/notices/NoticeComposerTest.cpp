// The two composers on screen: input checks, class choice, photo limits and
// what they hand to the list.
#include "ComposerDriving.h"

#include "notices/LQSchoolAffairKnownCell.h"
#include "notices/LQSendNoticeViewController.h"
#include "notices/LQSendSchoolOrderViewController.h"
#include "platform/foundation/Archiver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/AlertView.h"
#include "platform/media/CameraCaptureSource.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ClassModel.h"
#include "support/TextInk.h"
#include "support/Wait.h"
#include "ui/BaseImagePickerController.h"
#include "ui/HSActionSheet.h"
#include "ui/LQNavigationController.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace composer_driving;

namespace {

// Gathers the label of every HUD the view holds at that moment. Callers test with contains() and
// not by position, since an earlier toast may still be up when the next one is raised.
QStringList toasts(QWidget *view)
{
    QStringList texts;
    for (auto *hud : platform::ProgressHUD::allHUDsForView(view))
        texts.append(hud->labelText());
    return texts;
}

// Stands in for the list: counts the calls and keeps the arguments of the last one. The tests
// declare it before their Stack, so it is destroyed after the screens that were given its address.
struct NoticeAnswer : QObject, SendNoticeViewControllerDelegate
{
    int calls = 0;
    QString text;
    QVariantList images;
    QList<ClassModel> classes;
    QString SendNotice(const QString &t, const QVariantList &i, const QList<ClassModel> &c, const QString &) override
    {
        ++calls;
        text = t;
        images = i;
        classes = c;
        return {};
    }
};

// The school order counterpart of NoticeAnswer; this delegate call carries no classes.
struct OrderAnswer : QObject, SendOrderViewControllerDelegate
{
    int calls = 0;
    QString text;
    QVariantList images;
    QString sendOrder(const QString &t, const QVariantList &i, const QString &) override
    {
        ++calls;
        text = t;
        images = i;
        return {};
    }
};

// A root screen with the composer pushed on top.
struct Stack
{
    platform::PhoneWindow window;
    // A plain pointer that Stack itself never deletes; it is handed to the window as root
    // controller.
    LQNavigationController *nav;
    explicit Stack(platform::ViewController *composer, QSize size = platform::PhoneWindow::kDefaultSize)
        : window(size)
        , nav(new LQNavigationController(new platform::ViewController))
    {
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        // Pushed unanimated and then settled, so the composer is already the top screen when the
        // constructor returns. The empty root below it gives a sent notice something to go back
        // to.
        nav->pushViewController(composer, false);
        nav->finishTransition();
    }
};

// barButton() compares whole texts, so this must equal the bar item's title exactly.
const QString kPublish = QStringLiteral("发布");

// Replaces whatever an earlier step or test archived, so that the picker opened next offers
// exactly these classes. Call it before openPicker().
void cacheClasses(const QList<ClassModel> &classes)
{
    QFile::remove(ClassModel::archivePath());
    ASSERT_TRUE(platform::Archiver::archiveList(classes, ClassModel::archivePath()));
}

// "选择班级" tapped: the picker on top, or null.
LQSelectClassViewController *openPicker(Stack &stack, LQSendNoticeViewController *composer)
{
    // A missing button is caught by tap(). Its fatal failure only leaves tap(), though; this
    // function goes on, finds the composer still on top and returns null from the cast. Callers
    // therefore check the result with ASSERT_NE.
    auto *choose = composer->tableViewHeaderVeiw()->findChild<QPushButton *>(QStringLiteral("chooseClass"));
    tap(choose);
    stack.nav->finishTransition();
    return qobject_cast<LQSelectClassViewController *>(stack.nav->topViewController());
}

// The add square, "拍照" in its sheet, and the camera's shutter on `picture`.
void takePhoto(Stack &stack, LQSendSchoolOrderViewController *composer, const QImage &picture)
{
    platform::ImageCameraSource camera(picture);
    platform::CameraCaptureSource::install(&camera);
    // The camera lives on this stack frame, so it must be uninstalled on every way out, including
    // the early returns of the ASSERT macros. Being declared after the camera, the guard runs
    // before the camera is destroyed.
    const auto shutDown = qScopeGuard([] { platform::CameraCaptureSource::install(nullptr); });
    // The composer is back on screen once the last picker has gone.
    ASSERT_SOON(composer->addButton()->isVisible(), 5000);
    ASSERT_NO_FATAL_FAILURE(tap(composer->addButton()));
    // A QPointer turns null when its object is deleted, which is what the last wait of this
    // function relies on.
    QPointer<HSActionSheet> sheet;
    ASSERT_SOON((sheet = stack.window.findChild<HSActionSheet *>()) != nullptr, 3000);
    // The button is taken by position; the text check after the null check makes sure the first
    // one really is the camera entry.
    auto *takePicture = qobject_cast<QAbstractButton *>(sheet->buttonAtIndex(0));
    ASSERT_NE(takePicture, nullptr);
    EXPECT_EQ(takePicture->text(), QStringLiteral("拍照"));
    ASSERT_NO_FATAL_FAILURE(tap(takePicture));
    QPointer<BaseImagePickerController> picker;
    ASSERT_SOON((picker = qobject_cast<BaseImagePickerController *>(stack.nav->presentedViewController())) != nullptr, 3000);
    QPushButton *shutter = nullptr;
    // The condition is ordered for short circuit: the picker needs a top screen before the shutter
    // can be looked up in it, and the shutter must be found before its visibility is asked.
    ASSERT_SOON(picker->topViewController()
                    && (shutter = picker->topViewController()->findChild<QPushButton *>(QStringLiteral("shutter"))) != nullptr
                    && shutter->isVisible(),
                3000);
    ASSERT_NO_FATAL_FAILURE(tap(shutter));
    // Waits until picker and sheet are both deleted. Otherwise the next photo's search of the
    // window could find this old sheet.
    ASSERT_SOON(!picker && !sheet, 5000);
}

// The id is plain ASCII, but the names are Chinese and need UTF-8. Both conversions copy the
// characters, so a temporary buffer passed as id only has to last for the call.
ClassModel classOf(const char *id, const char *name)
{
    ClassModel model;
    model.classId = QString::fromLatin1(id);
    model.className = QString::fromUtf8(name);
    return model;
}

} // namespace

TEST(LQSendNoticeViewControllerTest, NeedsAClassAndSomethingToSay)
{
    // Archived classes from another test must be gone before the composer is created, as the first
    // check expects an empty selection.
    QFile::remove(ClassModel::archivePath());
    NoticeAnswer answer;
    auto *composer = new LQSendNoticeViewController;
    composer->setDelegate(&answer);
    Stack stack(composer);
    // Nothing saved and nothing given: no class is chosen.
    EXPECT_TRUE(composer->selectedClassArray().isEmpty());
    // Class and text are both missing here; the message about the class is the one expected.
    tapBarButton(stack.nav, kPublish);
    EXPECT_TRUE(toasts(composer->view()).contains(LQSendNoticeViewController::kNoClass));
    EXPECT_EQ(answer.calls, 0);

    // The teacher's two classes, both ticked in the picker.
    cacheClasses({classOf("2", "中一班"), classOf("3", "大一班")});
    auto *picker = openPicker(stack, composer);
    ASSERT_NE(picker, nullptr);
    for (int row = 0; row < 2; ++row)
        ASSERT_NO_FATAL_FAILURE(tapPickerRow(picker, row));
    tapBarButton(stack.nav, LQSelectClassViewController::kConfirm);
    ASSERT_EQ(stack.nav->topViewController(), composer);
    EXPECT_EQ(composer->tagView()->tagArray().size(), 2);
    auto *header = composer->tableViewHeaderVeiw();
    // The height with two tags is the yardstick: twelve tags must exceed it, and going back to two
    // must restore it exactly.
    const auto headerBefore = header->height();
    EXPECT_GE(headerBefore, 88);
    // Classes enough for several rows: the class area grows with them, every
    // tag stays inside it and the text box moves down below it.
    QList<ClassModel> many;
    // Ids run from 10 to 21 while all names are the same, so only the id tells the classes apart
    // later.
    for (int i = 0; i < 12; ++i)
        many.append(classOf(QByteArray::number(10 + i).constData(), "大大大班"));
    cacheClasses(many);
    picker = openPicker(stack, composer);
    ASSERT_NE(picker, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(picker->selectAllButton()));
    // Twelve tags are expected below, not fourteen: classes 2 and 3 from the first visit are not
    // in the new archive and must not survive this confirmation.
    tapBarButton(stack.nav, LQSelectClassViewController::kConfirm);
    auto *tags = composer->tagView();
    EXPECT_GT(tags->height(), 44);
    // Only direct children named tag plus digits count, which leaves out the widgets inside a tag.
    // It also makes the containment check valid, because a child's geometry is given in the
    // coordinates of its parent's rect.
    const auto shown = tags->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^tag\\d+$")), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), 12);
    for (auto *tag : shown)
        EXPECT_TRUE(tags->rect().contains(tag->geometry())) << tag->objectName().toStdString();
    EXPECT_GE(composer->textView()->geometry().top(), tags->geometry().bottom());
    EXPECT_GT(header->height(), headerBefore);
    // Back to two by the tags' remove marks: the area shrinks back.
    while (tags->tagArray().size() > 2)
        ASSERT_NO_FATAL_FAILURE(removeTag(tags, 0));
    // Removing a tag must also drop its class from the composer's own selection, not just from the
    // display.
    EXPECT_EQ(composer->selectedClassArray().size(), 2);
    EXPECT_EQ(header->height(), headerBefore);
    // With classes chosen and the box still empty, the check for content is now the one that stops
    // the sending.
    tapBarButton(stack.nav, kPublish);
    EXPECT_TRUE(toasts(composer->view()).contains(LQSendNoticeViewController::kNoContent));
    EXPECT_EQ(answer.calls, 0);

    // Spaces are something to say.
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), QStringLiteral("   ")));
    // isHidden() reads the label's own state, so a hidden parent would not make this pass.
    EXPECT_TRUE(composer->noteLabel()->isHidden());
    tapBarButton(stack.nav, kPublish);
    ASSERT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.text, QStringLiteral("   "));
    EXPECT_TRUE(answer.images.isEmpty());
    ASSERT_EQ(answer.classes.size(), 2);
    // Ten removals at index 0 took ids 10 to 19. Classes 20 and 21 remain in order, so the second
    // is 21.
    EXPECT_EQ(answer.classes.at(1).classId, QStringLiteral("21"));
    // Sending leaves the screen; the transition has to end before the stack is counted. One
    // controller left means only the root remains.
    stack.nav->finishTransition();
    EXPECT_EQ(stack.nav->viewControllers().size(), 1);
}

// What the teacher types starts where the placeholder's words did, not
// further left as the placeholder goes.
TEST(LQSendNoticeViewControllerTest, TypedTextStartsWhereThePlaceholderDid)
{
    QFile::remove(ClassModel::archivePath());
    auto *composer = new LQSendNoticeViewController;
    Stack stack(composer);
    auto *area = composer->textView();
    // Measured before any text goes in, while the placeholder still shows. The second measurement
    // uses the same arguments, so the two columns can be compared.
    const int placeholder = firstInkColumn(area, 3, 24);
    ASSERT_GT(placeholder, 6);
    area->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("写"));
    QApplication::sendEvent(area, &typed);
    area->clearFocus(); // no caret in the picture
    ASSERT_FALSE(composer->noteLabel()->isVisible());
    // The two texts begin with different characters, whose ink need not start at the same column,
    // hence the small tolerance.
    EXPECT_NEAR(firstInkColumn(area, 3, 24), placeholder, 2);
}

TEST(LQSendNoticeViewControllerTest, PreselectsTheGivenClassAndLosesItWithItsTag)
{
    NoticeAnswer answer;
    auto *composer = new LQSendNoticeViewController;
    composer->setDelegate(&answer);
    // Given before the Stack shows the composer, so the class must already be there, tag included,
    // when the screen first appears.
    composer->setSelectedClass(classOf("7", "小一班"));
    Stack stack(composer);
    ASSERT_EQ(composer->selectedClassArray().size(), 1);
    EXPECT_EQ(composer->tagView()->tagArray().first().classId, QStringLiteral("7"));
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), QStringLiteral("明天带水杯")));
    EXPECT_EQ(composer->textView()->toPlainText(), QStringLiteral("明天带水杯"));
    // The text stays in the box, so the refusal that follows can only come from the missing class.
    ASSERT_NO_FATAL_FAILURE(removeTag(composer->tagView(), 0));
    EXPECT_TRUE(composer->tagView()->tagArray().isEmpty());
    EXPECT_TRUE(composer->selectedClassArray().isEmpty());
    tapBarButton(stack.nav, kPublish);
    EXPECT_TRUE(toasts(composer->view()).contains(LQSendNoticeViewController::kNoClass));
    EXPECT_EQ(answer.calls, 0);
}

TEST(LQSendSchoolOrderViewControllerTest, ThreePhotosAtMostAndTheStripOnANarrowScreen)
{
    OrderAnswer answer;
    auto *composer = new LQSendSchoolOrderViewController;
    composer->setDelegate(&answer);
    Stack stack(composer, QSize(320, 568));
    // One colour per shot makes the photos distinguishable afterwards. There is one more than the
    // limit, and the black one is the one refused.
    const Qt::GlobalColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::black};
    for (const auto color : colors) {
        SCOPED_TRACE(int(color));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_NO_FATAL_FAILURE(takePhoto(stack, composer, picture));
    }
    ASSERT_EQ(composer->imageViewArray().size(), 3);
    // Each photo is 75 wide and starts 79 after the previous one, leaving a gap of 4: 83 + 79 =
    // 162, 162 + 79 = 241. The last ends at 316, inside the 320 wide window.
    const int xs[] = {83, 162, 241};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(composer->imageViewArray().at(k)->x(), xs[k]);
        EXPECT_EQ(composer->imageViewArray().at(k)->width(), 75);
    }
    // The fourth was refused.
    EXPECT_EQ(composer->photoSelection().confirmed().size(), 3);
    EXPECT_TRUE(toasts(composer->view()).contains(LQSendSchoolOrderViewController::kTooMany));

    // Closing the second leaves the other two in the first two places.
    const auto third = composer->photoSelection().confirmed().at(2);
    ASSERT_NO_FATAL_FAILURE(tap(composer->imageViewArray().at(1)->findChild<QPushButton *>()));
    ASSERT_EQ(composer->imageViewArray().size(), 2);
    EXPECT_EQ(composer->photoSelection().confirmed().at(1), third);
    EXPECT_EQ(composer->imageViewArray().at(1)->x(), 162);

    ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
    ASSERT_EQ(answer.calls, 1);
    // Photos without any text are enough to send.
    EXPECT_TRUE(answer.text.isEmpty());
    ASSERT_EQ(answer.images.size(), 2);
    // Red is at 0, green was closed, so blue, the third shot, has moved to 1.
    EXPECT_EQ(answer.images.at(1).value<QImage>().pixelColor(0, 0), QColor(Qt::blue));
    // A disabled button ignores clicks, so a second tap cannot hand the same order over again.
    EXPECT_FALSE(composer->doneButton()->isEnabled());
}

TEST(LQSendSchoolOrderViewControllerTest, NothingToSendStaysOpen)
{
    OrderAnswer answer;
    auto *composer = new LQSendSchoolOrderViewController;
    composer->setDelegate(&answer);
    Stack stack(composer);
    ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
    EXPECT_TRUE(toasts(composer->view()).contains(LQSendSchoolOrderViewController::kNoContent));
    EXPECT_EQ(answer.calls, 0);
    // A refused attempt must leave the button usable, since the same button sends once there is
    // text.
    EXPECT_TRUE(composer->doneButton()->isEnabled());
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), QStringLiteral("周五开会")));
    EXPECT_TRUE(composer->noteLabel()->isHidden());
    ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
    ASSERT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.text, QStringLiteral("周五开会"));
    EXPECT_TRUE(answer.images.isEmpty());
}

TEST(LQSchoolAffairKnownCellTest, CallsOnlyTeachersWhoHaveNotAcknowledgedAndHaveANumber)
{
    platform::PhoneWindow window;
    window.makeKeyAndVisible();
    // The first and last cases share one number and differ only in the flag, so an acknowledgement
    // alone must suppress the call. The third starts with digits but has other characters after
    // them; it counts as no number and is not cut down to its digits.
    const struct
    {
        const char *name;
        bool flag;
        const char *telephone;
        QString alertTitle; // empty: no alert
    } cases[] = {
        {"acknowledged", true, "13800000001", {}},
        {"no number", false, "", LQSchoolAffairKnownCell::kNoPhone},
        {"not a number", false, "138;rm -rf", LQSchoolAffairKnownCell::kNoPhone},
        {"number", false, "13800000001", LQSchoolAffairKnownCell::kAskCall},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LQSchoolAffairKnownCell cell;
        LQSchoolAffairKnownModel model;
        model.userName = QStringLiteral("陈晓燕");
        model.flag = c.flag;
        model.telephone = QString::fromLatin1(c.telephone);
        cell.setModel(model);
        // The action is called directly, without a tap, so the cell need not be laid out in the
        // window.
        cell.callButtonAction();
        auto *alert = platform::AlertView::visibleAlert();
        if (c.alertTitle.isEmpty()) {
            EXPECT_EQ(alert, nullptr);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), c.alertTitle);
        if (c.alertTitle == LQSchoolAffairKnownCell::kAskCall) {
            // The question names the teacher and puts the number in full-width brackets.
            EXPECT_EQ(alert->message(), QStringLiteral("陈晓燕（13800000001）"));
        }
        // Closed at once, so that visibleAlert() in the next round cannot return this one.
        alert->dismissWithClickedButtonIndex(0, false);
    }
}
