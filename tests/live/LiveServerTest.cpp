// The live server's schedule, bookings, counts and histories as the lecture
// tab and the classroom read them, against the emulator.
#include "live/LiveRecords.h"

#include "platform/foundation/Digest.h"
#include "platform/net/HttpClient.h"
#include "service/LQHttpDownload.h"
#include "support/SignedInEmulatorTest.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

namespace {

// Drives the live server's actions over HTTP as a signed-in teacher or director and checks the
// JSON that comes back. The fixture turns each asynchronous request into a blocking call: edu
// returns the raw reply, lessons parses a schedule from it, and joinRoom and roomStatus go on to
// the room service with the values a lesson detail or a join handed out. Whose bookings, tickets
// and counts a request touches depends on who signed in last, so the order of signInBoth calls is
// part of each test. Counters live on the server, so tests read a starting value and check the
// change from it. The wait below is in milliseconds and bounds a single request, not a whole test.
constexpr int kWait = 20000;

} // namespace

// Fixture whose helpers are mostly static: they keep no state between calls, and what carries over
// from one call to the next is the signed-in session and the server's own data.
class LiveServerTest : public SignedInEmulatorTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because it may skip or fail the test. Either one only returns
        // from that function, so the check after it is needed to keep the sign-in from running on
        // a half-made fixture.
        SignedInEmulatorTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn(kTeacher);
    }

    // Sends one action and spins the event loop until its callback has run. On an error the reply
    // stays an empty object, whose status reads as 0, so a check for status 1 fails there instead
    // of crashing.
    static QJsonObject edu(const QString &action, const QVariantMap &form = {})
    {
        bool done = false;
        QJsonObject reply;
        LQHttpDownload::eduDownload(action, form,
            [&](const QByteArray &, const QJsonDocument &json, const std::optional<platform::Error> &error) {
                // The reply is kept only on success, but done is set either way, so a failed
                // request ends the wait at once and does not use up the whole timeout.
                if (!error)
                    reply = json.object();
                done = true;
            });
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The action name in the message tells which request timed out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWait)) << action.toStdString();
        return reply;
    }

    // Signs in on both bases as `phone`: the live server's session is its own.
    void signInBoth(const QString &phone)
    {
        signIn(phone);
        // The password goes out as its MD5 in hex. A failed ASSERT leaves only this helper: the
        // calling test goes on and fails at its next check that needs the new user.
        ASSERT_EQ(edu(LQHttpDownload::kLoginAction, {{QStringLiteral("userName"), phone},
                                                      {QStringLiteral("password"), platform::md5Hex(kPassword)}})
                      .value(QStringLiteral("status")).toInt(), 1);
    }

    // Fetches one page of a schedule action and parses its liveList. A failed request is recorded
    // as a failure and gives an empty list, so callers assert on the size before they take an
    // element.
    static QList<LQEducateLiveRadioModelPtr> lessons(const QString &action, int start, int limit)
    {
        const auto reply = edu(action, {{QStringLiteral("start"), QString::number(start)},
                                        {QStringLiteral("limit"), QString::number(limit)}});
        EXPECT_EQ(reply.value(QStringLiteral("status")).toInt(), 1) << action.toStdString();
        return liverecords::listFromArray<LQEducateLiveRadioModel>(reply.value(QStringLiteral("liveList")).toArray(),
                                                                   &LQEducateLiveRadioModel::liveListWithDict);
    }

    // Gives a null pointer when no lesson has the id, which lets tests use the result directly as
    // "listed" or "not listed". Assert on it before reading a field.
    static LQEducateLiveRadioModelPtr find(const QList<LQEducateLiveRadioModelPtr> &list, const QString &liveId)
    {
        for (const auto &lesson : list)
            if (lesson->liveId == liveId)
                return lesson;
        return {};
    }

    static QVariantMap idForm(const QString &liveId) { return {{QStringLiteral("liveId"), liveId}}; }
    static QJsonObject joinRoom(const QJsonObject &lesson);
    // How many watch lesson 42 now, as the live server counts them.
    static qint64 watchers()
    {
        // A missing or non-numeric count becomes -1, which tells a failed read apart from a real
        // count of zero. Tests rely on this when they assert that the starting value is at least
        // 0.
        return edu(QStringLiteral("sdLive_findLiveCountByLiveId.action"), idForm(QStringLiteral("42")))
            .value(QStringLiteral("liveCount"))
            .toInteger(-1);
    }

    // The HTTP status the room service answers a request to one of the
    // addresses a join handed out (a stream is cut once its head is in).
    static int roomStatus(const QString &address, const QVariantMap &form = {})
    {
        // -1 means that the request has not finished; a finished request overwrites it with its
        // HTTP status.
        int status = -1;
        const auto done = [&](const platform::HttpResponse &response) { status = response.httpStatus; };
        auto &http = platform::HttpClient::shared();
        // The form picks the kind of request: with fields it is posted, as for chat and leave, and
        // without them the address is opened as a stream.
        const auto task = form.isEmpty() ? http.stream(QUrl(address), nullptr, done)
                                         : http.postForm(QUrl(address), form, nullptr, done);
        // An accepted stream stays open, so waiting for its completion would run into the timeout.
        // A non-zero status on the task means that the head has arrived, which is enough; a short
        // answer may instead finish first and set status.
        const auto answered = [&] { return status != -1 || platform::HttpClient::httpStatus(task) != 0; };
        EXPECT_TRUE(QTest::qWaitFor(answered, kWait)) << address.toStdString();
        const int answer = status != -1 ? status : platform::HttpClient::httpStatus(task);
        // Cuts a stream that is still open, while the locals its callback refers to still exist.
        platform::HttpClient::cancel(task);
        return answer;
    }
};

