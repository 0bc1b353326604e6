// The class album against a private emulator: uploading with a watermark,
// liking in the viewer, sharing into a class-circle post, deleting (and the
// server refusing someone else's photo), and a class switch while the
// previous class's reply is still on its way.
#include "feed/AlbumScreens.h"
#include "feed/LQClassPhotoAddViewController.h"
#include "feed/LQClassPhotoCell.h"
#include "feed/LQClassPhotoShareViewController.h"
#include "feed/LQClassPhotoViewController.h"
#include "feed/LQPhotoDesViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "service/ClassModel.h"
#include "service/ServiceConfig.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"
#include "ui/ClassChooserTitle.h"
#include "ui/HSActionSheet.h"
#include "ui/LQSelectSingleClassViewController.h"
#include "ui/PopView.h"
#include "ui/StatusBarBanner.h"
#include "ui/THCAssetsCell.h"
#include "ui/THCAssetsPickerController.h"
#include "ui/THCAssetsViewController.h"
#include "ui/THCPhotoBrowserViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The limit given to the waits on a condition below. A wait ends as soon as its condition holds,
// so a high limit costs time only when a test fails.
constexpr int kWait = 10000;
// The request that lists a class's photos. The same name is used to ask the server, to delay a
// reply and to count the requests served, so all three speak of the same action.
const QString kFind = QStringLiteral("photoAlbum_findByClassId.action");

// Clicks the middle of a grid item. It scrolls first and without animation, so that the offset
// read afterwards is final. The item's frame is in content coordinates: a centre at (60, 500) with
// the content scrolled by (0, 300) is clicked at (60, 200).
void tapItem(platform::CollectionView *grid, const platform::IndexPath &path)
{
    grid->scrollToItemAtIndexPath(path, false);
    const QPointF centre = grid->frameForItemAtIndexPath(path).center() - grid->contentOffset();
    QTest::mouseClick(grid, Qt::LeftButton, {}, centre.toPoint());
}

// Presses and releases on the table itself, at the middle of the row's cell mapped into table
// coordinates. Nothing is scrolled, so the row must already have a cell. A failed assertion leaves
// only this helper; the calling test goes on.
void tapRow(platform::TableView *table, const platform::IndexPath &path)
{
    auto *cell = table->cellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    const QPoint point = cell->mapTo(table, cell->rect().center());
    QTest::mousePress(table, Qt::LeftButton, {}, point);
    QTest::mouseRelease(table, Qt::LeftButton, {}, point);
}

// The texts of the messages visible at this moment. A message that comes after a reply has to be
// polled for; one set off by the tap itself can be read at once.
QStringList toasts()
{
    QStringList texts;
    for (auto *hud : platform::ProgressHUD::visibleHUDs())
        texts.append(hud->labelText());
    return texts;
}

// A plain light picture, so that the watermark's dark stamp shows.
QString cameraRollPicture(int index)
{
    const QString folder = platform::PhotoLibrary::shared().savedPhotosFolder();
    // SetUp removes this folder with all it holds, so it has to be made again before the picture
    // is saved.
    QDir().mkpath(folder);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(250, 230, 150));
    // The index names the file, so a second call with the same index overwrites the picture
    // instead of adding one.
    const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(index);
    image.save(path, "JPEG", 95);
    return path;
}

// Gets an address and blocks in a local event loop until the reply is finished. A failed request
// is not reported as such: the caller gets whatever bytes came, perhaps none, and has to check the
// content.
QByteArray fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    // Declared after the manager so that it is destroyed first. The manager is the reply's parent
    // and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not signal again, and the loop would then never quit.
    if (!reply->isFinished())
        loop.exec();
    return reply->readAll();
}

// Stores a small picture on the image server; its address there.
QString storedPicture(const QString &imageServer)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 220));
    // The picture is encoded in memory, since the image server takes the bare JPEG bytes as the
    // body of the request.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(imageServer)};
    // The type goes out as the bare word "jpg", not as a MIME type.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("jpg"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, jpeg));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The server answers with an "info" object holding the picture's md5, and the picture's
    // address is the server's address followed by it. If the reply lacks either, the result is the
    // bare server address, which the caller can tell by its length.
    const auto info = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("info")).toObject();
    return imageServer + info.value(QStringLiteral("md5")).toString();
}

// The darkest pixel of a region, by its lightness.
int darkest(const QImage &image, const QRect &region)
{
    // Starts at the highest lightness, so an empty region gives 255. QRect's bottom() and right()
    // are the last row and column inside it, hence the inclusive loops.
    int lowest = 255;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            lowest = std::min(lowest, QColor(image.pixel(x, y)).lightness());
    return lowest;
}

} // namespace

