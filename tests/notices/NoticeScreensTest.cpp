// The notice screens against a private emulator: publishing, read states,
// resends, school affairs with acknowledgements, counters and system notices.
#include "ComposerDriving.h"
#include "NoticeEmulatorFixture.h"

#include "notices/ClassNoticePublishing.h"
#include "notices/ClassNoticeViewController.h"
#include "notices/LQGetInformNum.h"
#include "notices/LQGradeNoticeTViewController.h"
#include "notices/LQGradeNoticeViewController.h"
#include "notices/LQInformDetailViewController.h"
#include "notices/LQInformViewController.h"
#include "notices/LQSchoolMasterOrderKnownDetailViewController.h"
#include "notices/LQSchoolMasterOrderViewController.h"
#include "notices/LQSendSchoolOrderViewController.h"
#include "notices/NoticeCell.h"
#include "notices/LQSendNoticeViewController.h"
#include "ui/Outbox.h"
#include "notices/NoticePhotoBrowser.h"
#include "notices/NoticePhotoLibrary.h"
#include "notices/NoticePhotoViewer.h"
#include "platform/photos/DemoPictures.h"
#include "platform/photos/PhotoLibrary.h"
#include "notices/NoticeSupport.h"
#include "ui/StatusBarBanner.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhoneWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "service/ClassModel.h"
#include "service/LQHttpDownload.h"
#include "service/OCServiceStatusCode.h"
#include "service/ServiceConfig.h"
#include "service/UserModel.h"
#include "support/TcpProxy.h"
#include "support/Wait.h"
#include "ui/LQNavigationController.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>

using namespace composer_driving;

namespace {

constexpr int kWait = 8000;

// Gives an empty string while no status HUD is up, so a wait can poll it without a null check.
QString statusHudText()
{
    auto *hud = platform::StatusHUD::current();
    return hud ? hud->labelText() : QString();
}

// Asks the server directly through the app's own download code, as whoever is signed in, and turns
// the callback into a plain return value. Status starts at 0, so a request that times out matches
// none of the codes expected below.
qint64 replyStatus(const QString &action, const QVariantMap &form)
{
    qint64 status = 0;
    bool done = false;
    LQHttpDownload::download(action, form, [&](const QByteArray &, const QJsonDocument &json,
                                               const std::optional<platform::Error> &) {
        status = LQHttpDownload::statusOf(json);
        done = true;
    });
    EXPECT_SOON(done, kWait);
    return status;
}

// Several HUDs can be up at once, so each visible one is compared. This covers ProgressHUD alone;
// statusHudText() reads the separate StatusHUD.
bool toastShows(const QString &text)
{
    for (auto *hud : platform::ProgressHUD::visibleHUDs()) {
        if (hud->labelText() == text)
            return true;
    }
    return false;
}

// Returns null when the row holds an opened read-status entry instead of a notice. The row must
// exist, because QList::at() does not accept an index out of range; the callers first wait until
// the list has notices. The returned pointer shares ownership, so a record stays valid after a
// refresh replaces the list.
std::shared_ptr<NoticeModel> noticeAt(LQGradeNoticeTViewController *list, int row)
{
    const auto *notice = std::get_if<std::shared_ptr<NoticeModel>>(&list->noticeList().at(row));
    return notice ? *notice : nullptr;
}

} // namespace

class ClassNoticeScreensTest : public NoticeEmulatorFixture
{
protected:
    // Opens the composer's class picker, ticks each of its `count` classes
    // and confirms, back on the composer.
    void tickEveryClass(LQSendNoticeViewController *composer, int count)
    {
        // A fatal failure inside a helper returns from that helper alone. The wrapper ends the
        // caller too, so the steps after it do not run on a screen that is not there.
        ASSERT_NO_FATAL_FAILURE(
            tap(composer->tableViewHeaderVeiw()->findChild<QPushButton *>(QStringLiteral("chooseClass"))));
        navigation()->finishTransition();
        auto *picker = qobject_cast<LQSelectClassViewController *>(navigation()->topViewController());
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker->classArray().size(), count);
        for (int row = 0; row < count; ++row) {
            // A tap toggles the row. One that is ticked when the picker opens must be left alone,
            // or the tap would take its class away.
            if (!isTicked(picker, row))
                ASSERT_NO_FATAL_FAILURE(tapPickerRow(picker, row));
            EXPECT_TRUE(isTicked(picker, row)) << row;
        }
        ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), LQSelectClassViewController::kConfirm));
        ASSERT_EQ(navigation()->topViewController(), composer);
    }
};

