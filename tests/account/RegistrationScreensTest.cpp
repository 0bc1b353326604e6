/*
 * Walks the sign-up screens widget by widget against the fixture's emulator, from the login screen
 * through role, phone and SMS code to the personal details and, for a director, a back-office
 * account. registerUpToStepThree carries the shared first half and hands back step 3, from which
 * the longer tests go on. Results are read from the screens themselves: the toast, the screen in
 * front and the contents of the fields. Server answers are awaited with a time limit, while checks
 * made on the device are read straight after the tap. The successful runs end by signing in with
 * the account just made.
 */
#include "AccountFixture.h"

#include "account/LQNewLoginViewController.h"
#include "account/LQNewRegisterFourViewController.h"
#include "account/LQNewRegisterThreeViewController.h"
#include "account/LQNewRegisterViewController.h"
#include "account/LQNewRegistertwoViewController.h"
#include "account/SendButton.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "service/ServiceConfig.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

const QString kNewTeacher = QStringLiteral("13912340001");
const QString kNewDirector = QStringLiteral("13912340002");
constexpr int kWait = 20000; // an answer or a step; generous for a loaded machine

class RegistrationScreensTest : public AccountFixture
{
protected:
    // Steps 1 and 2 for `role`, up to step 3.
    LQNewRegisterThreeViewController *registerUpToStepThree(bool director, const QString &phone)
    {
        // Starts from the login screen, which must be in front. A step that does not come up is
        // reported as nullptr, since the fatal assertions of GoogleTest need a function returning
        // void; callers assert the result.
        click(frontAs<LQNewLoginViewController>()->registerBtn());
        auto *step1 = frontAs<LQNewRegisterViewController>();
        if (!step1)
            return nullptr;
        click(director ? step1->laderImgView() : step1->teacherImgView());
        click(step1->nextBtn());
        // The next screen is looked up only after the event loop has had a round to finish the
        // push.
        QApplication::processEvents();
        auto *step2 = frontAs<LQNewRegistertwoViewController>();
        if (!step2)
            return nullptr;
        type(step2->phoneTextField(), phone);
        click(step2->sendBtn());
        // The code can be read back only after the server has accepted the send request, so this
        // toast is awaited before smsCode is called.
        if (!QTest::qWaitFor([this] { return toastWasShown(QStringLiteral("已发送成功")); }, kWait))
            return nullptr;
        type(step2->codeTextField(), smsCode(phone));
        // The two roles confirm in different places: a director has a bar item and no visible
        // button, a teacher has the button and no bar item.
        if (director)
            step2->navigationItem()->rightBarButtonItem()->trigger();
        else
            click(step2->sureBtn());
        if (!QTest::qWaitFor([this] { return frontAs<LQNewRegisterThreeViewController>() != nullptr; }, kWait))
            return nullptr;
        return frontAs<LQNewRegisterThreeViewController>();
    }

    // As a teacher does it: tap the area field, then a row on each wheel in
    // turn; the picker stays up while the wheels are tapped.
    static void chooseArea(LQNewRegisterThreeViewController *step3, int province, int city, int district)
    {
        // A tap gives the field the keyboard focus only in an active window, so the activation is
        // awaited first.
        step3->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(step3->window()));
        QTest::mouseClick(step3->addressTextField(), Qt::LeftButton);
        // Row numbers count from 0, and the index in this array is the number in the wheel's
        // object name: wheel0 is the province, wheel1 the city, wheel2 the district.
        const int rows[] = {province, city, district};
        for (int component = 0; component < 3; ++component) {
            SCOPED_TRACE(component);
            ASSERT_TRUE(step3->pickerView()->isVisible());
            auto *wheel = step3->pickerView()->findChild<QListWidget *>(QStringLiteral("wheel%1").arg(component));
            ASSERT_NE(wheel, nullptr);
            // The bound is checked inside the loop, after the earlier wheels were tapped, so it is
            // measured against the rows this wheel holds at that moment. A failure leaves only
            // this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
            ASSERT_LT(rows[component], wheel->count());
            auto *item = wheel->item(rows[component]);
            // A row scrolled out of sight has a rectangle outside the viewport and the click would
            // miss it. The rectangle is in viewport coordinates, hence the click on the viewport
            // and not on the list.
            wheel->scrollToItem(item);
            QTest::mouseClick(wheel->viewport(), Qt::LeftButton, {}, wheel->visualItemRect(item).center());
            EXPECT_EQ(wheel->currentRow(), rows[component]);
        }
        EXPECT_TRUE(step3->pickerView()->isVisible());
    }
};

} // namespace