// The ground shared by the album tests: a signed-in account, an empty camera roll and the steps
// they have in common. Screens are reached through m_nav as a user would reach them, while
// serverPhotos asks the emulator directly, so a test can compare what the album shows with what
// the server holds.
class AlbumScreensTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        SignedInEmulatorTest::SetUp();
        // A skip or a fatal failure in the base class returns only from the base class's function,
        // so it has to be asked about here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A static local is initialised once per process, so the screens are registered once,
        // however many tests run.
        static const bool registered = [] {
            registerAlbumScreens();
            return true;
        }();
        Q_UNUSED(registered);
        // A static member, so the value also holds for the albums made later in the same run.
        LQClassPhotoViewController::refreshDelayMs = 0;
        // Pictures left by an earlier test would otherwise turn up in the library picker and shift
        // its positions.
        QDir(platform::PhotoLibrary::shared().savedPhotosFolder()).removeRecursively();
    }

    // Signs in, loads the account's classes and stores the first as the current class. To be
    // called before an album is opened.
    void signInAs(const QString &phone)
    {
        signIn(phone);
        bool done = false;
        // Success and failure both end the wait. A failure is noticed by the check below that the
        // stored list of classes is not empty, rather than by running into the time limit.
        ClassModel::getCurrentClassInfo([&](const QList<ClassModel> &) { done = true; },
                                        [&](const platform::Error &) { done = true; });
        ASSERT_SOON(done, kWait);
        const auto classes = ClassModel::restoreClassModelArray().value_or(QList<ClassModel>{});
        ASSERT_FALSE(classes.isEmpty());
        platform::UserDefaults::standard().setString(QStringLiteral("classId"), classes.first().classId);
    }

    // Shows a new album and waits until its first page is in. The expectation does not stop
    // anything, so the album is returned even after a timeout.
    LQClassPhotoViewController *openAlbum()
    {
        auto *album = new LQClassPhotoViewController;
        show(album);
        // Both are needed: an album that has stopped fetching but holds no data is not ready.
        EXPECT_SOON(!album->isFetching() && album->isData(), kWait);
        return album;
    }

    // Waits until the screen on top is of the wanted type and returns it, or null after a timeout,
    // so callers compare or assert before using it.
    template <class Screen>
    Screen *waitForTop()
    {
        Screen *screen = nullptr;
        // Each check first finishes a transition still running, then looks at the top screen; the
        // cast gives null while another kind of screen is there. The extra parentheses keep the
        // comma from splitting the macro's arguments.
        EXPECT_SOON((m_nav->finishTransition(), screen = dynamic_cast<Screen *>(m_nav->topViewController())) != nullptr,
                    kWait);
        return screen;
    }

    // The class's photos as the server lists them now, newest first.
    static QList<QJsonObject> serverPhotos(const QString &classId)
    {
        // Asks for up to 100 photos from the start, so the counts the tests compare are complete
        // only for a class with no more than that.
        const auto reply = post(kFind, {{QStringLiteral("classId"), classId},
                                        {QStringLiteral("start"), QStringLiteral("0")},
                                        {QStringLiteral("limit"), QStringLiteral("100")}});
        QList<QJsonObject> photos;
        // Flattens the days into one list, keeping each photo's day beside it.
        for (const auto &day : LQClassPhotosModel::getClassPhotosDictionary(reply.value(QStringLiteral("photoAlbums")).toObject()))
            for (const auto &p : day.photos)
                photos.append(QJsonObject{{QStringLiteral("id"), p->photoAlbumId},
                                          {QStringLiteral("path"), p->photoPath},
                                          {QStringLiteral("description"), p->desString},
                                          {QStringLiteral("userId"), p->userId},
                                          {QStringLiteral("day"), day.datetime}});
        return photos;
    }

    // Ticks the first `count` photos of the library picker and confirms.
    // Taps the add button's "from the library" and waits for the picker.
    void openLibraryPicker(LQClassPhotoAddViewController *add, THCAssetsPickerController *&picker)
    {
        add->addBtn()->click();
        ASSERT_SOON(!HSActionSheet::visibleSheets().isEmpty(), kWait);
        // The library is the sheet's second button, index 1.
        auto *fromLibrary = HSActionSheet::visibleSheets().first()->buttonAtIndex(1);
        ASSERT_NE(fromLibrary, nullptr);
        QTest::mouseClick(fromLibrary, Qt::LeftButton, {}, fromLibrary->rect().center());
        // The picker is assigned within the polled condition. It is handed back through a
        // reference because the ASSERT macros need a function that returns void.
        ASSERT_SOON((picker = qobject_cast<THCAssetsPickerController *>(m_nav->presentedViewController())) != nullptr,
                    kWait);
    }

    // Goes through the whole library picker: opens it, ticks the first count pictures of its only
    // used section, confirms, and returns once the upload screen holds them.
    void pickFromLibrary(LQClassPhotoAddViewController *add, int count)
    {
        THCAssetsPickerController *picker = nullptr;
        openLibraryPicker(add, picker);
        ASSERT_NE(picker, nullptr);
        THCAssetsViewController *grid = nullptr;
        ASSERT_SOON((picker->finishTransition(),
                     grid = qobject_cast<THCAssetsViewController *>(picker->topViewController())) != nullptr,
                    kWait);
        for (int i = 0; i < count; ++i) {
            auto *cell = qobject_cast<THCAssetsCell *>(
                grid->collectionView()->cellForItemAtIndexPath(platform::IndexPath::forItem(i, 0)));
            // Only pictures the grid has a cell for can be ticked, so count must stay within what
            // it shows.
            ASSERT_NE(cell, nullptr);
            cell->checkButton()->click();
        }
        grid->okButton()->click();
        // The picks reach the upload screen after the click, so they are waited for rather than
        // read at once.
        ASSERT_SOON(add->assetses().size() == count, kWait);
    }

    // Ticks the album's photos whose ids are given (edit mode must be on).
    static void tick(LQClassPhotoViewController *album, const QStringList &ids)
    {
        // Looks every id up anew in the days shown. The found flag ends both inner loops, so an id
        // is tapped once.
        for (const auto &id : ids) {
            bool found = false;
            for (int s = 0; s < album->photoList().size() && !found; ++s) {
                const auto &photos = album->photoList().at(s).photos;
                for (int r = 0; r < photos.size() && !found; ++r) {
                    if (photos.at(r)->photoAlbumId == id) {
                        // The first section begins with the add tile, which moves its photos along
                        // by one: the first photo of section 0 is item {0, 1}, the first of
                        // section 1 is item {1, 0}.
                        tapItem(album->collectionView(), {s, r + (s == 0 ? 1 : 0)});
                        found = true;
                    }
                }
            }
            ASSERT_TRUE(found) << id.toStdString();
        }
    }
};