TEST_F(ClassNoticeScreensTest, PublishWithTwoPhotosToTwoClassesThenParentReadsAndResend)
{
    // The colleague's phone has to be registered before the notice goes out, or the push could be
    // sent while nobody is listening for that alias.
    PushListener colleague(s_emulator->port(QStringLiteral("push")), QStringLiteral("user3"), s_emulator->mainBase(),
                           QStringLiteral("13800000002"));
    ASSERT_SOON(colleague.isRegistered(), kWait);
    signIn(kTeacherZhang);
    // Raised by hand, so that the list has something to clear. A counter that was zero from the
    // start would pass the check without proving anything.
    LQGetInformNum::setInformNumWith(QStringLiteral("7"));
    ASSERT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("7")), 1);

    auto *list = new LQGradeNoticeTViewController;
    show(list);
    // Opening the class notices clears their unread counter.
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("7")), 0);
    ASSERT_SOON(list->noticeCount() > 0, kWait);
    EXPECT_EQ(list->titleViewLabel()->text(), LQGradeNoticeTViewController::kAllClasses);
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    ASSERT_EQ(classes.size(), 2);

    // The teacher writes the notice in the composer: two photos of the
    // library, both classes ticked in the picker, then "发布".
    const auto photos = platform::DemoPictures::seed(platform::PhotoLibrary::shared().savedPhotosFolder(), 2);
    ASSERT_EQ(photos.size(), 2);
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), QStringLiteral("发布")));
    auto *composer = qobject_cast<LQSendNoticeViewController *>(navigation()->topViewController());
    ASSERT_NE(composer, nullptr);
    const QString text = QStringLiteral("春游通知：周三上午去植物园，请穿运动鞋");
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
    ASSERT_NO_FATAL_FAILURE(tickEveryClass(composer, 2));
    ASSERT_EQ(composer->tagView()->tagArray().size(), 2);
    ASSERT_SOON(composer->library()->assets().size() == 2, kWait);
    ASSERT_NO_FATAL_FAILURE(tap(composer->addButton()));
    navigation()->finishTransition();
    auto *browser = qobject_cast<NoticePhotoBrowser *>(navigation()->topViewController());
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->photoButtons().size(), 2);
    // This loop is in the browser, where a tap only ticks a photo; "完成" hands the ticked ones to
    // the composer, whose thumbnails are counted next.
    for (auto *photo : browser->photoButtons())
        ASSERT_NO_FATAL_FAILURE(tap(photo));
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), QStringLiteral("完成")));
    ASSERT_EQ(navigation()->topViewController(), composer);
    EXPECT_EQ(composer->photoThumbnails().size(), 2);
    // The same label as the button that opened the composer, but now it is the composer's own. The
    // screen closes at once while the sending goes on, so the success is read from the banner and
    // not from the screen.
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), QStringLiteral("发布")));
    EXPECT_EQ(navigation()->topViewController(), list);
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("发表成功"), kWait);
    // The other teacher of one of the classes hears of it.
    EXPECT_SOON(colleague.received(QStringLiteral("content"), QStringLiteral("7")), kWait);
    // The test plays the colleague's phone here and counts the pushed type in this process.
    // value(0) gives an empty object if nothing came, which counts nothing and fails the next
    // check.
    LQGetInformNum::setInformNumWith(colleague.payloads().value(0).value(QStringLiteral("content")).toString());
    EXPECT_EQ(LQGetInformNum::getInformNumWith(QStringLiteral("7")), 1);

    // The reload is asked for here. The test with one class relies on the list doing this by
    // itself after publishing.
    list->refresh();
    ASSERT_SOON(noticeAt(list, 0) && noticeAt(list, 0)->contentString == text, kWait);
    const auto published = noticeAt(list, 0);
    EXPECT_EQ(published->contentImageArray.size(), 2);
    // With two classes the remark is this fixed text. The one-class test below expects the first
    // twenty units of the notice instead.
    EXPECT_EQ(published->remark, QStringLiteral("班级通知"));
    EXPECT_GT(published->studentCount, 8);
    EXPECT_EQ(published->knowCount, 0);

    // A parent reads it in the parents' app.
    const auto reader = published->students.first();
    EXPECT_EQ(parentReads(reader.userName, published->noticeId).value("status").toInt(), 1);
    list->refresh();
    ASSERT_SOON(noticeAt(list, 0) && noticeAt(list, 0)->knowCount == 1, kWait);
    EXPECT_TRUE(noticeAt(list, 0)->students.first().flag);

    // Open the read status and send again to the pupils who have not read it.
    NoticeFirstCell *row = nullptr;
    // The table gives no cell until the row has been laid out. The pointer is therefore assigned
    // inside the condition and can be used once the wait has succeeded.
    ASSERT_SOON((row = dynamic_cast<NoticeFirstCell *>(list->tableView()->cellForRowAtIndexPath({0, 0}))) != nullptr,
                kWait);
    // Opening the read status puts a second entry under the notice: noticeList() grows by one
    // while noticeCount() stays, and entry 1 holds the other type of the variant.
    row->lookBtn()->click();
    ASSERT_EQ(list->noticeList().size(), list->noticeCount() + 1);
    ASSERT_TRUE(std::holds_alternative<NoticeSendStatuModel>(list->noticeList().at(1)));
    NoticeCell *status = nullptr;
    ASSERT_SOON((status = dynamic_cast<NoticeCell *>(list->tableView()->cellForRowAtIndexPath({0, 1}))) != nullptr,
                kWait);
    EXPECT_EQ(status->studentButtons().size(), noticeAt(list, 0)->students.size());
    // The first pupil is the one whose parent has just read the notice, so the button shows blanks
    // where an unread pupil's has the phone sign.
    EXPECT_TRUE(status->studentButtons().first()->text().startsWith(QStringLiteral("    ")));
    EXPECT_TRUE(status->studentButtons().at(1)->text().startsWith(QStringLiteral("📞")));
    status->repeatBtn()->click();
    EXPECT_SOON(statusHudText() == LQGradeNoticeTViewController::kResent, kWait);
    // Paging counts notices only, not the open read-status row.
    EXPECT_EQ(list->noticeCount(), int(list->noticeList().size()) - 1);

    // A tapped picture opens the viewer at it, addresses completed to the server.
    list->noticeFirstCellImageViewTapedWithIndex(row, 1, row->imgViewArray());
    EXPECT_EQ(NoticePhotoViewer::lastIndex(), 1);
    ASSERT_EQ(NoticePhotoViewer::lastPhotos().size(), 2);
    EXPECT_TRUE(NoticePhotoViewer::lastPhotos().at(1).originalUrl.startsWith(s_emulator->mainBase() + QLatin1Char('/')));
    EXPECT_EQ(NoticePhotoViewer::lastPhotos().at(1).sourceView, row->imgViewArray().at(1));
}

