// Places in the chat against the emulator's map service and a private
// Prosody: the picker's address list, the message a parent receives, the
// location row and the map it opens, and a peer's or a service's hostile values.
#include "support/ChatServersTest.h"

#include "chat/ChatScreens.h"
#include "chat/ChatViewController.h"
#include "chat/TCBottomInputBar.h"
#include "chat/TCLocationMessageCell.h"
#include "chat/TCLocationPickerViewController.h"
#include "chat/TCLocationShowViewController.h"

#include "support/LocalHttpServer.h"

#include "platform/kits/im/ImKit.h"
#include "platform/map/LocationService.h"
#include "platform/map/MapView.h"
#include "platform/map/PoiSearch.h"
#include "platform/ui/TableViewCell.h"
#include "service/Preference.h"
#include "service/UserModel.h"
#include "ui/LQNavigationController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

// The screen tests run the real chat against the servers from the base fixture: the teacher signs
// in through the kit and m_parent stands at the other end as a peer. Control goes from
// openChatWithParent to openPicker, which relies on the stack kept in m_nav, and the outcome is
// read from the chat's data source, the controllers on that stack or the messages m_parent
// received. The last two tests leave the screens out and watch PoiSearch through a delegate. The
// configured coordinate is shared by the whole process, so it has to be set before a picker opens
// and is put back after each test.
class LocationMessagesTest : public ChatServersTest
{
protected:
    void SetUp() override
    {
        ChatServersTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked about here before the emulator is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        registerChatScreens();
        platform::LocationService::setConfiguredCoordinate(
            platform::Coordinate{platform::LocationService::kDefaultLatitude, platform::LocationService::kDefaultLongitude});
        m_teacher = ChatPeer::accountOf(emulator(), kTeacherPhone);
        m_parentAccount = ChatPeer::accountOf(emulator(), kParentPhone);
        // An account without a name ends the set-up here, and the test body does not run, instead
        // of failing later in a sign-in that is harder to read.
        ASSERT_FALSE(m_teacher.name.isEmpty());
        Preference::defaultPreference().setOrbitCampusUserId(kTeacherPhone);
        // The first test expects this nickname back in the visitor card of the message it sends.
        UserModel::currUser().nick = QStringLiteral("陈晓燕");
        UserModel::saveMyself();
    }

    void TearDown() override
    {
        // One test clears the coordinate, which is static and would stay cleared for later tests.
        // TearDown runs after a failed assertion too, so the restore belongs here and not at the
        // end of that test.
        platform::LocationService::setConfiguredCoordinate(
            platform::Coordinate{platform::LocationService::kDefaultLatitude, platform::LocationService::kDefaultLongitude});
        ChatServersTest::TearDown();
    }

    // Signs the teacher in, then waits until the chat is visible and has finished a first load, so
    // callers do not race the loading of rows. The checks are EXPECTs because a function that
    // returns a value cannot use ASSERT; after a failure the chat is still returned.
    ChatViewController *openChatWithParent()
    {
        EXPECT_FALSE(signInKit(m_teacher).has_value());
        auto *chat = new ChatViewController;
        chat->setChatType(0);
        chat->setChatter(m_parentAccount.name);
        // Pushed, as every opener does.
        m_nav = show(new platform::ViewController);
        m_nav->pushViewController(chat, false);
        m_nav->finishTransition();
        EXPECT_TRUE(QTest::qWaitFor([chat] { return chat->isVisible() && chat->finishedLoads() >= 1; }, kWaitMs));
        return chat;
    }