// Follows three pictures from the camera roll to the server and back: picked, one described,
// stamped, published, then found in the refreshed album and fetched from the image server.
TEST_F(AlbumScreensTest, UploadsThreePhotosWithAWatermarkAndSeesThemUnderToday)
{
    signInAs(kTeacher);
    for (int i = 0; i < 3; ++i)
        cameraRollPicture(i);
    auto *album = openAlbum();
    const QString today = album->today();
    // The class may hold photos already, so the check after the upload is on the growth, not on a
    // fixed total.
    const int before = int(serverPhotos(QStringLiteral("1")).size());

    // Item {0, 0} is the add tile.
    tapItem(album->collectionView(), {0, 0});
    auto *add = waitForTop<LQClassPhotoAddViewController>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->classLabel()->text(), QStringLiteral("小一班"));

    // "从相册中选择", tick three photos, confirm.
    pickFromLibrary(add, 3);
    ASSERT_SOON(add->assetses().size() == 3, kWait);

    // A description for the second picture.
    add->descriptionStrip(1)->click();
    auto *des = waitForTop<LQPhotoDesViewController>();
    ASSERT_NE(des, nullptr);
    // An input method event puts the whole Chinese text in at once, with no key presses to
    // translate.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("春天的风筝"));
    QApplication::sendEvent(des->textView(), &typed);
    des->navigationItem()->rightBarButtonItem()->trigger();
    // Compared with the earlier pointer: confirming must return to the same upload screen, with
    // its picks, not to a new one.
    ASSERT_EQ(waitForTop<LQClassPhotoAddViewController>(), add);
    // Descriptions run parallel to the pictures, with an empty entry for each picture that has
    // none. Position 1 is thus tied to the second picture.
    EXPECT_EQ(add->desImgArray(), (QStringList{QString(), QStringLiteral("春天的风筝"), QString()}));
    EXPECT_EQ(add->descriptionStrip(1)->text(), QStringLiteral("已添加"));

    QTest::mouseClick(add->waterSwitch(), Qt::LeftButton);
    ASSERT_TRUE(add->waterSwitch()->isOn());
    add->publishItem()->trigger();
    ASSERT_EQ(waitForTop<LQClassPhotoViewController>(), album);
    // The album is back on top before the upload need be over, so the banner is waited for first,
    // and after it the end of the album's refresh.
    ASSERT_SOON(StatusBarBanner::last() == QStringLiteral("发表成功"), kWait);
    ASSERT_SOON(!album->isFetching(), kWait);

    // Today's section holds the three, in picture order, with the description.
    const auto photos = serverPhotos(QStringLiteral("1"));
    ASSERT_EQ(photos.size(), before + 3);
    ASSERT_FALSE(album->photoList().isEmpty());
    const auto &newest = album->photoList().first();
    EXPECT_EQ(newest.datetime, today);
    // At least three, since today's section may also hold photos that were there before.
    ASSERT_GE(newest.photos.size(), 3);
    EXPECT_EQ(newest.photos.at(1)->desString, QStringLiteral("春天的风筝"));
    EXPECT_EQ(album->titleView()->titleLabel()->text(), QStringLiteral("小一班"));
    // The pictures went through the image server, each with the dark stamp in its corner.
    for (int i = 0; i < 3; ++i) {
        const QString path = newest.photos.at(i)->photoPath;
        EXPECT_TRUE(path.startsWith(QStringLiteral("http://127.0.0.1:"))) << path.toStdString();
        const QImage stored = QImage::fromData(fetch(QUrl(path)));
        ASSERT_FALSE(stored.isNull());
        // The lower right part of the picture, less a few pixels at the edge. A stored picture of
        // 800 by 600 gives a region from (600, 480), 196 wide and 116 high.
        const QRect corner(stored.width() * 3 / 4, stored.height() * 4 / 5, stored.width() / 4 - 4,
                           stored.height() / 5 - 4);
        EXPECT_LT(darkest(stored, corner), 180);
        EXPECT_GT(darkest(stored, QRect(4, 4, stored.width() / 4, stored.height() / 4)), 200);
    }
}