TEST_F(ClassNoticeScreensTest, OneClassSendsTheFirstTwentyUnitsAsRemarkAndDeleteGoesByRecord)
{
    signIn(kTeacherZhang);
    auto *list = new LQGradeNoticeTViewController;
    show(list);
    ASSERT_SOON(list->noticeCount() > 0, kWait);
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    ASSERT_FALSE(classes.isEmpty());
    const QString text = QStringLiteral("下周一大一班体检，请早上不要给孩子吃早餐哦谢谢配合");
    // The text has to be longer than twenty units, or the remark would equal the whole notice and
    // the cut would go unseen.
    ASSERT_GT(text.size(), 20);
    list->SendNotice(text, {}, {classes.last()});
    // One class: the list reloads by itself.
    ASSERT_SOON(noticeAt(list, 0) && noticeAt(list, 0)->contentString == text, kWait);
    EXPECT_EQ(noticeAt(list, 0)->remark, text.left(20));

    // The id and the count are taken before deleting, because the list's records change once the
    // deletion has gone through.
    const auto id = noticeAt(list, 0)->noticeId;
    const int before = list->noticeCount();
    list->confirmDelete(quint64(id));
    auto *alert = platform::AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), QStringLiteral("删除后不可恢复"));
    // Button 0 is the one that confirms. confirmDelete() by itself just asks; the notice goes
    // after this click.
    alert->clickButtonAtIndex(0);
    ASSERT_SOON(noticeAt(list, 0) && noticeAt(list, 0)->noticeId != id, kWait);
    // Two counts are right: one less than before, or 6, a full first page, when the list loads
    // again and an older notice moves up into the gap.
    EXPECT_SOON(list->noticeCount() == before - 1 || list->noticeCount() == 6, kWait);

    // Another teacher may not delete a colleague's notice.
    signIn(kTeacherChen);
    // The request goes straight to the server, because the point is that the server itself
    // refuses, with -501, whatever a screen would offer.
    EXPECT_EQ(replyStatus(QStringLiteral("notice_deleteByNoticeId.action"),
                          {{QStringLiteral("noticeIds"), QString::number(noticeAt(list, 0)->noticeId)}}),
              -501);
}

// A notice published from further down the list is at the top on return,
// shown, not above the list's top edge.
TEST_F(ClassNoticeScreensTest, ANoticePublishedFromDownTheListIsShownOnReturn)
{
    signIn(kTeacherChen);
    auto *list = new LQGradeNoticeTViewController;
    show(list);
    ASSERT_SOON(list->noticeCount() > 0, kWait);
    auto *table = list->tableView();
    // The list must have more than 100 of scrolling room, since the drag below has to end further
    // down than that.
    ASSERT_GT(table->maximumContentOffset().y(), table->minimumContentOffset().y() + 100) << "too short to scroll";
    // The teacher reads further down, then publishes.
    const QPoint from(table->width() / 2, table->height() - 40);
    // A finger drag: it starts 40 above the table's bottom edge and moves up in eight steps of 40,
    // 320 in all. The steps are spaced in time, and a pause before the release keeps the list from
    // being flung.
    QTest::mousePress(table, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(table, from - QPoint(0, 40 * i), 20);
    QTest::mouseRelease(table, Qt::LeftButton, {}, from - QPoint(0, 320), 200);
    // Publishing starts when the list has come to rest well below its top. If it were still moving
    // or back at the top, the check at the end would pass without testing anything.
    ASSERT_SOON(!table->isDecelerating() && table->contentOffset().y() > table->minimumContentOffset().y() + 100, kWait);

    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), QStringLiteral("发布")));
    auto *composer = qobject_cast<LQSendNoticeViewController *>(navigation()->topViewController());
    ASSERT_NE(composer, nullptr);
    const QString text = QStringLiteral("明天上午十点开放日，欢迎家长来园");
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
    ASSERT_NO_FATAL_FAILURE(tickEveryClass(composer, 1));
    ASSERT_EQ(composer->tagView()->tagArray().size(), 1);
    ASSERT_NO_FATAL_FAILURE(tapBarButton(navigation(), QStringLiteral("发布")));
    ASSERT_EQ(navigation()->topViewController(), list);
    ASSERT_SOON(noticeAt(list, 0) && noticeAt(list, 0)->contentString == text, kWait);
    ASSERT_SOON(!table->isDecelerating(), kWait);
    // Both values are in the table's content coordinates. A row top smaller than the offset would
    // lie above the visible part, as it would if the old scroll position had been kept.
    EXPECT_GE(table->rectForRowAtIndexPath({0, 0}).top(), table->contentOffset().y())
        << "the new notice is above the list's top edge";
}

// A photo the phone cannot keep (gone from the library) is refused before
// anything is sent, with or without others beside it: the composer stays.
TEST_F(ClassNoticeScreensTest, APhotoThePhoneCannotKeepSendsNothing)
{
    signIn(kTeacherChen);
    auto *list = new LQGradeNoticeTViewController;
    show(list);
    ASSERT_SOON(list->noticeCount() > 0, kWait);
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    ASSERT_EQ(classes.size(), 1);
    const QString missing = QStringLiteral("/nonexistent/photo.jpg");
    // SendNotice() returns its refusal directly, so no wait is needed. The second call adds a good
    // photo to show that it is all or nothing: the notice is not sent with the photos that could
    // be saved.
    EXPECT_EQ(list->SendNotice(QStringLiteral("只有坏照片"), {missing}, classes), Outbox::kSaveFailed);
    EXPECT_EQ(list->SendNotice(QStringLiteral("一张照片没有了"), {writePhoto("ok.jpg", Qt::darkGreen), missing}, classes),
              Outbox::kSaveFailed);
    // The banner alone could be empty with a letter still waiting, so the outbox is checked as
    // well: a refused notice must not be kept for a later try.
    EXPECT_TRUE(Outbox::letters(QStringLiteral("classNotice")).isEmpty());
    EXPECT_EQ(StatusBarBanner::current(), QString()) << "nothing is on its way";
}