    // "位置" of the input bar's panel: the picker, presented in its own navigation stack.
    TCLocationPickerViewController *openPicker(ChatViewController *chat)
    {
        auto *bar = chat->inputBar();
        QTest::mouseClick(bar->additionalButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->functionButtons().size() == 4; }, kWaitMs));
        // The EXPECT above does not stop the function, so the count is tested again before index 2
        // is read; a shorter list would be read out of bounds.
        if (bar->functionButtons().size() != 4)
            return nullptr;
        EXPECT_EQ(bar->functionButtons().at(2)->text(), QStringLiteral("位置"));
        QTest::mouseClick(bar->functionButtons().at(2), Qt::LeftButton);
        TCLocationPickerViewController *picker = nullptr;
        // The picker appears some time after the click, so both casts are repeated on each poll
        // and the last result stays in picker. It is still null if no picker was ever presented,
        // which is why callers assert it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto *nav = qobject_cast<platform::NavigationController *>(m_nav->presentedViewController());
            picker = nav ? qobject_cast<TCLocationPickerViewController *>(nav->topViewController()) : nullptr;
            return picker && picker->isVisible();
        }, kWaitMs));
        return picker;
    }

    // Searches the whole window of the screen, not just the screen's own view. Hidden buttons are
    // passed over and the text must match exactly once trimmed; without a match the result is
    // null.
    static QAbstractButton *barButton(platform::ViewController *screen, const QString &text)
    {
        for (auto *button : screen->window()->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text().trimmed() == text)
                return button;
        return nullptr;
    }

    static void tapRow(platform::TableView *table, int row)
    {
        // The row's rectangle is in content coordinates while the click needs widget coordinates,
        // so the scroll offset is taken off: a row centred at 150 in a table scrolled by 40 is
        // clicked at 110. Nothing is scrolled here, so the row must already be in view.
        const QRectF frame = table->rectForRowAtIndexPath({0, row});
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(100, int(frame.center().y() - table->contentOffset().y())));
    }

    static QList<MessageModelPtr> locationRows(ChatViewController *chat)
    {
        QList<MessageModelPtr> rows;
        // Rows without a message are possible and are skipped before the type is read. The result
        // keeps the order of the data source, which the tests use to tell an earlier place from a
        // later one.
        for (const auto &row : chat->dataSource())
            if (row->message() && row->message()->type == 4)
                rows.append(row->message());
        return rows;
    }

    TCLocationMessageCell *locationCell(ChatViewController *chat, int nth)
    {
        int seen = 0;
        for (int i = 0; i < chat->dataSource().size(); ++i) {
            const auto &row = chat->dataSource().at(i);
            // nth counts location rows from 0. The short-circuit keeps seen++ from running on
            // other rows: with a text row and two places and nth 1, the text row is not counted,
            // the first place compares 0 with 1 and is skipped, and the second compares 1 with 1
            // and is taken.
            if (!row->message() || row->message()->type != 4 || seen++ != nth)
                continue;
            // The row is brought into view without animation before its cell is asked for. A
            // missing cell or one of another class gives null, so callers poll this method until
            // it returns a cell.
            chat->chatTableView()->scrollToRowAtIndexPath({0, i}, platform::TableViewScrollPosition::Middle, false);
            return qobject_cast<TCLocationMessageCell *>(chat->chatTableView()->cellForRowAtIndexPath({0, i}));
        }
        return nullptr;
    }

    ChatPeer::Account m_teacher;
    ChatPeer::Account m_parentAccount;
    ChatPeer m_parent;
    // Null until openChatWithParent has run; openPicker and the checks on presented and top
    // controllers depend on it.
    LQNavigationController *m_nav = nullptr;
};