// With no photo to offer, the upload's library picker says why over its
// empty page, as the composer's browser does: access refused, or an empty
// library.
TEST_F(AlbumScreensTest, TheLibraryPickerAlertsWhenItHasNoPhotoToOffer)
{
    signInAs(kTeacher);
    // The refused case puts a picture in the library, so its alert cannot come from there being
    // none. The second case allows access and empties the library instead. Both lead to the same
    // message.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "access refused" : "empty library");
        if (refused) {
            cameraRollPicture(0);
            platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Denied);
        } else {
            platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Authorized);
            // Every folder of the library is removed, as a picture in any one of them could be
            // offered.
            for (const auto &folder : platform::PhotoLibrary::shared().folders())
                QDir(folder).removeRecursively();
        }
        auto *album = openAlbum();
        tapItem(album->collectionView(), {0, 0});
        auto *add = waitForTop<LQClassPhotoAddViewController>();
        ASSERT_NE(add, nullptr);
        THCAssetsPickerController *picker = nullptr;
        openLibraryPicker(add, picker);
        ASSERT_NE(picker, nullptr);
        ASSERT_SOON(platform::AlertView::visibleAlert() != nullptr, kWait);
        EXPECT_EQ(platform::AlertView::visibleAlert()->message(),
              QStringLiteral("添加图片要访问手机照片，请在iPhone的“设置－岚河云教－照片”权限打开"));
        EXPECT_TRUE(platform::AlertView::visibleAlert()->title().isEmpty());
        platform::AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
        // Nothing of the library shows behind it.
        EXPECT_EQ(m_window->findChild<THCAssetsViewController *>(), nullptr);
        // The picker has to be gone before the next round opens an album of its own.
        picker->cancelPicking();
        ASSERT_SOON(m_nav->presentedViewController() == nullptr, kWait);
    }
    platform::PhotoLibrary::setAuthorizationStatus(platform::PhotoLibrary::AuthorizationStatus::Authorized);
}

TEST_F(AlbumScreensTest, LikesAPhotoInTheViewer)
{
    signInAs(kTeacher);
    auto *album = openAlbum();
    // The album holds its photos by shared pointer, so this is the record the viewer works on, and
    // the like made there can be read from here.
    const auto photo = album->photoList().first().photos.first();
    // The test counts one like up, which makes sense only for a photo this account has not liked.
    ASSERT_FALSE(photo->alreadyPraise);
    const qint64 likes = photo->praiseCount;
    // Item 1, as the add tile takes item 0.
    tapItem(album->collectionView(), {0, 1});
    auto *viewer = waitForTop<THCPhotoBrowserViewController>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->navTitle(), album->photoList().first().datetime);
    viewer->likeBtn()->click();
    // Waits for the like on the record and for the viewer's request to end, so that the count and
    // the label are read after both.
    ASSERT_SOON(photo->alreadyPraise && !viewer->isChangingPraiseCount(), kWait);
    EXPECT_EQ(photo->praiseCount, likes + 1);
    EXPECT_EQ(viewer->likeCountLabel()->text(), QStringLiteral("喜欢%1").arg(likes + 1));
    // The server keeps the like.
    const auto reply = post(kFind, {{QStringLiteral("classId"), QStringLiteral("1")},
                                    {QStringLiteral("start"), QStringLiteral("0")},
                                    {QStringLiteral("limit"), QStringLiteral("30")}});
    // Parsed from a fresh reply, so this looks at the server's state and not at the record the
    // viewer has just changed.
    const auto days = LQClassPhotosModel::getClassPhotosDictionary(reply.value(QStringLiteral("photoAlbums")).toObject());
    ASSERT_FALSE(days.isEmpty());
    EXPECT_TRUE(days.first().photos.first()->alreadyPraise);
}