TEST_F(ClassNoticeScreensTest, CompactListShowsTheCurrentClass)
{
    signIn(kTeacherChen);
    auto *list = new LQGradeNoticeViewController;
    show(list);
    ASSERT_SOON(!list->noticeList().isEmpty(), kWait);
    // This list holds plain notice records without read-status entries between them, so the pupils
    // can be read straight from each one.
    for (const auto &notice : list->noticeList())
        EXPECT_FALSE(notice->students.isEmpty());
    EXPECT_FALSE(list->isPlaceholderShown());
}

// Adds nothing to the fixture. The separate name makes it a gtest suite of its own, with its own
// emulator, so notices published by the class-notice tests do not show up here. Tests within the
// suite do share what earlier ones left behind.
class SchoolAffairScreensTest : public NoticeEmulatorFixture
{
};

TEST_F(SchoolAffairScreensTest, PublishButtonIsTheBarIconAndOpensTheForm)
{
    // The screens' own pictures, as the app has them: the publish icon, not a
    // fallback drawn differently.
    Q_INIT_RESOURCE(notices);
    ASSERT_FALSE(platform::imageNamed(QStringLiteral("school_notice_publish_icon")).isNull());
    signIn(kDirector);
    auto *container = LQSchoolMasterOrderViewController::makeContainer();
    show(container);
    auto *publish = container->window()->findChild<QAbstractButton *>(QStringLiteral("publishButton"));
    ASSERT_NE(publish, nullptr);
    ASSERT_TRUE(publish->isVisible());
    // Flat on the bar: the button's corner shows the bar's green beside it,
    // not a grey button face.
    const QImage shot = publish->window()->grab().toImage();
    // Takes points in the button's own coordinates and reads them from the picture of the whole
    // window. That way a point left of the button, such as x = -10, gives the colour of the bar
    // beside it.
    const auto at = [&](QPoint point) { return shot.pixelColor(publish->mapTo(publish->window(), point)); };
    EXPECT_EQ(at(QPoint(3, 3)), at(QPoint(-10, 3)));
    EXPECT_EQ(at(QPoint(publish->width() - 4, publish->height() - 4)), at(QPoint(-10, 3)));
    QTest::mouseClick(publish, Qt::LeftButton);
    EXPECT_SOON(qobject_cast<LQSendSchoolOrderViewController *>(navigation()->topViewController()) != nullptr, kWait);
}

TEST_F(SchoolAffairScreensTest, DirectorPublishesTeacherAcknowledgesDirectorSeesIt)
{
    // The alias "user2" belongs to the teacher who acknowledges later on. The phone listens before
    // the director publishes.
    PushListener teacherDevice(s_emulator->port(QStringLiteral("push")), QStringLiteral("user2"), s_emulator->mainBase(),
                               kTeacherChen);
    ASSERT_SOON(teacherDevice.isRegistered(), kWait);

    signIn(kDirector);
    auto *container = LQSchoolMasterOrderViewController::makeContainer();
    show(container);
    auto *list = static_cast<LQSchoolMasterOrderViewController *>(container->contentViewController());
    ASSERT_SOON(!list->dataSource().isEmpty(), kWait);
    // The director writes it in the composer and taps "完成".
    auto *publish = container->window()->findChild<QAbstractButton *>(QStringLiteral("publishButton"));
    ASSERT_NO_FATAL_FAILURE(tap(publish));
    LQSendSchoolOrderViewController *composer = nullptr;
    ASSERT_SOON((composer = qobject_cast<LQSendSchoolOrderViewController *>(navigation()->topViewController())) != nullptr,
                kWait);
    navigation()->finishTransition();
    const QString text = QStringLiteral("本周五下午三点全体教师会议，请各位老师准时参加并带好笔记本");
    ASSERT_NO_FATAL_FAILURE(typeInto(composer->textView(), composer->textView()->viewport(), text));
    ASSERT_NO_FATAL_FAILURE(tap(composer->doneButton()));
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("发表成功"), kWait);
    ASSERT_SOON(!list->dataSource().isEmpty() && list->dataSource().first()->contentModel.text() == text, kWait);
    const auto published = list->dataSource().first();
    EXPECT_TRUE(published->isSelf);
    // The digest is the same cut the records tests check: at most twenty UTF-16 units, without
    // splitting a pair.
    EXPECT_EQ(published->digest, NoticeSupport::cut(text, 20));
    const auto affairId = published->schoolAffairId;
    EXPECT_SOON(teacherDevice.received(QStringLiteral("content"), QStringLiteral("11")), kWait);
    EXPECT_TRUE(teacherDevice.received(QStringLiteral("noticeId"), QString::number(affairId)));

    // The teacher acknowledges it from the "未知晓" tab.
    signIn(kTeacherChen);
    auto *teacherList = new ClassNoticeViewController;
    show(teacherList);
    ASSERT_SOON(!teacherList->isLoading() && !teacherList->dataSource().isEmpty(), kWait);
    // Holds the shared record, not a copy. The acknowledgement changes this very object, which is
    // why the test can watch its flag and height below.
    const auto record = teacherList->dataSource().first();
    ASSERT_EQ(record->schoolAffairId, affairId);
    ASSERT_FALSE(record->flag);
    const double before = record->cellHeight;
    ClassNoticeCell *cell = nullptr;
    ASSERT_SOON((cell = dynamic_cast<ClassNoticeCell *>(teacherList->tableView()->cellForRowAtIndexPath({0, 0}))) != nullptr,
                kWait);
    cell->knownSettingButton()->click();
    ASSERT_SOON(record->flag, kWait);
    // An acknowledged row ends in a part of 50 instead of 38.5, so it grows by 11.5. The row must
    // be measured again when the flag changes, not at the next load.
    EXPECT_DOUBLE_EQ(record->cellHeight, before + 11.5);
    EXPECT_EQ(teacherList->dataSource().first(), record); // stays until the tab loads again

    // The director's panel lists the teachers, those who have not acknowledged first.
    signIn(kDirector);
    auto *second = LQSchoolMasterOrderViewController::makeContainer();
    show(second);
    auto *directorList = static_cast<LQSchoolMasterOrderViewController *>(second->contentViewController());
    ASSERT_SOON(!directorList->dataSource().isEmpty() && directorList->dataSource().first()->schoolAffairId == affairId,
                kWait);
    EXPECT_EQ(directorList->dataSource().first()->teacherKnows.size(), 1);
    LQSchoolMasterOrderCell *row = nullptr;
    ASSERT_SOON((row = dynamic_cast<LQSchoolMasterOrderCell *>(directorList->tableView()->cellForRowAtIndexPath({0, 0})))
                    != nullptr,
                kWait);
    // Opens the panel as a tap on the pictures of those who acknowledged would. The panel belongs
    // to the container, so its visibility is asked of the container and not of the list.
    row->knownImageTapAction();
    ASSERT_TRUE(second->isPanelShown());
    auto *panel = directorList->knownDetailVC();
    // The school's four teachers, the one who acknowledged last.
    ASSERT_SOON(!panel->isLoading() && panel->dataSource().size() == 4, kWait);
    EXPECT_EQ(panel->unKnownCount(), 3);
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("重新告知(3)"));
    EXPECT_FALSE(panel->dataSource().at(0).flag);
    EXPECT_FALSE(panel->dataSource().at(1).flag);
    EXPECT_FALSE(panel->dataSource().at(2).flag);
    EXPECT_TRUE(panel->dataSource().at(3).flag);
    EXPECT_EQ(panel->dataSource().at(3).telephone, kTeacherChen);

    // Re-notice once, even when tapped twice before the reply.
    panel->resendSchoolAffairaction();
    // The flag is set before any reply arrives, so the second call meets a sending already under
    // way.
    EXPECT_TRUE(panel->isSendingNotices());
    panel->resendSchoolAffairaction();
    ASSERT_SOON(!panel->isSendingNotices(), kWait);
    panel->backButton();
    EXPECT_FALSE(second->isPanelShown());
}