TEST_F(LiveServerTest, ScheduleOnAirFirstThenToComeThenEndedAndTheDetailNamesTheRoom)
{
    // Start and limit are both 0 here, yet the test needs at least one lesson back: for this
    // action a limit of 0 does not mean an empty page.
    const auto onAir = lessons(QStringLiteral("sdLive_findByLiveStateOn.action"), 0, 0);
    ASSERT_GE(onAir.size(), 1);
    for (const auto &lesson : onAir)
        EXPECT_EQ(lesson->status, QStringLiteral("L"));

    // A page of four has to reach from the lessons on air into those to come: its first entry must
    // be L and its fourth N, so at most three lessons may be on air for this to hold.
    const auto first = lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 4);
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first.first()->status, QStringLiteral("L"));
    EXPECT_FALSE(first.first()->livePhoto.isEmpty());
    EXPECT_FALSE(first.first()->liveHead.isEmpty());
    EXPECT_FALSE(first.first()->startTime.isEmpty());
    EXPECT_EQ(first.last()->status, QStringLiteral("N"));

    const auto detail = LQEducateLiveRadioModel::liveListWithDict(
        edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(onAir.first()->liveId)));
    // The same parser reads list entries and the detail reply, but status differs between them. In
    // a list it is the lesson's L, N or E; in the detail it is the request's own result, and the
    // lesson's letter is in state.
    EXPECT_EQ(detail->status, QStringLiteral("1"));
    EXPECT_EQ(detail->state, QStringLiteral("L"));
    EXPECT_EQ(detail->liveName, onAir.first()->liveName);
    EXPECT_FALSE(detail->roomId.isEmpty());
    EXPECT_FALSE(detail->studentClientToken.isEmpty());
    EXPECT_FALSE(detail->domain.isEmpty());
    EXPECT_EQ(detail->serType, QStringLiteral("webcast"));
    EXPECT_FALSE(detail->liveGroup.isEmpty());
    EXPECT_FALSE(detail->broadcast.isEmpty());
    EXPECT_FALSE(detail->liveDescription.isEmpty());

    // An unknown id is answered with a status of its own, -1, and not with the 0 that an empty
    // reply would read as.
    EXPECT_EQ(edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("999999")))
                  .value(QStringLiteral("status")).toInt(), -1);
}