TEST_F(LocationMessagesTest, TeacherSendsAPlaceNearbyAndTheParentReceivesIt)
{
    QString error;
    // The parent is online before the chat opens, so the message can be delivered to a connected
    // peer.
    ASSERT_TRUE(m_parent.signIn(m_parentAccount, prosody().port(), &error)) << qPrintable(error);
    auto *chat = openChatWithParent();
    auto *picker = openPicker(chat);
    ASSERT_TRUE(picker);

    // The first fix: the map at zoom 18 over the school, the street address
    // first, then the places around it, nearest first.
    ASSERT_SOON(picker->dataSource().size() > 2, kWaitMs);
    EXPECT_FALSE(picker->isFirstLocation());
    EXPECT_EQ(picker->mapView()->zoomLevel(), TCLocationPickerViewController::kZoomLevel);
    // Entries are variants, and std::get throws if the first is not a reverse geocoding result, so
    // this line also checks that the street address leads the list.
    const auto &street = std::get<platform::ReverseGeoCodeResult>(picker->dataSource().first());
    EXPECT_EQ(street.address, QStringLiteral("浙江省杭州市西湖区文三路88号"));
    // The address put together from its parts has to read the same as the one the service sent
    // whole.
    EXPECT_EQ(TCLocationPickerViewController::addressDetailText(street.addressDetail),
              QStringLiteral("浙江省杭州市西湖区文三路88号"));
    auto *table = picker->tableView();
    auto *first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), street.address);
    EXPECT_EQ(picker->selectedIndex(), 0) << "the first row is chosen once it shows";

    // The phone moves: the list stays as the first fix built it.
    struct Fixes : platform::LocationServiceDelegate
    {
        QList<platform::Coordinate> seen;
        void didUpdateUserLocation(platform::LocationService *, const platform::Coordinate &c) override { seen.append(c); }
    } fixes;
    const platform::Coordinate moved{30.3100, 120.2000};
    platform::LocationService watcher;
    // This second service shows when the new position is being handed out; without it, an
    // unchanged list could just mean that no fix had come yet. It is declared after fixes and so
    // destroyed before the delegate it points to.
    watcher.setDelegate(&fixes);
    platform::LocationService::setConfiguredCoordinate(moved);
    watcher.startUserLocationService();
    ASSERT_SOON(fixes.seen.size() >= 2 && fixes.seen.last() == moved, kWaitMs);
    // That something does not happen cannot be waited for, so the picker gets a fixed time to
    // react to the move.
    QTest::qWait(100);
    EXPECT_EQ(std::get<platform::ReverseGeoCodeResult>(picker->dataSource().first()).address, street.address);
    watcher.stopUserLocationService();

    // A place near the school: its point and its name go out, not its address.
    ASSERT_TRUE(std::holds_alternative<platform::PoiInfo>(picker->dataSource().at(2)));
    // A copy, because the picker is dismissed by the send while these values are compared until
    // the end of the test.
    const auto place = std::get<platform::PoiInfo>(picker->dataSource().at(2));
    tapRow(table, 2);
    EXPECT_EQ(picker->selectedIndex(), 2);
    auto *send = barButton(picker, TCLocationPickerViewController::kSendTitle);
    ASSERT_TRUE(send);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_SOON(m_nav->presentedViewController() == nullptr, kWaitMs);

    ASSERT_SOON(m_parent.received().size() == 1, kWaitMs);
    const auto received = m_parent.received().first();
    ASSERT_TRUE(received->firstBody());
    EXPECT_EQ(received->firstBody()->type, platform::ImBodyType::Location);
    // Compared to within a few units in the last place, so the coordinates must cross the server
    // without being rounded to a few decimals.
    EXPECT_DOUBLE_EQ(received->firstBody()->latitude, place.pt.latitude);
    EXPECT_DOUBLE_EQ(received->firstBody()->longitude, place.pt.longitude);
    EXPECT_EQ(received->firstBody()->address, place.name);
    // The first message of the screen carries the teacher's visitor card.
    const QVariantMap visitor =
        received->ext.value(QStringLiteral("weichat")).toMap().value(QStringLiteral("visitor")).toMap();
    // A missing key gives an empty map at each level, so a message without a card fails on these
    // texts instead of crashing.
    EXPECT_EQ(visitor.value(QStringLiteral("userNickname")).toString(), QStringLiteral("陈晓燕"));
    EXPECT_EQ(visitor.value(QStringLiteral("phone")).toString(), kTeacherPhone);
    EXPECT_EQ(visitor.value(QStringLiteral("description")).toString(), QStringLiteral("云苑账号：") + kTeacherPhone);

    // The teacher's row: the address strip stays 20 high; a tap opens the map.
    ASSERT_SOON(locationRows(chat).size() == 1, kWaitMs);
    TCLocationMessageCell *cell = nullptr;
    ASSERT_SOON((cell = locationCell(chat, 0)) != nullptr, kWaitMs);
    // The label puts a space on each side of the name, and the same padded text is expected as the
    // title of the map's pin below.
    EXPECT_EQ(cell->addressLabel()->text(), QStringLiteral(" %1 ").arg(place.name));
    EXPECT_EQ(cell->addressLabel()->height(), TCLocationMessageCell::kAddressHeight);
    // The bubble's geometry is relative to the content view, but the click goes to the cell, so
    // its centre is mapped first.
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->contentView()->mapTo(cell, cell->messageView()->geometry().center()));
    TCLocationShowViewController *shown = nullptr;
    ASSERT_SOON((shown = qobject_cast<TCLocationShowViewController *>(m_nav->topViewController())) != nullptr, kWaitMs);
    // The screen can be on top of the stack before its map exists, hence a second wait before the
    // map is read.
    ASSERT_SOON(shown->mapView() != nullptr, kWaitMs);
    EXPECT_EQ(shown->mapView()->zoomLevel(), TCLocationShowViewController::kZoomLevel);
    EXPECT_DOUBLE_EQ(shown->mapView()->centerCoordinate().latitude, place.pt.latitude);
    ASSERT_EQ(shown->mapView()->annotations().size(), 1);
    EXPECT_EQ(shown->mapView()->annotations().first().title, QStringLiteral(" %1 ").arg(place.name));
    ASSERT_EQ(shown->mapView()->annotationViews().size(), 1);
    EXPECT_EQ(shown->mapView()->annotationViews().first()->size(),
              QSize(TCLocationShowViewController::kPinSize, TCLocationShowViewController::kPinSize));
}