TEST_F(SchoolAffairScreensTest, TeachersMayNotPublishAndPagesEndAtTheTotal)
{
    signIn(kTeacherZhang);
    // These requests go to the server without a screen, to check its own refusals. The form is
    // complete, so -501 comes from the sender's role and not from a missing field.
    EXPECT_EQ(replyStatus(QStringLiteral("schoolAffair_publishSchoolAffair.action"),
                          {{QStringLiteral("content"), QStringLiteral("{\"text\":\"x\"}")},
                           {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()},
                           {QStringLiteral("title"), QStringLiteral("校务通知")},
                           {QStringLiteral("digest"), QStringLiteral("x")}}),
              -501);
    // Only the sender sees who acknowledged.
    EXPECT_EQ(replyStatus(QStringLiteral("schoolAffair_knowSchoolAffairs.action"),
                          {{QStringLiteral("schoolAffairId"), QStringLiteral("1")},
                           {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()},
                           {QStringLiteral("start"), QStringLiteral("0")},
                           {QStringLiteral("limit"), QStringLiteral("10")}}),
              -501);

    // Nor read another school's class notices, nor ask for another user's system notices.
    EXPECT_EQ(replyStatus(QStringLiteral("notice_findTeacherNoticeByClassId.action"),
                          {{QStringLiteral("start"), QStringLiteral("0")},
                           {QStringLiteral("limit"), QStringLiteral("6")},
                           {QStringLiteral("schoolId"), QStringLiteral("2")}}),
              -501);
    // Here the school is the teacher's own and a class is named. The answer is -121, a different
    // code from the -501 for another school.
    EXPECT_EQ(replyStatus(QStringLiteral("notice_findTeacherNoticeByClassId.action"),
                          {{QStringLiteral("start"), QStringLiteral("0")},
                           {QStringLiteral("limit"), QStringLiteral("6")},
                           {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()},
                           {QStringLiteral("classId"), QStringLiteral("1")}}),
              -121);
    EXPECT_EQ(replyStatus(QStringLiteral("notice_getNotices.action"), {{QStringLiteral("userId"), QStringLiteral("2")}}),
              -501);

    auto *list = new ClassNoticeViewController;
    show(list);
    ASSERT_SOON(!list->isLoading(), kWait);
    list->menuButtonClicked(2);
    EXPECT_EQ(list->selectedIndex(), 2);
    // The first page holds exactly ten, so the footer must still offer more. The second page
    // reaches the total and ends the paging.
    ASSERT_SOON(!list->isLoading() && list->dataSource().size() == 10, kWait);
    EXPECT_NE(list->tableView()->refreshFooter()->state(), platform::RefreshFooter::State::NoMoreData);
    list->loadMoreData();
    ASSERT_SOON(!list->isLoading() && list->dataSource().size() > 10, kWait);
    EXPECT_EQ(list->tableView()->refreshFooter()->state(), platform::RefreshFooter::State::NoMoreData);
    // As many different ids as rows: the second page begins after the first and repeats none of
    // its records.
    QSet<qint64> ids;
    for (const auto &record : list->dataSource())
        ids.insert(record->schoolAffairId);
    EXPECT_EQ(ids.size(), list->dataSource().size());
    // Tapping the tab in front sends nothing.
    list->menuButtonClicked(2);
    EXPECT_FALSE(list->isLoading());
}