TEST_F(AlbumScreensTest, SharesTwoPhotosIntoAClassCirclePost)
{
    signInAs(kTeacher);
    auto *album = openAlbum();
    const auto first = album->photoList().first().photos.first();
    // The last photo of the last day, so the two picks normally lie in different sections. Were
    // they one and the same photo, the count of two ticks below would fail.
    const auto second = album->photoList().last().photos.last();
    album->rightItem()->trigger();
    ASSERT_TRUE(album->isEditor());
    tick(album, {first->photoAlbumId, second->photoAlbumId});
    ASSERT_EQ(album->chooseArray().size(), 2);
    album->shareButton()->click();
    auto *share = waitForTop<LQClassPhotoShareViewController>();
    ASSERT_NE(share, nullptr);
    // The paths come in the order in which the photos were ticked.
    EXPECT_EQ(share->imagesphotopath(), (QStringList{first->photoPath, second->photoPath}));
    ASSERT_EQ(share->selectedClassArray().size(), 1);
    // The class the album shows is already chosen on the share screen.
    EXPECT_EQ(share->selectedClassArray().first().classId, QStringLiteral("1"));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("相册里的好时光"));
    QApplication::sendEvent(share->textView(), &typed);
    share->publishItem()->trigger();
    ASSERT_EQ(waitForTop<LQClassPhotoViewController>(), album);
    // The album is back before the post is known to be made; the id of the post is the sign that
    // the server has answered.
    ASSERT_SOON(!album->shareTalkRecordId().isEmpty(), kWait);
    // A successful share leaves edit mode and clears the ticks.
    EXPECT_FALSE(album->isEditor());
    EXPECT_TRUE(album->chooseArray().isEmpty());

    // The post the class circle now lists: the text and the two album photos.
    const auto posts = post(QStringLiteral("talkRecord_findTalkByUserId.action"),
                            {{QStringLiteral("userId"), QStringLiteral("2")},
                             {QStringLiteral("start"), QStringLiteral("0")},
                             {QStringLiteral("limit"), QStringLiteral("5")}});
    QJsonObject published;
    for (const auto &value : posts.value(QStringLiteral("records")).toArray()) {
        // The server sends the id as a number and the album keeps it as text, so one is converted
        // before they are compared.
        if (QString::number(value.toObject().value(QStringLiteral("talkRecordId")).toInteger())
            == album->shareTalkRecordId())
            published = value.toObject();
    }
    ASSERT_FALSE(published.isEmpty());
    // The content of a post is itself JSON stored as a string, so it has to be parsed a second
    // time.
    const auto body = QJsonDocument::fromJson(published.value(QStringLiteral("content")).toString().toUtf8()).object();
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("相册里的好时光"));
    const auto pictures = body.value(QStringLiteral("pic_urls")).toArray();
    ASSERT_EQ(pictures.size(), 2);
    // One picture is checked by its image and the other by its thumbnail, which covers both keys,
    // as an album photo has the same address in each.
    EXPECT_EQ(pictures.at(0).toObject().value(QStringLiteral("image")).toString(), first->photoPath);
    EXPECT_EQ(pictures.at(1).toObject().value(QStringLiteral("thumbnail_pic")).toString(), second->photoPath);

    // The link the app shares opens the post's public page; its number alone opens nothing.
    const auto page = QString::fromUtf8(fetch(album->shareLink()));
    EXPECT_TRUE(page.contains(QStringLiteral("相册里的好时光"))) << page.toStdString();
    QUrl byNumber = album->shareLink();
    // Replaces the whole query, so the talkRecordId is all that is left of what the link carried.
    byNumber.setQuery(QStringLiteral("talkRecordId=") + album->shareTalkRecordId());
    const auto guessed = QString::fromUtf8(fetch(byNumber));
    EXPECT_FALSE(guessed.contains(QStringLiteral("相册里的好时光"))) << guessed.toStdString();
}