TEST_F(LocationMessagesTest, WithoutAFixTheListStaysEmptyAndBackSendsNothing)
{
    // Cleared before the picker opens, so that it never sees the default position from SetUp.
    platform::LocationService::setConfiguredCoordinate(std::nullopt);
    QString error;
    ASSERT_TRUE(m_parent.signIn(m_parentAccount, prosody().port(), &error)) << qPrintable(error);
    auto *chat = openChatWithParent();
    auto *picker = openPicker(chat);
    ASSERT_TRUE(picker);
    QTest::qWait(1500); // a fix would have come within a second
    EXPECT_TRUE(picker->dataSource().isEmpty());
    auto *send = barButton(picker, TCLocationPickerViewController::kSendTitle);
    ASSERT_TRUE(send);
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::qWait(200);
    EXPECT_TRUE(m_nav->presentedViewController()) << "an empty list sends nothing and stays open";
    auto *back = barButton(picker, QStringLiteral("返回"));
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_SOON(m_nav->presentedViewController() == nullptr, kWaitMs);
    EXPECT_TRUE(locationRows(chat).isEmpty());
    // Leaves a message sent by mistake time to reach the parent before the empty list is taken as
    // proof.
    QTest::qWait(300);
    EXPECT_TRUE(m_parent.received().isEmpty());
}