TEST_F(SchoolAffairScreensTest, ATabSwitchDuringALoadMoreEndsItsSpinnerAndAFailedPageSaysSo)
{
    signIn(kTeacherZhang);
    // The school server's replies pass through a relay that can keep them out.
    TcpProxy proxy(s_emulator->port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));
    auto *list = new ClassNoticeViewController;
    show(list);
    ASSERT_SOON(!list->isLoading(), kWait);
    QTest::mouseClick(list->menuButtons().at(2), Qt::LeftButton);
    ASSERT_SOON(!list->isLoading() && list->dataSource().size() == 10, kWait);
    auto *footer = list->tableView()->refreshFooter();

    // The teacher pulls up for more and switches tabs before the page comes.
    proxy.holdRepliesTo("schoolAffair_findSchoolAffairs.action");
    footer->beginRefreshing();
    // Waits until the server has answered and the relay holds the answer. Switching tabs earlier
    // could happen before the request was even on its way.
    ASSERT_SOON(proxy.heldReplies() == 1, kWait);
    QTest::mouseClick(list->menuButtons().at(0), Qt::LeftButton);
    // The tab in front finishes loading while the old page is still held. Its late arrival after
    // release() then belongs to a tab that is no longer shown.
    ASSERT_SOON(!list->isLoading(), kWait);
    proxy.release();
    // The dropped page still ends the footer's spinner.
    EXPECT_SOON(!footer->isRefreshing(), kWait);
    EXPECT_EQ(list->selectedIndex(), 0);

    // A page the server refuses says so; the list is not at its end.
    QTest::mouseClick(list->menuButtons().at(2), Qt::LeftButton);
    ASSERT_SOON(!list->isLoading() && list->dataSource().size() == 10, kWait);
    // Makes the emulator answer this action with -1, so the page fails by status and not by a lost
    // connection.
    ASSERT_TRUE(s_emulator->injectStatus(QStringLiteral("schoolAffair_findSchoolAffairs.action"), -1));
    footer->beginRefreshing();
    ASSERT_SOON(toastShows(OCServiceStatusCode::descriptionWithCode(-1)), kWait);
    // A failed page ends the spinner, keeps the ten rows and leaves the footer usable, so the
    // teacher can pull again.
    EXPECT_FALSE(footer->isRefreshing());
    EXPECT_NE(footer->state(), platform::RefreshFooter::State::NoMoreData);
    EXPECT_EQ(list->dataSource().size(), 10);
}

TEST_F(ClassNoticeScreensTest, AFailedRefreshOrPageOfTheClassNoticeListsSaysItFailed)
{
    signIn(kTeacherChen);
    const auto refused = OCServiceStatusCode::descriptionWithCode(-1);
    const auto action = QStringLiteral("notice_findTeacherNoticeByClassId.action");
    // The two lists share no type with a tableView() of its own, so each row brings a function
    // that builds its screen and one that casts back to it. The two must name the same class,
    // because the static_cast is not checked.
    struct Screen
    {
        const char *name;
        std::function<platform::ViewController *()> make;
        std::function<platform::TableView *(platform::ViewController *)> table;
    };
    const Screen screens[] = {
        {"full list", [] { return new LQGradeNoticeTViewController; },
         [](platform::ViewController *s) { return static_cast<LQGradeNoticeTViewController *>(s)->tableView(); }},
        {"compact list", [] { return new LQGradeNoticeViewController; },
         [](platform::ViewController *s) { return static_cast<LQGradeNoticeViewController *>(s)->tableView(); }},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        auto *list = show(screen.make());
        auto *table = screen.table(list);
        ASSERT_SOON(table->numberOfRowsInSection(0) > 0, kWait);
        // Pulled down: the refresh fails; that is no "nothing new".
        ASSERT_TRUE(s_emulator->injectStatus(action, -1));
        table->refreshHeader()->beginRefreshing();
        ASSERT_SOON(toastShows(refused), kWait);
        // A refused refresh and a refresh without news are different outcomes, and the list must
        // not show the second for the first.
        EXPECT_FALSE(toastShows(LQGradeNoticeTViewController::kNoData));
        // The pull-up below waits for the same text. Unless this toast is gone first, that wait
        // would be met by the old one. The wait at the end does the same for the next screen.
        ASSERT_SOON(!toastShows(refused), kWait);
        // Pulled up: the page fails; that is no end of the list.
        ASSERT_TRUE(s_emulator->injectStatus(action, -1));
        table->refreshFooter()->beginRefreshing();
        ASSERT_SOON(toastShows(refused), kWait);
        EXPECT_NE(table->refreshFooter()->state(), platform::RefreshFooter::State::NoMoreData);
        ASSERT_SOON(!toastShows(refused), kWait);
    }
}