// Runs the same deletion twice, once on a photo of the teacher's and once on one of the
// director's, and checks the server's list and the album's state after each.
TEST_F(AlbumScreensTest, DeletesOwnPhotoAndTheServerRefusesSomeoneElses)
{
    signInAs(kTeacher);
    const auto photos = serverPhotos(QStringLiteral("1"));
    QString own;
    QString directors;
    for (const auto &p : photos) {
        // User 2 is the signed-in teacher and user 1 the director. The first photo of the
        // teacher's is kept and the last of the director's; either would do, as long as there is
        // one.
        if (p.value(QStringLiteral("userId")).toInteger() == 2 && own.isEmpty())
            own = p.value(QStringLiteral("id")).toString();
        if (p.value(QStringLiteral("userId")).toInteger() == 1)
            directors = p.value(QStringLiteral("id")).toString();
    }
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(directors.isEmpty());
    auto *album = openAlbum();

    album->rightItem()->trigger();
    tick(album, {own});
    album->deleteButton()->click();
    platform::AlertView *alert = nullptr;
    // The alert is assigned within the polled condition, so the pointer used next is the one that
    // was seen.
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    alert->clickButtonAtIndex(0); // "确定" sits where cancel usually does
    // The message comes only after the server's reply and does not stay for good, so it is polled
    // for.
    ASSERT_SOON(toasts().contains(QStringLiteral("删除成功!")), kWait);
    ASSERT_SOON(!album->isFetching(), kWait);
    EXPECT_FALSE(album->isEditor());
    // Counted on the server, since a photo gone from the grid alone would prove nothing.
    EXPECT_EQ(serverPhotos(QStringLiteral("1")).size(), photos.size() - 1);

    // The director's photo: the server refuses, nothing goes, the tick stays.
    album->rightItem()->trigger();
    // The album left edit mode after the first deletion, so it was switched on again for this
    // tick.
    tick(album, {directors});
    album->deleteButton()->click();
    ASSERT_SOON((alert = platform::AlertView::visibleAlert()) != nullptr, kWait);
    alert->clickButtonAtIndex(0);
    ASSERT_SOON(toasts().contains(QStringLiteral("删除失败，请重试!")), kWait);
    EXPECT_EQ(serverPhotos(QStringLiteral("1")).size(), photos.size() - 1);
    EXPECT_TRUE(album->isEditor());
    ASSERT_EQ(album->chooseArray().size(), 1);
    EXPECT_EQ(album->chooseArray().first()->photoAlbumId, directors);
}

TEST_F(AlbumScreensTest, AClassSwitchDropsThePreviousClassesLateReply)
{
    signInAs(kDirector);
    // The first class's page answers late: the teacher switches meanwhile.
    const auto servedBefore = emulator().servedRequests().filter(kFind).size();
    // Has to be set before the album is made, because the request to be held back is the one the
    // album sends on being shown.
    ASSERT_TRUE(emulator().injectDelay(kFind, 1500));
    // openAlbum is no use here: it waits for the fetch to end, and the switch has to happen while
    // it is still running.
    auto *album = new LQClassPhotoViewController;
    show(album);
    ASSERT_TRUE(album->isFetching());
    EXPECT_EQ(album->selectClassId(), QStringLiteral("1"));

    QTest::mouseClick(album->titleView()->titleLabel(), Qt::LeftButton);
    PopView *pop = nullptr;
    ASSERT_SOON((pop = m_window->findChild<PopView *>()) != nullptr, kWait);
    // The second row, the class with id 2.
    tapRow(pop->tableView(), {0, 1});
    ASSERT_SOON(album->selectClassId() == QStringLiteral("2"), kWait);
    EXPECT_EQ(album->selectClass(), QStringLiteral("中一班"));
    EXPECT_EQ(album->selectedClass().classId, QStringLiteral("2"));
    EXPECT_EQ(album->selectedIndex(), 1u);
    // The album may be done with the second class while the first class's reply is still held
    // back, so this alone does not prove that the late reply was dropped.
    ASSERT_SOON(!album->isFetching(), kWait);

    // Both replies are in; the grid shows the second class's photos only.
    ASSERT_SOON(emulator().servedRequests().filter(kFind).size() == servedBefore + 2, kWait);
    // The emulator counts a request on its own side; this leaves the late reply time to reach the
    // album, where a mistake would show.
    QTest::qWait(100);
    // Comes after the count above on purpose: this is a request of the same kind and would make it
    // three.
    const auto classTwo = serverPhotos(QStringLiteral("2"));
    int shown = 0;
    for (const auto &day : album->photoList())
        shown += int(day.photos.size());
    // The photos in the grid and the album's total are both held against the server's list for
    // class 2, so photos mixed in from class 1 would show as a surplus.
    EXPECT_EQ(shown, classTwo.size());
    EXPECT_EQ(album->total(), classTwo.size());
    // Numbers could agree by chance, so the descriptions are also searched for the first class's
    // name.
    for (const auto &day : album->photoList())
        for (const auto &p : day.photos)
            EXPECT_FALSE(p->desString.contains(QStringLiteral("小一班"))) << p->desString.toStdString();
}