TEST_F(RegistrationScreensTest, RoleMustBeChosenAndTheLastTapWins)
{
    click(frontAs<LQNewLoginViewController>()->registerBtn());
    auto *step1 = frontAs<LQNewRegisterViewController>();
    ASSERT_NE(step1, nullptr);
    // Without a role the tap gives only a toast, and step 1 stays in front.
    click(step1->nextBtn());
    EXPECT_EQ(toastText(), LQNewRegisterViewController::kChooseRole);
    EXPECT_EQ(front(), step1);
    click(step1->laderImgView());
    click(step1->teacherImgView());
    EXPECT_EQ(step1->roleType(), LQNewRegisterViewController::kTeacherRole);
    click(step1->nextBtn());
    QApplication::processEvents();
    auto *step2 = frontAs<LQNewRegistertwoViewController>();
    ASSERT_NE(step2, nullptr);
    // The role travels to step 2 as a string: "4" for a teacher here, "3" for a director in the
    // back-office form further down.
    EXPECT_EQ(step2->roleType(), QStringLiteral("4"));
    EXPECT_TRUE(step2->sureBtn()->isVisibleTo(step2));
    EXPECT_EQ(step2->navigationItem()->rightBarButtonItem(), nullptr);
}

TEST_F(RegistrationScreensTest, SendCodeRepliesOfTheRegistrationScreen)
{
    click(frontAs<LQNewLoginViewController>()->registerBtn());
    auto *step1 = frontAs<LQNewRegisterViewController>();
    click(step1->laderImgView());
    click(step1->nextBtn());
    QApplication::processEvents();
    auto *step2 = frontAs<LQNewRegistertwoViewController>();
    ASSERT_NE(step2, nullptr);
    EXPECT_FALSE(step2->sureBtn()->isVisibleTo(step2)) << "a director confirms with the bar item";
    ASSERT_NE(step2->navigationItem()->rightBarButtonItem(), nullptr);
    EXPECT_FALSE(step2->sendBtn()->isEnabled());

    // A known number: "用户已存在" and the send button comes back at once.
    type(step2->phoneTextField(), kTeacher);
    click(step2->sendBtn());
    // The button is disabled by the tap itself, before any answer, so a second tap cannot send
    // twice.
    EXPECT_FALSE(step2->sendBtn()->isEnabled());
    ASSERT_SOON(toastWasShown(QStringLiteral("用户已存在")), kWait);
    EXPECT_TRUE(step2->sendBtn()->isEnabled());
    EXPECT_EQ(step2->sendBtn()->text(), LQNewRegistertwoViewController::kSendTitle);

    // Not a phone number.
    step2->phoneTextField()->setText(QStringLiteral("12345"));
    click(step2->sendBtn());
    ASSERT_SOON(toastWasShown(QStringLiteral("请输入正确的手机号码!")), kWait);

    // A failed request keeps the countdown running.
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:1/OrbitCampus"));
    step2->phoneTextField()->setText(kNewDirector);
    // The wording of a connection error is not fixed, so the wait is for one more toast than
    // before, whatever it says.
    const auto toastsBefore = shownToasts().size();
    click(step2->sendBtn());
    ASSERT_SOON(shownToasts().size() > toastsBefore, kWait);
    EXPECT_NE(shownToasts().last(), QStringLiteral("已发送成功"));
    EXPECT_TRUE(step2->sendBtn()->isCounting());
    // The emulator has to be reachable again, because the wrong code at the end is refused by the
    // server and not by the screen.
    ServiceConfig::setMainBase(m_emulator.mainBase());

    // Confirm checks, then a wrong code.
    step2->phoneTextField()->clear();
    step2->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_EQ(toastText(), LQNewRegistertwoViewController::kNoPhone);
    step2->phoneTextField()->setText(kNewDirector);
    // The phone is checked before the code: with both empty the phone is asked for, and once it is
    // filled in the code is. Neither needs a request, so the toast is read at once.
    step2->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_EQ(toastText(), LQNewRegistertwoViewController::kNoCode);
    step2->codeTextField()->setText(QStringLiteral("000000"));
    step2->navigationItem()->rightBarButtonItem()->trigger();
    EXPECT_SOON(toastWasShown(QStringLiteral("验证码错误")), kWait);
}