TEST_F(LiveServerTest, EveryListPagesWithoutRepeatsAndTheReplaysAreEnded)
{
    // Each row names an action, the array its reply carries and the id field of that array's
    // items, so one loop can page through lessons and recordings alike.
    const struct { const char *action; const char *key; const char *idKey; } lists[] = {
        {"sdLive_findAllLive.action", "liveList", "liveId"},
        {"sdLive_findByEndState.action", "liveList", "liveId"},
        {"sdRecord_findByState.action", "recordList", "recordId"},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.action);
        QSet<QString> seen;
        int pages = 0;
        // The loop ends at the first page with fewer than 10 items. A list of 23 gives 10, 10 and
        // 3 for starts 0, 10 and 20; a list of exactly 20 needs a third, empty page to end.
        for (int start = 0;; start += 10, ++pages) {
            // Bounds the loop at 20 pages, so a server that ignores start and keeps sending full
            // pages fails the test and does not hang it.
            ASSERT_LT(pages, 20);
            const auto reply = edu(QString::fromLatin1(list.action), {{QStringLiteral("start"), QString::number(start)},
                                                                       {QStringLiteral("limit"), QStringLiteral("10")}});
            ASSERT_EQ(reply.value(QStringLiteral("status")).toInt(), 1);
            const auto items = reply.value(QString::fromLatin1(list.key)).toArray();
            for (const auto &item : items) {
                // Going through a variant gives text for an id sent as a number as well as one
                // sent as a string; toString on a numeric JSON value would give an empty string,
                // and all such ids would look like repeats.
                const auto id = item.toObject().value(QString::fromLatin1(list.idKey)).toVariant().toString();
                EXPECT_FALSE(seen.contains(id)) << id.toStdString();
                seen.insert(id);
                if (QByteArray(list.action).contains("EndState")) {
                    EXPECT_FALSE(item.toObject().value(QStringLiteral("liveName")).toString().isEmpty());
                }
            }
            if (items.size() < 10)
                break;
        }
        EXPECT_GE(seen.size(), 4);
    }
    // Replays hold only ended lessons: none of them is on the air or to come.
    const auto all = lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 50);
    const auto replays = edu(QStringLiteral("sdLive_findByEndState.action"),
                             {{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("50")}});
    const auto replayList = replays.value(QStringLiteral("liveList")).toArray();
    // More than 10 replays means that the list really spans pages of ten, and that the loop below
    // has something to check.
    ASSERT_GT(replayList.size(), 10);
    for (const auto &item : replayList) {
        const auto lesson = find(all, item.toObject().value(QStringLiteral("liveId")).toVariant().toString());
        ASSERT_TRUE(lesson);
        EXPECT_EQ(lesson->status, QStringLiteral("E"));
    }
}

TEST_F(LiveServerTest, BookingIsPerTeacherCountedAndListedInMyLectures)
{
    const auto all = lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 50);
    LQEducateLiveRadioModelPtr toCome;
    // Picks the first lesson to come that this teacher has not booked: type is empty until she
    // books it and ORDER afterwards. Starting from a booked one would spoil the count checks
    // below.
    for (const auto &lesson : all)
        if (lesson->status == QStringLiteral("N") && lesson->type.isEmpty()) {
            toCome = lesson;
            break;
        }
    ASSERT_TRUE(toCome);
    const auto before = toCome->orderCount;

    EXPECT_EQ(edu(QStringLiteral("sdOrder_order.action"), idForm(toCome->liveId)).value(QStringLiteral("status")).toInt(), 1);
    // The schedule is fetched again because toCome still holds the values of the earlier reply.
    // With 5 orders before, this must show 6, and 5 again after the cancel.
    auto booked = find(lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 50), toCome->liveId);
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->type, QStringLiteral("ORDER"));
    EXPECT_EQ(booked->orderCount, before + 1);
    EXPECT_TRUE(find(lessons(QStringLiteral("sdLive_findOrdAndHistoryByUserId.action"), 0, 50), toCome->liveId));

    // Another teacher's lists do not show this booking.
    signInBoth(kDirector);
    // The lesson itself must still be in the director's schedule; only the booking mark on it
    // belongs to the teacher.
    const auto theirs = find(lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 50), toCome->liveId);
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(theirs->type.isEmpty());
    EXPECT_FALSE(find(lessons(QStringLiteral("sdLive_findOrdAndHistoryByUserId.action"), 0, 50), toCome->liveId));

    // The cancel has to come from the teacher who booked. It also puts the order count back to
    // where the test found it.
    signInBoth(kTeacher);
    EXPECT_EQ(edu(QStringLiteral("sdOrder_canelOrder.action"), idForm(toCome->liveId)).value(QStringLiteral("status")).toInt(), 1);
    booked = find(lessons(QStringLiteral("sdLive_findAllLive.action"), 0, 50), toCome->liveId);
    ASSERT_TRUE(booked);
    EXPECT_TRUE(booked->type.isEmpty());
    EXPECT_EQ(booked->orderCount, before);

    // A lesson on air or an unknown one takes no booking.
    const auto onAir = lessons(QStringLiteral("sdLive_findByLiveStateOn.action"), 0, 0);
    ASSERT_FALSE(onAir.isEmpty());
    // Only acceptance is ruled out, with no particular refusal code expected.
    EXPECT_NE(edu(QStringLiteral("sdOrder_order.action"), idForm(onAir.first()->liveId)).value(QStringLiteral("status")).toInt(), 1);
    EXPECT_NE(edu(QStringLiteral("sdOrder_order.action"), idForm(QStringLiteral("0"))).value(QStringLiteral("status")).toInt(), 1);
}

