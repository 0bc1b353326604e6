/*
 * Clicks and types into alerts and action sheets as a user would, and checks which button index
 * reaches the delegate or block, in what order and how often. AnsweringScreen turns each callback
 * into a line of text, so comparing one list covers index, tag, typed text and order together.
 * Callbacks are expected to have run by the time a click returns, so the checks follow directly;
 * only an alert's deletion is waited for.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ViewController.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include "support/Wait.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A screen that answers alerts as a delegate, noting tag, index and the
// text of the input field when there is one.
class AnsweringScreen final : public ViewController, public AlertViewDelegate, public ActionSheetDelegate
{
public:
    QStringList answers;

    // Without an input field nothing follows the tag, as in "clicked 1 tag 42"; with one, a space
    // and its text are added. The text is substituted last, so a typed "%1" stays as it is.
    void alertViewClickedButtonAtIndex(AlertView *alert, int index) override
    {
        QString text;
        if (auto *field = alert->textFieldAtIndex(0))
            text = QLatin1Char(' ') + field->text();
        answers.append(QStringLiteral("clicked %1 tag %2%3").arg(index).arg(alert->tag()).arg(text));
    }
    void alertViewDidDismissWithButtonIndex(AlertView *, int index) override
    {
        answers.append(QStringLiteral("dismissed %1").arg(index));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int index) override
    {
        answers.append(QStringLiteral("sheet %1 tag %2").arg(index).arg(sheet->tag()));
    }
};

// A window with an AnsweringScreen as its root, built anew wherever it is declared, so answers
// starts empty.
struct Window
{
    PhoneWindow window;
    // QPointer turns null if the screen is deleted and does not own it.
    QPointer<AnsweringScreen> screen = new AnsweringScreen;
    Window()
    {
        window.setRootViewController(screen);
        // show() is given no window, so this one is made key and visible before any alert appears.
        window.makeKeyAndVisible();
    }
};

} // namespace

TEST(AlertViewTest, ButtonByIndexReachesTheDelegateWithTag)
{
    // The cancel button, if there is one, takes index 0 and the others follow. With an empty
    // cancel title the others start at 0, so in the third case index 1 is the second of them,
    // whatever its title says.
    const struct
    {
        const char *name;
        QString cancel;
        QStringList others;
        int press;
        QString pressedTitle;
    } cases[] = {
        {"cancel is index 0", QStringLiteral("取消删除"), {QStringLiteral("确定删除")}, 0, QStringLiteral("取消删除")},
        {"first other is index 1", QStringLiteral("取消删除"), {QStringLiteral("确定删除")}, 1, QStringLiteral("确定删除")},
        {"without cancel the others start at 0", QString(), {QStringLiteral("呼叫"), QStringLiteral("取消")}, 1, QStringLiteral("取消")},
        {"three buttons stack", QStringLiteral("下次再说"), {QStringLiteral("A"), QStringLiteral("B")}, 2, QStringLiteral("B")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // Watched through a QPointer because the alert deletes itself after it is dismissed.
        QPointer<AlertView> alert = new AlertView(QStringLiteral("提 示"), QStringLiteral("删除后不可恢复"), w.screen, c.cancel, c.others);
        alert->setTag(42);
        alert->show();
        ASSERT_EQ(AlertView::visibleAlert(), alert.data());
        // Asserted first, since the lines below use the button without checking it.
        ASSERT_NE(alert->buttonAtIndex(c.press), nullptr);
        EXPECT_EQ(alert->buttonAtIndex(c.press)->text(), c.pressedTitle);
        QTest::mouseClick(alert->buttonAtIndex(c.press), Qt::LeftButton);
        // The order counts: the click is reported before the dismissal, both with the same index.
        EXPECT_EQ(w.screen->answers, (QStringList{QStringLiteral("clicked %1 tag 42").arg(c.press),
                                                  QStringLiteral("dismissed %1").arg(c.press)}));
        // The alert stops being the visible one at once, while the object itself goes a little
        // later, hence the wait that follows.
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
        ASSERT_SOON(alert.isNull(), 5000);
    }
}

TEST(AlertViewTest, BlockFormTextInputAndSecondTapIgnored)
{
    Window w;
    QStringList seen;
    auto *alert = new AlertView(QStringLiteral("输入"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")},
                                [&](AlertView *a, int index) { seen.append(QString::number(index) + a->textFieldAtIndex(0)->text()); });
    // The style creates the input field, so it must be set before keys are sent to field 0.
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->show();
    QTest::keyClicks(alert->textFieldAtIndex(0), QStringLiteral("abc"));
    // Fetched once and clicked twice with no wait between, so the second click lands before the
    // dismissed alert is deleted.
    auto *ok = alert->buttonAtIndex(1);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton); // the alert is already going
    // One entry, index 1 joined to the typed "abc", shows that the block ran once and could still
    // read the field.
    EXPECT_EQ(seen, QStringList{QStringLiteral("1abc")});
}

TEST(AlertViewTest, SecureInputIsMaskedAndLoginStyleHasTwoFields)
{
    // Lives on the stack and is never shown, so nothing but the end of the test deletes it.
    AlertView secure(QStringLiteral("密码"), QString(), nullptr, QStringLiteral("取消"));
    secure.setAlertViewStyle(AlertView::Style::SecureTextInput);
    ASSERT_NE(secure.textFieldAtIndex(0), nullptr);
    EXPECT_EQ(secure.textFieldAtIndex(0)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secure.textFieldAtIndex(1), nullptr);
    secure.setAlertViewStyle(AlertView::Style::LoginAndPasswordInput);
    // Changing the style also changes field 0 from masked to plain. The fields are asked for again
    // after the change instead of keeping earlier pointers.
    EXPECT_EQ(secure.textFieldAtIndex(0)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secure.textFieldAtIndex(1)->echoMode(), QLineEdit::Password);
}

TEST(AlertViewTest, DismissByCodeTellsOnlyTheDismissal)
{
    Window w;
    auto *alert = new AlertView(QStringLiteral("下线通知"), QStringLiteral("x"), w.screen, QStringLiteral("确定"));
    alert->show();
    // No button was pressed, so the delegate must not hear of a click, which it could take for the
    // user's choice.
    alert->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(w.screen->answers, QStringList{QStringLiteral("dismissed 0")});
}

TEST(AlertViewTest, DelegateGoneBeforeTheTapIsNotCalled)
{
    Window w;
    // A separate object from the window's root screen, so deleting it leaves the window intact.
    auto *delegate = new AnsweringScreen;
    auto *alert = new AlertView(QStringLiteral("t"), QStringLiteral("m"), delegate, QStringLiteral("OK"));
    alert->show();
    delete delegate;
    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton); // must not touch the deleted screen
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST(AlertViewTest, NewestAlertIsInFrontAndAboveAPresentedScreen)
{
    Window w;
    auto *first = AlertView::showMessage(QStringLiteral("一"), QString());
    auto *second = AlertView::showMessage(QStringLiteral("二"), QString());
    EXPECT_EQ(AlertView::visibleAlerts(), (QList<AlertView *>{first, second}));
    // Presented after both alerts are up, since a screen added later could otherwise cover them.
    w.screen->presentViewController(new ViewController, false);
    // Qt lists sibling widgets in stacking order, so the last child is the one in front.
    const auto children = w.window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(children.last(), second) << "alerts stay above presented screens";
    second->clickButtonAtIndex(0);
    EXPECT_EQ(AlertView::visibleAlert(), first);
    // The list of visible alerts is shared by the whole process, so the last one is closed before
    // the next test.
    first->clickButtonAtIndex(0);
}

TEST(ActionSheetTest, IndicesRunDestructiveOthersCancel)
{
    Window w;
    auto *sheet = new ActionSheet(QStringLiteral("更换头像"), w.screen, QStringLiteral("取消"), QStringLiteral("删除"),
                                  {QStringLiteral("拍照"), QStringLiteral("从相册中选择")});
    sheet->setTag(1003);
    sheet->show();
    // The indices follow the order on the sheet, not that of the constructor, which takes cancel
    // first: destructive 0, the two others 1 and 2, cancel 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(ActionSheet::visibleSheet(), sheet);
    QTest::mouseClick(sheet->buttonAtIndex(2), Qt::LeftButton);
    EXPECT_EQ(w.screen->answers, QStringList{QStringLiteral("sheet 2 tag 1003")});
    EXPECT_EQ(ActionSheet::visibleSheet(), nullptr);
}

TEST(ActionSheetTest, TapOnTheDimmedAreaCountsAsCancel)
{
    Window w;
    QList<int> seen;
    // With no destructive title the others take 0 and 1, which puts cancel at 2.
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("编辑"), QStringLiteral("删除")},
                                  [&](ActionSheet *, int index) { seen.append(index); });
    sheet->show();
    // Sent to the sheet itself, 40 pixels below its top edge, away from the buttons. The second
    // tap meets a sheet that is already going and must add nothing.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 40));
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 40));
    EXPECT_EQ(seen, QList<int>{2}) << "cancel index, once";
}