TEST_F(RegistrationScreensTest, TeacherRegistersEndToEndAndSignsIn)
{
    auto *step3 = registerUpToStepThree(false, kNewTeacher);
    ASSERT_NE(step3, nullptr);
    EXPECT_EQ(step3->phone(), kNewTeacher);
    EXPECT_EQ(step3->psdTextField()->echoMode(), QLineEdit::Password);
    auto *done = step3->navigationItem()->rightBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->title(), QStringLiteral("完成"));

    // No area is chosen in any row, so the first five messages also show that the area is checked
    // last. Lengths 5 and 19 lie just outside the permitted 6 to 18, while "abc def1" has 8
    // characters and fails only for its space.
    const struct
    {
        const char *name;
        QString nick;
        QString password;
        QString school;
        const char *message;
    } cases[] = {
        {"no name", {}, QStringLiteral("abcdef"), QStringLiteral("阳光幼儿园"), "请输入真实姓名"},
        {"password of 5", QStringLiteral("王老师"), QStringLiteral("abcde"), QStringLiteral("阳光幼儿园"), "密码长度为6-18位"},
        {"password of 19", QStringLiteral("王老师"), QString(19, QLatin1Char('a')), QStringLiteral("阳光幼儿园"),
         "密码长度为6-18位"},
        {"special character", QStringLiteral("王老师"), QStringLiteral("abc def1"), QStringLiteral("阳光幼儿园"),
         "请不要输入特殊字符"},
        {"no kindergarten", QStringLiteral("王老师"), QStringLiteral("abcdef"), {}, "请输入幼儿园名称"},
        {"no area chosen", QStringLiteral("王老师"), QStringLiteral("abcdef"), QStringLiteral("阳光幼儿园"),
         "请输入地区信息"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        step3->nameTextField()->setText(c.nick);
        step3->psdTextField()->setText(c.password);
        step3->schoolTextField()->setText(c.school);
        done->trigger();
        EXPECT_EQ(toastText(), QString::fromUtf8(c.message));
        // Two neighbouring rows expect the same message, so a toast left over from the first would
        // let the second pass unnoticed.
        platform::ProgressHUD::hideAllHUDsForView(step3, false);
    }
    EXPECT_TRUE(step3->addressInfo().isNull()) << "opening the picker without moving it chooses nothing";

    ASSERT_NO_FATAL_FAILURE(chooseArea(step3, 2, 1, 2));
    // The field shows the three names with spaces between them, while addressInfo joins them
    // without any.
    EXPECT_EQ(step3->addressTextField()->text(), QStringLiteral("广东省 深圳市 南山区"));
    EXPECT_EQ(step3->addressInfo(), QStringLiteral("广东省深圳市南山区"));
    // The name, password and kindergarten of the last row are still in the fields, so only the
    // chosen area separates this attempt from the refused one. It also makes "abcdef" the password
    // for the sign-in at the end.
    done->trigger();
    ASSERT_SOON(toastWasShown(LQNewRegisterThreeViewController::kRegistered), kWait);
    ASSERT_SOON(frontAs<LQNewLoginViewController>() != nullptr, kWait);

    // The code went through the emulator's outbox, typed "1" for registration.
    const auto outbox = smsOutbox(kNewTeacher);
    // Exactly one message is expected for the single tap on send, and the assertion keeps the
    // accesses to entry 0 valid.
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_EQ(outbox.at(0).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(outbox.at(0).toObject().value(QStringLiteral("text")).toString().contains(
        outbox.at(0).toObject().value(QStringLiteral("code")).toString()));

    // Registration does not sign in; the new account does.
    signIn(kNewTeacher, QStringLiteral("abcdef"));
}

TEST_F(RegistrationScreensTest, CityWithoutDistrictsSendsProvinceAndCity)
{
    auto *step3 = registerUpToStepThree(false, kNewTeacher);
    ASSERT_NE(step3, nullptr);
    // One province with one city and an empty district list, in the key layout the picker reads:
    // state, cities, city, areas.
    QJsonArray areas{QJsonObject{{QStringLiteral("state"), QStringLiteral("P")},
                                 {QStringLiteral("cities"),
                                  QJsonArray{QJsonObject{{QStringLiteral("city"), QStringLiteral("C")},
                                                         {QStringLiteral("areas"), QJsonArray{}}}}}}};
    step3->setProvince(areas);
    step3->pickerViewDidSelectRow(0, 1);
    // The separator after the city stays although no district follows, so the field ends in a
    // space; addressInfo has neither the space nor an empty part.
    EXPECT_EQ(step3->addressTextField()->text(), QStringLiteral("P C "));
    EXPECT_EQ(step3->addressInfo(), QStringLiteral("PC"));
}

TEST_F(RegistrationScreensTest, DirectorRegistersWithABackOfficeAccount)
{
    auto *step3 = registerUpToStepThree(true, kNewDirector);
    ASSERT_NE(step3, nullptr);
    step3->nameTextField()->setText(QStringLiteral("李园长"));
    step3->psdTextField()->setText(QStringLiteral("director1"));
    step3->schoolTextField()->setText(QStringLiteral("星星幼儿园"));
    // Rows 0, 0 and 3 give a province and a city of the same name, and the address expected in
    // step 4 keeps both.
    ASSERT_NO_FATAL_FAILURE(chooseArea(step3, 0, 0, 3));
    auto *next = step3->navigationItem()->rightBarButtonItem();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->title(), QStringLiteral("下一步"));
    next->trigger();
    // One round of the event loop is enough for step 4 to open; no server answer is awaited
    // between the two steps.
    QApplication::processEvents();
    auto *step4 = frontAs<LQNewRegisterFourViewController>();
    ASSERT_NE(step4, nullptr);
    EXPECT_EQ(step4->address(), QStringLiteral("北京市北京市海淀区"));
    EXPECT_EQ(step4->bpsdTextField()->echoMode(), QLineEdit::Password);
    // The explanation's red stretch is one whole phrase of the text shown:
    // from just after a colon to just before the next punctuation.
    {
        // The label's text is markup, so it is parsed into a document whose fragments carry their
        // colours and their positions in the plain text.
        QTextDocument shown;
        shown.setHtml(step4->infoLabel()->text());
        QString red;
        int redStart = -1;
        for (auto block = shown.begin(); block != shown.end(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().foreground().color() == QColor(225, 80, 84)) {
                    // The red stretch may be split over several fragments: the first one fixes the
                    // start and the texts are joined.
                    if (redStart < 0)
                        redStart = it.fragment().position();
                    red += it.fragment().text();
                }
        const QString text = shown.toPlainText();
        ASSERT_EQ(text, LQNewRegisterFourViewController::kInfoText);
        // These asserts keep the index accesses below in range. With start 8 and length 15 the red
        // runs from 8 to 22, so the characters looked at on either side are 7 and 23.
        ASSERT_EQ(redStart, 8);
        ASSERT_EQ(red.size(), 15);
        const auto punctuation = [](QChar c) { return c.isPunct(); };
        EXPECT_TRUE(std::none_of(red.begin(), red.end(), punctuation)) << red.toStdString();
        EXPECT_TRUE(text.at(redStart - 1).isPunct()) << text.toStdString();
        EXPECT_TRUE(text.at(redStart + red.size()).isPunct()) << text.toStdString();
    }
    auto *done = step4->navigationItem()->rightBarButtonItem();
    ASSERT_NE(done, nullptr);

    // Step 4 has its own wording: five characters get a length message, while nineteen get the
    // special-character message even though each one is permitted.
    const struct
    {
        const char *name;
        QString account;
        QString password;
        const char *message;
    } cases[] = {
        {"no account", {}, QStringLiteral("abcdef"), "请输入账号"},
        {"five characters", QStringLiteral("xingxing"), QStringLiteral("abcde"), "请设置密码(至少6位)"},
        {"nineteen permitted characters", QStringLiteral("xingxing"), QString(19, QLatin1Char('a')),
         "请不要输入特殊字符"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        step4->userTextField()->setText(c.account);
        step4->bpsdTextField()->setText(c.password);
        done->trigger();
        EXPECT_EQ(toastText(), QString::fromUtf8(c.message));
        platform::ProgressHUD::hideAllHUDsForView(step4, false);
    }

    step4->userTextField()->setText(QStringLiteral("xingxing"));
    step4->bpsdTextField()->setText(QStringLiteral("backoffice1"));
    // The form can be read before it is sent. The typed password has 11 characters and the value
    // in the form 32, so the form does not carry it as typed.
    const auto form = step4->registerForm();
    EXPECT_EQ(form.value(QStringLiteral("cameraLoginPassword")).toString().size(), 32);
    EXPECT_EQ(form.value(QStringLiteral("roleType")).toString(), QStringLiteral("3"));
    done->trigger();
    // The result panel appears only after the server has accepted the registration; its widgets
    // are then found by object name.
    ASSERT_SOON(step4->coverView() != nullptr, kWait);
    auto *password = step4->noteView()->findChild<QLabel *>(QStringLiteral("registerResultPassword"));
    ASSERT_NE(password, nullptr);
    EXPECT_FALSE(password->text().contains(QStringLiteral("backoffice1"))) << "masked until asked";
    click(step4->noteView()->findChild<QPushButton *>(QStringLiteral("registerResultReveal")));
    EXPECT_EQ(password->text(), QStringLiteral("密码:backoffice1"));
    click(step4->noteView()->findChild<QPushButton *>(QStringLiteral("registerResultOk")));
    ASSERT_SOON(frontAs<LQNewLoginViewController>() != nullptr, kWait);
    // The app is entered with the password from step 3, not with the back-office password typed in
    // step 4.
    signIn(kNewDirector, QStringLiteral("director1"));
}

TEST_F(RegistrationScreensTest, TakenBackOfficeAccountIsRefused)
{
    // Step 3 is needed only for its navigation controller. Step 4 is built by hand and given its
    // values through the setters, with the address left out on purpose.
    auto *step3 = registerUpToStepThree(true, kNewDirector);
    ASSERT_NE(step3, nullptr);
    auto *step4 = new LQNewRegisterFourViewController;
    step4->setPhone(kNewDirector);
    step4->setRoleType(QStringLiteral("3"));
    step4->setPsd(QStringLiteral("e10adc3949ba59abbe56e057f20f883e"));
    step4->setName(QStringLiteral("李园长"));
    step4->setSchool(QStringLiteral("月亮幼儿园"));
    step3->navigationController()->pushViewController(step4, false);
    QApplication::processEvents();
    EXPECT_FALSE(step4->registerForm().contains(QStringLiteral("addressName"))) << "no area, no key";
    // The next registration is made to answer with status -36, which the screen has to turn into
    // its own message for a taken account. The injection must be in place before doneClick sends
    // the form.
    ASSERT_TRUE(admin("/admin/inject?action=user_register.action&status=-36"));
    step4->userTextField()->setText(QStringLiteral("taken"));
    step4->bpsdTextField()->setText(QStringLiteral("abcdef"));
    step4->doneClick();
    EXPECT_SOON(toastWasShown(LQNewRegisterFourViewController::kAccountTaken), kWait);
    // A refusal leaves the form open without the result cover.
    EXPECT_EQ(step4->coverView(), nullptr);
}