// A peer writes whatever it likes: a point off the globe and an address of
// thousands of characters make a row with a bounded address and no map.
TEST_F(LocationMessagesTest, HostilePlacesFromAPeerAreBounded)
{
    QString error;
    ASSERT_TRUE(m_parent.signIn(m_parentAccount, prosody().port(), &error)) << qPrintable(error);
    auto *chat = openChatWithParent();
    // The emoji lies outside the basic plane and takes two UTF-16 units, so the text has a size of
    // 5002. The limit checked below is counted in the same units.
    const QString longAddress = QString(5000, QChar(0x8DEF)) + QStringLiteral("😀");
    // Both values are out of range: latitude ends at 90 and longitude at 180.
    const auto hostile = m_parent.send(std::make_shared<platform::ImMessage>(
        m_teacher.name, platform::ImMessageBody::locationBody(123.0, 500.0, longAddress)));
    const auto fine = m_parent.send(std::make_shared<platform::ImMessage>(
        m_teacher.name, platform::ImMessageBody::locationBody(30.2600, 120.1310, QStringLiteral("学军小学"))));
    ASSERT_SOON(locationRows(chat).size() == 2, kWaitMs);
    const auto bad = locationRows(chat).at(0);
    EXPECT_FALSE(bad->hasLocation);
    // The refused coordinates are stored as zeros, but 0, 0 is also a real point, so hasLocation
    // is what tells a place from none.
    EXPECT_EQ(bad->latitude, 0);
    EXPECT_EQ(bad->longitude, 0);
    EXPECT_EQ(bad->address.size(), MessageModel::kMaxAddressLength);
    TCLocationMessageCell *cell = nullptr;
    ASSERT_SOON((cell = locationCell(chat, 0)) != nullptr, kWaitMs);
    EXPECT_EQ(cell->addressLabel()->height(), TCLocationMessageCell::kAddressHeight);
    // Remembered so that the check after the tap compares the very same controller.
    auto *top = m_nav->topViewController();
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->contentView()->mapTo(cell, cell->messageView()->geometry().center()));
    QTest::qWait(200);
    EXPECT_EQ(m_nav->topViewController(), top) << "no map for a point off the globe";

    const auto good = locationRows(chat).at(1);
    EXPECT_TRUE(good->hasLocation);
    ASSERT_SOON((cell = locationCell(chat, 1)) != nullptr, kWaitMs);
    // The same kind of tap on the valid row opens the map, which shows that the earlier tap failed
    // because of its point and not because it missed the bubble.
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->contentView()->mapTo(cell, cell->messageView()->geometry().center()));
    ASSERT_SOON(qobject_cast<TCLocationShowViewController *>(m_nav->topViewController()) != nullptr, kWaitMs);
    Q_UNUSED(hostile)
    Q_UNUSED(fine)
}

// Keeps each reply with its code in order of arrival, so one listener can serve several searches
// and a test can wait for the count to grow. Results are copied and stay readable after the
// callback.
class GeocodeListener : public platform::PoiSearchDelegate
{
public:
    void onGetReverseGeoCodeResult(platform::PoiSearch *, const platform::ReverseGeoCodeResult &result, int errorCode) override
    {
        results.append({result, errorCode});
    }
    QList<std::pair<platform::ReverseGeoCodeResult, int>> results;
};