// The album is opened on class 1, but the picture goes to class 3. Afterwards the album has to
// show class 3, and every field that names the current class has to agree.
TEST_F(AlbumScreensTest, AnUploadToAnotherClassMovesTheWholeAlbumThere)
{
    signInAs(kDirector);
    cameraRollPicture(0);
    auto *album = openAlbum();
    ASSERT_EQ(album->selectClassId(), QStringLiteral("1"));
    tapItem(album->collectionView(), {0, 0});
    auto *add = waitForTop<LQClassPhotoAddViewController>();
    ASSERT_NE(add, nullptr);
    pickFromLibrary(add, 1);

    // The class picker: 大一班, the third row.
    add->classButton()->click();
    auto *picker = waitForTop<LQSelectSingleClassViewController>();
    ASSERT_NE(picker, nullptr);
    // Rows count from zero, so row 2 is the third class, the one with id 3.
    tapRow(picker->tableView(), {0, 2});
    picker->enterBtnClicked();
    ASSERT_EQ(waitForTop<LQClassPhotoAddViewController>(), add);
    EXPECT_EQ(add->classLabel()->text(), QStringLiteral("大一班"));
    // Counted before publishing, for the growth by one checked below.
    const auto before = serverPhotos(QStringLiteral("3")).size();
    add->publishItem()->trigger();
    ASSERT_EQ(waitForTop<LQClassPhotoViewController>(), album);
    // Waits for the change of class and for the end of the fetch together, as an idle album may
    // still be showing class 1.
    ASSERT_SOON(album->selectClassId() == QStringLiteral("3") && !album->isFetching(), kWait);
    EXPECT_EQ(serverPhotos(QStringLiteral("3")).size(), before + 1);

    // Every field of the current class follows, so the next upload and share offer 大一班.
    EXPECT_EQ(album->selectClass(), QStringLiteral("大一班"));
    EXPECT_EQ(album->selectedIndex(), 2u);
    EXPECT_EQ(album->selectedClass().classId, QStringLiteral("3"));
    EXPECT_EQ(album->titleView()->titleLabel()->text(), QStringLiteral("大一班"));
    // A second upload screen is opened to see what the album hands on: both the class's name and
    // its row in the picker.
    tapItem(album->collectionView(), {0, 0});
    auto *next = waitForTop<LQClassPhotoAddViewController>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->classLabel()->text(), QStringLiteral("大一班"));
    EXPECT_EQ(next->selectedIndexpath().row, 2);
}