// Once paging reached the end, a good refresh starts it over, on the short
// list as on the full one, and so does coming back to the short list (which
// loads its first page then): older notices stay within reach of a pull-up.
TEST_F(ClassNoticeScreensTest, ARefreshOrComingBackLetsTheClassNoticeListsPageAgain)
{
    signIn(kTeacherChen);
    struct Screen
    {
        const char *name;
        std::function<platform::ViewController *()> make;
        std::function<platform::TableView *(platform::ViewController *)> table;
        // Tells whether the screen loads its first page again when it comes back to the front. The
        // part of the test that leaves and returns is skipped for the full list.
        bool reloadsOnReturn;
    };
    const Screen screens[] = {
        {"compact list", [] { return new LQGradeNoticeViewController; },
         [](platform::ViewController *s) { return static_cast<LQGradeNoticeViewController *>(s)->tableView(); }, true},
        {"full list", [] { return new LQGradeNoticeTViewController; },
         [](platform::ViewController *s) { return static_cast<LQGradeNoticeTViewController *>(s)->tableView(); },
         false},
    };
    using State = platform::RefreshFooter::State;
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        auto *list = show(screen.make());
        auto *table = screen.table(list);
        auto *footer = table->refreshFooter();
        ASSERT_SOON(table->numberOfRowsInSection(0) > 0, kWait);
        const auto pageToTheEnd = [&] {
            // Each pull waits for either more rows or the end, so the next one does not start
            // while a page is on its way. Five pulls are the limit; if they are not enough, the
            // check after the loop fails instead of looping on.
            for (int pulls = 0; pulls < 5 && footer->state() != State::NoMoreData; ++pulls) {
                const int before = table->numberOfRowsInSection(0);
                footer->beginRefreshing();
                ASSERT_SOON(footer->state() == State::NoMoreData || table->numberOfRowsInSection(0) > before, kWait);
            }
            ASSERT_EQ(footer->state(), State::NoMoreData);
        };
        ASSERT_NO_FATAL_FAILURE(pageToTheEnd());
        table->refreshHeader()->beginRefreshing();
        ASSERT_SOON(footer->state() != State::NoMoreData, kWait) << "a refresh left paging at its end";
        if (!screen.reloadsOnReturn)
            continue;
        // The refresh has just started paging over, so the list is brought to its end again before
        // leaving. Otherwise the last check would hold already.
        ASSERT_NO_FATAL_FAILURE(pageToTheEnd());
        // An empty screen goes on top and comes off again. Nothing is pulled, so a footer that
        // pages again owes it to the return alone.
        navigation()->pushViewController(new platform::ViewController, false);
        navigation()->finishTransition();
        navigation()->popViewController(false);
        navigation()->finishTransition();
        ASSERT_SOON(footer->state() != State::NoMoreData, kWait) << "coming back left paging at its end";
    }
}

TEST_F(ClassNoticeScreensTest, APageAskedBeforeARefreshLandsIsDroppedAndARefusedFirstPageSaysSo)
{
    signIn(kTeacherZhang);
    // Notices enough for a second page of the class notices.
    const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>());
    ASSERT_FALSE(classes.isEmpty());
    for (int i = 0; i < 3; ++i) {
        // Published straight through the server, since the composer is not what is tested here.
        // Status 1 means accepted; a refusal would leave the list too short for a second page.
        ASSERT_EQ(replyStatus(QStringLiteral("notice_publishNotice.action"),
                              {{QStringLiteral("content"), QStringLiteral("{\"text\":\"第%1条\"}").arg(i)},
                               {QStringLiteral("schoolId"), NoticeSupport::firstSchoolId()},
                               {QStringLiteral("classId"), classes.first().classId},
                               {QStringLiteral("noticeTitle"), QStringLiteral("班级通知")},
                               {QStringLiteral("remark"), QStringLiteral("第%1条").arg(i)}}),
                  1);
    }
    // The school server's replies pass through a relay that can keep them out.
    TcpProxy proxy(s_emulator->port(QStringLiteral("main")));
    ASSERT_TRUE(proxy.start());
    ServiceConfig::setMainBase(QStringLiteral("http://127.0.0.1:%1/OrbitCampus").arg(proxy.port()));
    struct Screen
    {
        const char *name;
        std::function<platform::ViewController *()> make;
        std::function<platform::TableView *(platform::ViewController *)> table;
        std::function<void(platform::ViewController *)> prepare;
        // The relay picks replies by this piece of the request. "start=6" follows six held rows
        // and "start=10" follows ten, so the refresh, which asks from the beginning, gets through
        // while the next page is kept back.
        QByteArray nextPage; // what the load-more's request carries
        int firstPage;
        // The first row's record: a new one once a first page has landed.
        std::function<const void *(platform::ViewController *)> firstRecord;
    };
    const Screen screens[] = {
        {"paged school-affair list", [] { return new ClassNoticeViewController; },
         [](platform::ViewController *s) { return static_cast<ClassNoticeViewController *>(s)->tableView(); },
         [](platform::ViewController *s) {
             // This screen opens on another tab, so it is first moved to the one with a full page
             // of ten. The class-notice list needs no such step.
             auto *list = static_cast<ClassNoticeViewController *>(s);
             ASSERT_SOON(!list->isLoading(), kWait);
             QTest::mouseClick(list->menuButtons().at(2), Qt::LeftButton);
             ASSERT_SOON(!list->isLoading() && list->dataSource().size() == 10, kWait);
         },
         "start=10", 10,
         [](platform::ViewController *s) -> const void * {
             const auto &rows = static_cast<ClassNoticeViewController *>(s)->dataSource();
             return rows.isEmpty() ? nullptr : rows.first().get();
         }},
        {"full class-notice list", [] { return new LQGradeNoticeTViewController; },
         [](platform::ViewController *s) { return static_cast<LQGradeNoticeTViewController *>(s)->tableView(); },
         [](platform::ViewController *) {}, "start=6", 6,
         [](platform::ViewController *s) -> const void * {
             return noticeAt(static_cast<LQGradeNoticeTViewController *>(s), 0).get();
         }},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        auto *list = show(screen.make());
        ASSERT_NO_FATAL_FAILURE(screen.prepare(list));
        auto *table = screen.table(list);
        ASSERT_SOON(table->numberOfRowsInSection(0) > 0, kWait);
        ASSERT_EQ(table->numberOfRowsInSection(0), screen.firstPage);
        // The teacher pulls down and, while the first page is on its way,
        // pulls up: that next page, asked for after the rows held, is kept
        // out until the first page has replaced them.
        proxy.holdRepliesTo(screen.nextPage);
        const void *before = screen.firstRecord(list);
        ASSERT_NE(before, nullptr);
        // The order matters: the refresh starts first and the load-more while it is still out. The
        // load-more then counts its start from rows that the refresh is about to replace.
        table->refreshHeader()->beginRefreshing();
        table->refreshFooter()->beginRefreshing();
        ASSERT_SOON(proxy.heldReplies() == 1, kWait);
        // A different first record together with a full page shows that the refresh has landed
        // while the next page is still held, which is the moment to let it go.
        ASSERT_SOON(screen.firstRecord(list) != before && table->numberOfRowsInSection(0) == screen.firstPage, kWait);
        proxy.release();
        // A request sent after the release is answered after the held page
        // has landed: then the page, asked for after the old rows, is gone.
        EXPECT_EQ(replyStatus(QStringLiteral("notice_getNotices.action"), {}), 1);
        EXPECT_FALSE(table->refreshFooter()->isRefreshing());
        // Had the late page been added, there would be more rows than one page, for instance more
        // than six in the class-notice list.
        EXPECT_EQ(table->numberOfRowsInSection(0), screen.firstPage);
    }

    // The first page refused: the placeholder, and the reason.
    ServiceConfig::setMainBase(s_emulator->mainBase());
    ASSERT_TRUE(s_emulator->injectStatus(QStringLiteral("notice_findTeacherNoticeByClassId.action"), -1));
    auto *list = static_cast<LQGradeNoticeTViewController *>(show(new LQGradeNoticeTViewController));
    ASSERT_SOON(list->isPlaceholderShown(), kWait);
    EXPECT_SOON(toastShows(OCServiceStatusCode::descriptionWithCode(-1)), kWait);
}