TEST_F(LiveServerTest, CountsMoveAndWatchingEntersTheHistory)
{
    const auto onAir = lessons(QStringLiteral("sdLive_findByLiveStateOn.action"), 0, 0);
    ASSERT_FALSE(onAir.isEmpty());
    const auto id = onAir.first()->liveId;
    // The add's reply carries the new count, so it is compared directly with the schedule read
    // just before: 12 watchers there means 13 here and 12 again after the reduce.
    const auto added = edu(QStringLiteral("sdLive_addByLiveCount.action"), idForm(id));
    EXPECT_EQ(added.value(QStringLiteral("liveCount")).toInteger(), onAir.first()->liveCount + 1);
    // The add alone puts the lesson in her list; this one action returns booked and watched
    // lessons together.
    EXPECT_TRUE(find(lessons(QStringLiteral("sdLive_findOrdAndHistoryByUserId.action"), 0, 50), id));
    const auto reduced = edu(QStringLiteral("sdLive_reductByLiveCount.action"), idForm(id));
    EXPECT_EQ(reduced.value(QStringLiteral("liveCount")).toInteger(), onAir.first()->liveCount);
    const auto liked = edu(QStringLiteral("sdLive_updateByPraiseCount.action"), idForm(id));
    EXPECT_EQ(liked.value(QStringLiteral("praiseCount")).toInteger(), onAir.first()->praiseCount + 1);
    // Reads the likes through a separate action, to show that the new value was stored and not
    // just echoed in the reply to the like.
    EXPECT_EQ(edu(QStringLiteral("sdLive_findPraiseByLiveId.action"), idForm(id)).value(QStringLiteral("praiseCount")).toInteger(),
              onAir.first()->praiseCount + 1);

    const auto records = edu(QStringLiteral("sdRecord_findByState.action"),
                             {{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}});
    // Taking the last item of an empty array gives an empty object in Qt, so a missing list shows
    // up as an empty recordId in the assertion that follows.
    const auto last = LQEducateChildrenModel::recordListWithDict(records.value(QStringLiteral("recordList")).toArray().last().toObject());
    ASSERT_FALSE(last->recordId.isEmpty());
    EXPECT_FALSE(last->recordHead.isEmpty());
    EXPECT_EQ(edu(QStringLiteral("sdRecord_updateByRecordCount.action"), {{QStringLiteral("recordId"), last->recordId}})
                  .value(QStringLiteral("status")).toInt(), 1);
    const auto history = edu(QStringLiteral("sdRecord_findHistoryByUserId.action"),
                             {{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}});
    const auto first = LQMyClassBunchModel::bunchListWithDict(history.value(QStringLiteral("recordList")).toArray().first().toObject());
    // The history is expected newest first. The recording played just now was the last of its
    // page, so finding it at the front comes from the play and not from the list's own order.
    EXPECT_EQ(first->recordId, last->recordId);
    EXPECT_FALSE(first->liveDescription.isEmpty());
}