TEST_F(AlbumScreensTest, DescriptionsOfUpToFortyCharactersWithText)
{
    // The cases sit on either side of the limit: 40 characters pass and 41 are refused. A text of
    // blanks and line breaks is within the limit but counts as no description.
    const struct
    {
        const char *name;
        QString text;
        QString refusal; // empty: accepted
    } cases[] = {
        {"forty characters", QString(40, QChar(0x6625)), {}},
        {"forty-one characters", QString(41, QChar(0x6625)), QStringLiteral("图片描述不能超过40个字!")},
        {"blanks and line breaks only", QStringLiteral("  \n \n"), QStringLiteral("请输入图片描述")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes down each text the screen reports. It is made anew for every case, so an empty
        // list means that nothing was reported in this one.
        struct Reports final : PhotoDesViewControllerDelegate
        {
            QStringList texts;
            void photoDesViewController(LQPhotoDesViewController *, const QString &text, quint64) override
            {
                texts.append(text);
            }
        } reports;
        // A plain screen goes underneath, so the description screen is pushed onto a stack it can
        // return from.
        show(new CommonViewController);
        auto *des = push(new LQPhotoDesViewController);
        des->setDelegate(&reports);
        QInputMethodEvent typed;
        typed.setCommitString(c.text);
        QApplication::sendEvent(des->textView(), &typed);
        des->navigationItem()->rightBarButtonItem()->trigger();
        if (c.refusal.isEmpty()) {
            // The text is reported exactly once and unchanged.
            EXPECT_EQ(reports.texts, QStringList{c.text});
        } else {
            EXPECT_TRUE(reports.texts.isEmpty());
            EXPECT_TRUE(toasts().contains(c.refusal)) << toasts().join(QLatin1Char(',')).toStdString();
        }
    }
}

TEST_F(AlbumScreensTest, TheServerChecksWhatASaveCarries)
{
    // Uses signIn directly, because the login reply is needed for the image server's address.
    const auto login = signIn(kTeacher); // teaches 小一班 only
    const QString imageServer = login.value(QStringLiteral("imageServerUrl")).toString();
    ASSERT_FALSE(imageServer.isEmpty());
    const QString picture = storedPicture(imageServer);
    // The address must end in the 32 characters of an md5. A failed upload gives the bare server
    // address and stops the test here.
    ASSERT_EQ(picture.size(), imageServer.size() + 32);
    // Posts a save straight to the server, without the upload screen, so that it can carry what
    // the screen would not send. Pictures are numbered from zero, as in "photoInfos[0].photoPath".
    // A reply without a status reads as 0, which no case expects.
    const auto save = [](const QString &classId, const QStringList &paths) {
        QVariantMap form{{QStringLiteral("classId"), classId}};
        for (int i = 0; i < paths.size(); ++i) {
            form.insert(QStringLiteral("photoInfos[%1].photoPath").arg(i), paths.at(i));
            form.insert(QStringLiteral("photoInfos[%1].description").arg(i), QString());
        }
        return post(QStringLiteral("photoAlbum_saves.action"), form).value(QStringLiteral("status")).toInt();
    };
    // Each refused case has a single thing wrong. The address ending in 32 times "a" has the right
    // form but no picture behind it, and the ten pictures are ten times the accepted one, so only
    // their number can be the cause.
    const struct
    {
        const char *name;
        QString classId;
        QStringList paths;
        // 1 is a save accepted; the two classes out of the teacher's reach have codes of their
        // own, while a refused set of pictures gives -1.
        int status;
    } cases[] = {
        {"own class, image server picture", QStringLiteral("1"), {picture}, 1},
        {"a class the teacher does not teach", QStringLiteral("2"), {picture}, -501},
        {"a class of no school of hers", QStringLiteral("999"), {picture}, -100},
        {"a picture of another host", QStringLiteral("1"), {QStringLiteral("http://example.invalid/a.jpg")}, -1},
        {"an image-server address of no picture", QStringLiteral("1"), {imageServer + QString(32, QLatin1Char('a'))}, -1},
        {"a path that climbs out", QStringLiteral("1"), {imageServer + QStringLiteral("../../etc/passwd")}, -1},
        {"ten pictures", QStringLiteral("1"), QStringList(10, picture), -1},
        {"no picture", QStringLiteral("1"), {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save(c.classId, c.paths), c.status);
    }
}

// Album photos and added pictures share nine places. The test starts with nine album photos, frees
// one place, fills it with a camera picture, and then removes everything.
TEST_F(AlbumScreensTest, ShareScreenCountsAlbumPhotosAndAddedPicturesTogether)
{
    signInAs(kTeacher);
    QList<LQClassPhotoPtr> ticked;
    for (int i = 0; i < 9; ++i) {
        auto photo = std::make_shared<LQClassPhotoModel>();
        photo->photoAlbumId = QString::number(100 + i);
        // Each path is different, p41 to p49, so that a removed photo can be recognised by its
        // path.
        photo->photoPath = QStringLiteral("upload/album/p%1.jpg").arg(41 + i);
        ticked.append(photo);
    }
    show(new CommonViewController);
    auto *share = new LQClassPhotoShareViewController;
    // The photos are set before the screen is pushed, so they are there when it is shown.
    share->setImagesArray(ticked);
    push(share);
    ASSERT_EQ(share->imagesphotopath().size(), 9);
    // "谁可以看" shows its arrow, and grey lines part it from the rows around it.
    auto *row = share->visibilityButton();
    auto *arrow = row->findChild<platform::ImageView *>(QStringLiteral("visibilityArrow"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_FALSE(arrow->image().isNull());
    // Grabs the row's parent, because the lines lie around the row and not all within it.
    const QImage foot = row->parentWidget()->grab().toImage();
    // One line at the top of the row and one 41 pixels further down, each looked at in the middle
    // of the width.
    for (const int y : {row->y(), row->y() + 41}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(foot.pixelColor(foot.width() / 2, y), QColor(244, 244, 244));
    }
    // Nine album photos: the camera's picture is refused.
    share->addCameraImage(QImage(40, 40, QImage::Format_RGB32));
    EXPECT_TRUE(share->assetses().isEmpty());
    EXPECT_TRUE(toasts().contains(LQClassPhotoShareViewController::kTooMany));

    // Closing album photo 1 (tag 1) drops it from the post only; then one added picture fits.
    share->closeButton(1)->click();
    ASSERT_EQ(share->imagesphotopath().size(), 8);
    EXPECT_FALSE(share->imagesphotopath().contains(ticked.at(1)->photoPath));
    // Eight album photos and this one make nine, so it is taken.
    share->addCameraImage(QImage(40, 40, QImage::Format_RGB32));
    ASSERT_EQ(share->assetses().size(), 1);
    // The added picture sits after the album photos; its close button (tag 10) removes it.
    share->closeButton(8)->click();
    EXPECT_TRUE(share->assetses().isEmpty());
    EXPECT_EQ(share->imagesphotopath().size(), 8);

    // With every picture gone a text alone is not enough.
    while (!share->imagesphotopath().isEmpty())
        share->closeButton(0)->click();
    // A text is put in so that the missing pictures are the only reason left to refuse the post.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("只有文字"));
    QApplication::sendEvent(share->textView(), &typed);
    share->publishItem()->trigger();
    EXPECT_TRUE(toasts().contains(QStringLiteral("分享相册图片不能为空")));
    // A refused post leaves the share screen open.
    EXPECT_EQ(m_nav->topViewController(), share);
}