// A map service that answers with too much and with nonsense: the list is
// capped, places off the globe are dropped, texts are cut.
TEST_F(LocationMessagesTest, ReverseGeocodingBoundsWhatTheServiceSends)
{
    LocalHttpServer server;
    QByteArray pois = "[";
    for (int i = 0; i < 500; ++i)
        pois += (i ? "," : "") + QByteArray(R"({"name":"p)") + QByteArray::number(i) + R"(","address":"a","lat":30.1,"lng":120.1})";
    pois += R"(,{"name":"off","lat":91,"lng":10},{"name":"nan","lat":"x","lng":[1]}])";
    // The address is 1000 characters long and the province is a nested object where a text
    // belongs, while the city is sound. One bad part must come out empty without costing the good
    // one.
    const QByteArray body = R"({"status":1,"lat":30.1,"lng":120.1,"address":")" + QByteArray(1000, 'A')
        + R"(","addressComponent":{"province":{"nested":[[[1]]]},"city":"杭州市"},"pois":)" + pois + "}";
    server.server().Post("/map/map_reverseGeocode.action", [body](const httplib::Request &, httplib::Response &response) {
        response.set_content(body.constData(), size_t(body.size()), "application/json");
    });
    // The reply goes out with the default success status, so the error has to come from reading
    // the body, which is JSON that is never closed.
    server.server().Post("/bad/map_reverseGeocode.action", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("[[[[", "application/json");
    });
    // Both routes are in place before the server listens, since httplib does not guard its handler
    // tables against changes while it serves.
    ASSERT_TRUE(server.start());

    GeocodeListener listener;
    // The base path selects the handler: the search adds the action name to /map here and to /bad
    // further down.
    platform::PoiSearch search(server.url(QStringLiteral("/map")));
    search.setDelegate(&listener);
    // Latitude 95 is refused by the return value at once. The wait for exactly one result below
    // also relies on no callback coming for it.
    EXPECT_FALSE(search.reverseGeoCode({95, 10})) << "a point off the globe is not asked about";
    ASSERT_TRUE(search.reverseGeoCode({30.1, 120.1}));
    ASSERT_SOON(listener.results.size() == 1, kWaitMs);
    // These names refer into the listener's list, so they must not be used once another reply is
    // appended, which may move the elements.
    const auto &[result, code] = listener.results.first();
    EXPECT_EQ(code, platform::PoiSearch::NoError);
    EXPECT_EQ(result.address.size(), platform::PoiSearch::kMaxTextLength);
    EXPECT_TRUE(result.addressDetail.province.isEmpty());
    EXPECT_EQ(result.addressDetail.city, QStringLiteral("杭州市"));
    EXPECT_EQ(result.poiList.size(), platform::PoiSearch::kMaxPois);
    for (const auto &poi : result.poiList)
        EXPECT_TRUE(poi.pt.isValid());

    platform::PoiSearch broken(server.url(QStringLiteral("/bad")));
    broken.setDelegate(&listener);
    ASSERT_TRUE(broken.reverseGeoCode({30.1, 120.1}));
    // The listener is shared with the first search, so the reply of the broken one is the second
    // entry.
    ASSERT_SOON(listener.results.size() == 2, kWaitMs);
    EXPECT_EQ(listener.results.last().second, platform::PoiSearch::BadReply);
}

// The emulator's map service: far from every known place only the city, and
// a point off the globe or not a number is refused.
TEST_F(LocationMessagesTest, TheMapServiceNamesOnlyTheCityFarAwayAndRefusesBadPoints)
{
    GeocodeListener listener;
    platform::PoiSearch search(QUrl(emulator().mainBase()));
    search.setDelegate(&listener);
    // A valid point, so an answer without error is expected even though there is nothing to list
    // around it.
    ASSERT_TRUE(search.reverseGeoCode({30.0, 121.5}));
    ASSERT_SOON(listener.results.size() == 1, kWaitMs);
    EXPECT_EQ(listener.results.first().second, platform::PoiSearch::NoError);
    EXPECT_EQ(listener.results.first().first.address, QStringLiteral("浙江省杭州市"));
    EXPECT_TRUE(listener.results.first().first.poiList.isEmpty());

    // Posted as raw form fields, because PoiSearch turns away a point off the globe before asking
    // the service. Latitude 200 is far out and longitude -181 is just one degree past the edge.
    for (const auto &[lat, lng] : {std::pair{"200", "10"}, std::pair{"30", "-181"}, std::pair{"nan", "10"}, std::pair{"", "10"}}) {
        const QJsonObject reply = post(QStringLiteral("map_reverseGeocode.action"),
                                       {{QStringLiteral("lat"), QString::fromLatin1(lat)},
                                        {QStringLiteral("lng"), QString::fromLatin1(lng)}});
        // A reply without a status reads as 0 and counts as a refusal too; only 1 marks success.
        EXPECT_NE(reply.value(QStringLiteral("status")).toInt(), 1) << lat << "," << lng;
    }
}

} // namespace