// One user cannot push the counts: a viewer adds once per lesson and takes
// away only what it added, and likes beyond a short burst come slowly.
TEST_F(LiveServerTest, AUserMovesTheCountsOnlyWithinTheRules)
{
    const auto onAir = lessons(QStringLiteral("sdLive_findByLiveStateOn.action"), 0, 0);
    ASSERT_FALSE(onAir.isEmpty());
    const auto id = onAir.first()->liveId;
    // Asks the server afresh at each call, so the checks below see the stored counts and not those
    // in the reply to an add or a like.
    const auto count = [&] {
        return edu(QStringLiteral("sdLive_findLiveCountByLiveId.action"), idForm(id));
    };
    const qint64 viewers = count().value(QStringLiteral("liveCount")).toInteger();
    const qint64 likes = count().value(QStringLiteral("praiseCount")).toInteger();
    const auto statusOf = [&](const QString &action) { return edu(action, idForm(id)).value(QStringLiteral("status")).toInt(); };

    EXPECT_EQ(statusOf(QStringLiteral("sdLive_addByLiveCount.action")), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(statusOf(QStringLiteral("sdLive_addByLiveCount.action")), 1) << "a second add";
    // Six adds by one user have moved the count by one.
    EXPECT_EQ(count().value(QStringLiteral("liveCount")).toInteger(), viewers + 1);

    // A director who never added takes nothing away.
    signInBoth(kDirector);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(statusOf(QStringLiteral("sdLive_reductByLiveCount.action")), 1);
    EXPECT_EQ(count().value(QStringLiteral("liveCount")).toInteger(), viewers + 1);
    // Five quick likes count, the sixth not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(statusOf(QStringLiteral("sdLive_updateByPraiseCount.action")), 1);
    // The sixth like has to follow the five without a pause, as the limit is on the pace of likes
    // and not on their total.
    EXPECT_NE(statusOf(QStringLiteral("sdLive_updateByPraiseCount.action")), 1);
    EXPECT_EQ(count().value(QStringLiteral("praiseCount")).toInteger(), likes + 5);

    // The teacher's own reduce counts once; another user's likes are their own.
    signInBoth(kTeacher);
    // Only the first reduce has an add to undo; the second must be refused, or the count would
    // fall below viewers.
    EXPECT_EQ(statusOf(QStringLiteral("sdLive_reductByLiveCount.action")), 1);
    EXPECT_NE(statusOf(QStringLiteral("sdLive_reductByLiveCount.action")), 1);
    EXPECT_EQ(count().value(QStringLiteral("liveCount")).toInteger(), viewers);
    EXPECT_EQ(statusOf(QStringLiteral("sdLive_updateByPraiseCount.action")), 1);
    // The director's burst does not use up the teacher's allowance. From 100 likes, his five make
    // 105 and her one makes 106.
    EXPECT_EQ(count().value(QStringLiteral("praiseCount")).toInteger(), likes + 6);
}

// The watch password of a lesson is a ticket of the signed-in user's own:
// each user gets another, the same from both lesson details, and none is the
// number the lesson's id would give.
TEST_F(LiveServerTest, EachUserGetsATicketOfItsOwnForALesson)
{
    // The two detail actions return the ticket under different field names, so the caller gives
    // both the action and the field.
    const auto tokenOf = [&](const QString &action, const QString &field) {
        return edu(action, idForm(QStringLiteral("42"))).value(field).toString();
    };
    const QString teachers = tokenOf(QStringLiteral("sdLive_findByLiveId.action"), QStringLiteral("studentClientToken"));
    EXPECT_EQ(tokenOf(QStringLiteral("sdLive_findKestrelInfoByLiveId.action"), QStringLiteral("studentToken")), teachers);
    signInBoth(kDirector);
    const QString directors = tokenOf(QStringLiteral("sdLive_findByLiveId.action"), QStringLiteral("studentClientToken"));
    // Both are checked for being empty, because a failed read on one side would also make the two
    // tickets differ.
    EXPECT_FALSE(teachers.isEmpty());
    EXPECT_FALSE(directors.isEmpty());
    EXPECT_NE(teachers, directors);
    EXPECT_NE(teachers, QStringLiteral("73394"));
}

// One user cannot push the totals: the lesson's views count her once, on her
// first add (add and reduce in a loop used to count every cycle), and a
// recorded lesson's hits once a day.
TEST_F(LiveServerTest, AUserCountsOnceInTheViewsAndOnceADayInTheHits)
{
    signInBoth(kTeacher);
    const auto views = [&] {
        return edu(QStringLiteral("sdLive_findKestrelInfoByLiveId.action"), idForm(QStringLiteral("42")))
            .value(QStringLiteral("sumLiveCount"))
            .toInteger(-1);
    };
    // Each add and each reduce must be accepted with status 1, so the later check shows that the
    // views stand still although the adds go through.
    const auto cycle = [&] {
        EXPECT_EQ(edu(QStringLiteral("sdLive_addByLiveCount.action"), idForm(QStringLiteral("42")))
                      .value(QStringLiteral("status")).toInt(), 1);
        EXPECT_EQ(edu(QStringLiteral("sdLive_reductByLiveCount.action"), idForm(QStringLiteral("42")))
                      .value(QStringLiteral("status")).toInt(), 1);
    };
    // One full cycle comes before the baseline, so counted already includes this teacher whether
    // or not she had been counted earlier. If it reads 8, it must still be 8 after twenty more
    // cycles and 9 once the director has watched.
    cycle();
    const qint64 counted = views();
    ASSERT_GT(counted, 0);
    for (int i = 0; i < 20; ++i)
        cycle();
    EXPECT_EQ(views(), counted);

    // Reads the first recording of the list again on each call. The id taken from it is what play
    // sends, so the hits compared below belong to the same recording as long as the list keeps its
    // order.
    const auto recordForm = [&] {
        const auto list = edu(QStringLiteral("sdRecord_findByState.action"),
                              {{QStringLiteral("start"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("1")}})
                              .value(QStringLiteral("recordList")).toArray();
        return list.isEmpty() ? QJsonObject() : list.first().toObject();
    };
    const QString recordId = recordForm().value(QStringLiteral("recordId")).toString();
    ASSERT_FALSE(recordId.isEmpty());
    const auto hits = [&] { return recordForm().value(QStringLiteral("hits")).toInteger(-1); };
    const auto play = [&] {
        EXPECT_EQ(edu(QStringLiteral("sdRecord_updateByRecordCount.action"), {{QStringLiteral("recordId"), recordId}})
                      .value(QStringLiteral("status")).toInt(), 1);
    };
    // Played once before the baseline, for the same reason as the first cycle: today's hit is then
    // already in the number.
    play();
    const qint64 hit = hits();
    for (int i = 0; i < 10; ++i)
        play();
    EXPECT_EQ(hits(), hit);

    // Another user is another view and another hit.
    signInBoth(kDirector);
    cycle();
    play();
    EXPECT_EQ(views(), counted + 1);
    EXPECT_EQ(hits(), hit + 1);
}

// The room's join with a lesson's watch password, as the classroom's kit sends it.
QJsonObject LiveServerTest::joinRoom(const QJsonObject &lesson)
{
    return edu(QStringLiteral("kestrel_roomJoin.action"),
               {{QStringLiteral("domain"), lesson.value(QStringLiteral("domain")).toString()},
                {QStringLiteral("serviceType"), lesson.value(QStringLiteral("serType")).toString()},
                {QStringLiteral("number"), lesson.value(QStringLiteral("roomId")).toString()},
                {QStringLiteral("nickName"), QStringLiteral("x")},
                {QStringLiteral("password"), lesson.value(QStringLiteral("studentClientToken")).toString()}});
}

// A ticket is good while the session it was given in: signing out ends it.
TEST_F(LiveServerTest, ATicketDiesWhenItsUserSignsOut)
{
    signInBoth(kTeacher);
    // The detail is kept so that the very same ticket can be sent again after the sign-out;
    // fetching it anew would bring a new ticket and prove nothing about the old one.
    const auto lesson = edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("42")));
    ASSERT_EQ(joinRoom(lesson).value(QStringLiteral("result")).toInt(), 6);
    edu(QStringLiteral("user_logout.action"));
    EXPECT_EQ(joinRoom(lesson).value(QStringLiteral("result")).toInt(), 4);
    signInBoth(kTeacher);
    EXPECT_EQ(joinRoom(lesson).value(QStringLiteral("result")).toInt(), 4) << "nor does a new session revive it";
    // A detail fetched in the new session opens the room again, so the refusals above were due to
    // the old ticket and not to the user or the lesson.
    EXPECT_EQ(joinRoom(edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("42"))))
                  .value(QStringLiteral("result")).toInt(), 6);
}