namespace {

// The title the bar shows for the screen on top: the one visible text label
// of the bar that is not inside a bar item.
QLabel *barTitle(QWidget *bar)
{
    QLabel *title = nullptr;
    for (auto *label : bar->findChildren<QLabel *>()) {
        bool inItem = false;
        // Climbs from the label to the bar. A button anywhere on the way means that the label is a
        // bar item's caption and not the title.
        for (auto *up = label->parentWidget(); up && up != bar; up = up->parentWidget())
            inItem = inItem || qobject_cast<QAbstractButton *>(up);
        if (!inItem && label->isVisible() && !label->text().trimmed().isEmpty())
            title = label;
    }
    // Null while the title is not there yet, which lets the caller wait for it.
    return title;
}

} // namespace

TEST_F(SchoolAffairScreensTest, EveryNoticeScreenTitlesInOneFont)
{
    signIn(kTeacherZhang);
    // An empty bar function means that the title is in the navigation stack's own bar. The
    // director's container carries a bar of its own, so that row finds it among the screen's
    // children.
    const struct
    {
        const char *name;
        std::function<platform::ViewController *()> make;
        std::function<QWidget *(platform::ViewController *)> bar;
    } screens[] = {
        {"class notices", [] { return new LQGradeNoticeTViewController; }, {}},
        {"class-notice composer", [] { return new LQSendNoticeViewController; }, {}},
        {"school affairs", [] { return new ClassNoticeViewController; }, {}},
        {"school-affair composer", [] { return new LQSendSchoolOrderViewController; }, {}},
        {"director's school affairs", [] { return LQSchoolMasterOrderViewController::makeContainer(); },
         [](platform::ViewController *screen) -> QWidget * { return screen->findChild<platform::NavigationBar *>(); }},
    };
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        auto *shown = show(screen.make());
        // The cast gives both branches of the conditional the same pointer type, QWidget.
        QWidget *bar = screen.bar ? screen.bar(shown) : static_cast<QWidget *>(navigation()->navigationBar());
        QLabel *title = nullptr;
        ASSERT_SOON((title = barTitle(bar)) != nullptr, kWait);
        EXPECT_EQ(title->font().pixelSize(), 18) << title->text().toStdString();
        EXPECT_FALSE(title->font().bold()) << title->text().toStdString();
    }
}

class SystemNoticeScreensTest : public NoticeEmulatorFixture
{
};

TEST_F(SystemNoticeScreensTest, ListOpensDetailPagesAndNeedsClassOrSchool)
{
    signIn(kTeacherChen);
    auto *list = new LQInformViewController;
    show(list);
    ASSERT_SOON(!list->isLoading() && list->informModelArray().size() == 5, kWait);
    EXPECT_EQ(list->heightForRowAtIndexPath(list->tableView(), {0, 0}), 60);
    const auto first = list->informModelArray().first();
    EXPECT_FALSE(first.noticeTitle.isEmpty());

    // The detail page is created but not shown; the check covers the address it builds from the
    // id.
    LQInformDetailViewController detail;
    detail.setNoticeId(QStringLiteral("123"));
    EXPECT_EQ(detail.pageUrl().toString(), s_emulator->mainBase() + QStringLiteral("/notice_getNoticeDetail.action?noticeId=123"));

    // Neither class nor school: nothing is asked.
    platform::UserDefaults::standard().remove(NoticeSupport::kClassIdKey);
    UserModel::deleteSaveMyself();
    std::optional<platform::Error> failure;
    LQInformModel::getCurrentInformArray([](const QList<LQInformModel> &) { FAIL() << "no request expected"; },
                                         [&](const platform::Error &error) { failure = error; });
    // Checked without a wait: the error has to be reported before the call returns, since no
    // request is made. The message for the user is carried in the error's domain.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, LQInformModel::kNoClassCode);
    EXPECT_EQ(failure->domain, LQInformModel::kNoClassMessage);
}