// The place a ticket opened is hers only while that session lasts: once she
// signs out, her room token neither chats nor streams.
TEST_F(LiveServerTest, ARoomTokenDiesWithItsSession)
{
    signInBoth(kTeacher);
    const auto room = joinRoom(edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("42"))));
    ASSERT_EQ(room.value(QStringLiteral("result")).toInt(), 6);
    const auto token = room.value(QStringLiteral("token")).toString();
    const auto chat = room.value(QStringLiteral("chat")).toString();
    const auto events = room.value(QStringLiteral("events")).toString();
    // The token has to work once before the sign-out, so that the 403 answers afterwards can be
    // put down to the ended session.
    ASSERT_EQ(roomStatus(chat, {{QStringLiteral("token"), token}, {QStringLiteral("text"), QStringLiteral("在吗")}}), 200);
    edu(QStringLiteral("user_logout.action"));
    EXPECT_EQ(roomStatus(chat, {{QStringLiteral("token"), token}, {QStringLiteral("text"), QStringLiteral("还在")}}), 403);
    // With no form, this opens the event stream at the address the join gave, so the refusal is
    // checked for listening as well as for chatting.
    EXPECT_EQ(roomStatus(events), 403);
}

// Her leave takes her out of the lesson's count of watchers, whether or not
// her own reduce ever arrives; a late reduce takes nothing more away.
TEST_F(LiveServerTest, ALeaveTakesHerOutOfTheCount)
{
    signInBoth(kTeacher);
    const qint64 before = watchers();
    ASSERT_GE(before, 0);
    ASSERT_EQ(edu(QStringLiteral("sdLive_addByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1);
    const auto room = joinRoom(edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("42"))));
    ASSERT_EQ(room.value(QStringLiteral("result")).toInt(), 6);
    // Only the add has moved the count; fetching the detail and joining the room have not.
    ASSERT_EQ(watchers(), before + 1);
    // The leave goes to an address from the join's reply and identifies her by the room token, not
    // through the live server's reduce action.
    ASSERT_EQ(roomStatus(room.value(QStringLiteral("leave")).toString(),
                         {{QStringLiteral("token"), room.value(QStringLiteral("token")).toString()}}),
              200);
    EXPECT_EQ(watchers(), before);
    // The leave has already used up her add, so this reduce must be refused; accepting it would
    // take some other viewer out of the count.
    EXPECT_NE(edu(QStringLiteral("sdLive_reductByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1);
    EXPECT_EQ(watchers(), before);
}

// A viewer who vanishes without a word leaves the lesson's count of watchers
// when the room forgets her (a sweep: what 40 s without a stream does); one
// still watching, or one who never entered the room, stays counted.
TEST_F(LiveServerTest, AViewerWhoVanishesLeavesTheCountWhenTheRoomForgetsHer)
{
    // The director adds but never joins, which makes him the viewer the sweep must leave alone.
    // With 7 watchers at the start, the count goes to 9 after both adds, 8 after the sweep and
    // back to 7 after his reduce.
    signInBoth(kDirector);
    const qint64 before = watchers();
    ASSERT_GE(before, 0);
    ASSERT_EQ(edu(QStringLiteral("sdLive_addByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1);
    signInBoth(kTeacher);
    ASSERT_EQ(edu(QStringLiteral("sdLive_addByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1);
    const auto lesson = edu(QStringLiteral("sdLive_findByLiveId.action"), idForm(QStringLiteral("42")));
    ASSERT_EQ(joinRoom(lesson).value(QStringLiteral("result")).toInt(), 6); // and never opens her stream
    EXPECT_EQ(watchers(), before + 2);

    // Asks the emulator to sweep this lesson's room at once, so the test need not wait. An empty
    // answer stops the test, as the counts below mean nothing unless the sweep has run.
    ASSERT_FALSE(emulator()
                     .roomAdmin({{QStringLiteral("do"), QStringLiteral("sweep")},
                                 {QStringLiteral("number"), lesson.value(QStringLiteral("roomId")).toString()}})
                     .isEmpty());
    EXPECT_EQ(watchers(), before + 1) << "the teacher is forgotten, the director was never in the room";
    EXPECT_NE(edu(QStringLiteral("sdLive_reductByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1)
        << "her late goodbye takes nothing more away";
    EXPECT_EQ(watchers(), before + 1);
    // His reduce is still accepted, which shows that his add outlived both the change of user and
    // the sweep.
    signInBoth(kDirector);
    EXPECT_EQ(edu(QStringLiteral("sdLive_reductByLiveCount.action"), idForm(QStringLiteral("42")))
                  .value(QStringLiteral("status")).toInt(), 1);
    EXPECT_EQ(watchers(), before);
}
