// Load check of a private emulator: 16 clients on kept-alive connections ask
// for the user's profile, a class notice list and a demo picture, in rounds
// interleaved with a bare "hello" handler served the emulator's way (its own
// HTTP service: the same worker pool, keep-alive and timeouts), the ceiling.
// The notice list is asked of schools of a real size: 10, 100 and 1,000
// classes of 30 pupils, each class with a few pages of notices, a page of
// 20, every emulator on its own database. Prints each figure's median over
// the rounds, its 99th-percentile latency, its ratio to the ceiling and the
// emulator's CPU time per request, and one line
// "BENCH <name> figure=<x> baseline=<y> unit=<u> budget=<goal>" per figure
// for `make bench`. Any failed request, on either side, or a figure under
// its goal of 3,000 requests a second fails the run.
#include "BenchFigures.h"
#include "Database.h"
#include "EmulatorState.h"
#include "HttpService.h"

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kClients = 16;
constexpr double kGoalPerSecond = 3000;
constexpr int kRounds = 5;
constexpr auto kDuration = std::chrono::seconds(2); // one side of one round
// MD5 of the demo password "123456".
constexpr const char *kDemoPasswordDigest = "e10adc3949ba59abbe56e057f20f883e";

struct Emulator
{
    pid_t pid = -1;
    int mainPort = 0;
    std::string dir;
    [[nodiscard]] std::string db() const { return dir + "/state.db"; }
};

// The emulator's CPU time so far, user and system, in milliseconds; -1 when
// it cannot be read.
double cpuMsOf(pid_t pid)
{
    std::FILE *stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char *afterName = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    // Fields 14 and 15 (utime, stime), counted from the state after the name.
    if (!afterName
        || std::sscanf(afterName + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

constexpr int kPupilsPerClass = 30;
constexpr int kNoticesPerClass = 45; // two full pages of 20 and a part
constexpr int kPage = 20;
// The demo teacher's own class, and another teacher who writes the rest.
constexpr std::int64_t kTeacherClass = 1;
constexpr std::int64_t kTeacherId = 2;
constexpr std::int64_t kOtherTeacherId = 3;

// Grows the demo school to `classes` classes of kPupilsPerClass pupils, each
// with a parent, and gives each class kNoticesPerClass notices, read by some
// of its pupils. Notices of all classes alternate in time, as a school's do,
// so the newest page of one class lies among every other class's notices.
bool seedSchool(const std::string &path, int classes)
{
    Database db;
    std::string error;
    if (!db.open(path, &error)) {
        std::fprintf(stderr, "emulator_load: cannot open %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    Database::Transaction transaction(db);
    const auto have = db.queryOne("SELECT COUNT(*) AS n FROM classes WHERE school_id = 1");
    const auto last = db.queryOne("SELECT COALESCE(MAX(id), 0) AS id FROM classes");
    const std::int64_t more = std::int64_t(classes) - (have ? have->integer("n") : 0);
    const bool ok =
        (more <= 0
         || db.run("WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < ?) "
                   "INSERT INTO classes(id, school_id, name) SELECT ? + x, 1, '新' || x || '班' FROM k",
                   {more, last ? last->integer("id") : 0})
                >= 0)
        && db.run("WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < ?) "
                  "INSERT INTO students(class_id, name, student_no, sex) "
                  "SELECT c.id, '学生' || c.id || '之' || k.x, printf('%05d%02d', c.id, k.x), "
                  "CASE k.x % 2 WHEN 0 THEN '女' ELSE '男' END FROM classes c, k "
                  "WHERE c.school_id = 1 AND k.x > (SELECT COUNT(*) FROM students s WHERE s.class_id = c.id)",
                  {std::int64_t(kPupilsPerClass)})
            >= 0
        && db.run("INSERT INTO users(phone, pw_salt, pw_hash, role, nick, school_id) "
                  "SELECT printf('16%09d', s.id), '', '', 1, '家长' || s.id, 1 FROM students s "
                  "WHERE NOT EXISTS (SELECT 1 FROM parents p WHERE p.student_id = s.id)")
            >= 0
        && db.run("INSERT INTO parents(student_id, user_id, relation, is_master) "
                  "SELECT s.id, u.id, '妈妈', 1 FROM students s JOIN users u ON u.phone = printf('16%09d', s.id) "
                  "WHERE NOT EXISTS (SELECT 1 FROM parents p WHERE p.student_id = s.id)")
            >= 0;
    if (!ok)
        return false;
    const auto ids = db.query("SELECT id FROM classes WHERE school_id = 1 ORDER BY id");
    for (size_t rank = 0; rank < ids.size(); ++rank) {
        const auto classId = ids[rank].integer("id");
        const auto before = db.queryOne("SELECT COALESCE(MAX(id), 0) AS last FROM class_notices");
        const auto last = before ? before->integer("last") : 0;
        const bool added =
            db.run("WITH RECURSIVE k(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM k WHERE x + 1 < ?) "
                   "INSERT INTO class_notices(school_id, author_id, title, content, remark, created) "
                   "SELECT 1, ?, '班级通知', '{\"text\":\"本周五下午举行春季运动会，请孩子们穿运动鞋、带水杯入园。"
                   "第' || x || '号通知\"}', '本周五下午举行春季运动会，请孩子们穿运', "
                   "strftime('%Y-%m-%d %H:%M:%S', 'now', '-' || (1000 + x * ? + ?) || ' minutes') FROM k",
                   {std::int64_t(kNoticesPerClass), classId == kTeacherClass ? kTeacherId : kOtherTeacherId,
                    std::int64_t(ids.size()), std::int64_t(rank)})
                >= 0
            && db.run("INSERT INTO class_notice_classes(notice_id, class_id) SELECT id, ? FROM class_notices "
                      "WHERE id > ?",
                      {classId, last})
                >= 0
            && db.run("INSERT INTO class_notice_reads(notice_id, student_id, read) "
                      "SELECT n.id, s.id, (n.id + s.id) % 3 != 0 FROM class_notices n, students s "
                      "WHERE n.id > ? AND s.class_id = ?",
                      {last, classId})
                >= 0;
        if (!added)
            return false;
    }
    // The demo notices reach the pupils who joined their classes here too.
    if (db.run("INSERT OR IGNORE INTO class_notice_reads(notice_id, student_id, read) "
               "SELECT c.notice_id, s.id, 0 FROM class_notice_classes c JOIN students s ON s.class_id = c.class_id")
        < 0)
        return false;
    transaction.commit();
    return true;
}

bool startEmulator(Emulator &emulator)
{
    char pattern[] = "/tmp/orbit-emulator-load-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    emulator.dir = pattern;
    const std::string db = emulator.dir + "/state.db";
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // ORBIT_EMULATOR names another build to compare, as for the tests.
    const char *fromEnvironment = std::getenv("ORBIT_EMULATOR");
    const char *path = fromEnvironment && *fromEnvironment ? fromEnvironment : ORBIT_EMULATOR_PATH;
    std::vector<char *> argv = {const_cast<char *>(path), const_cast<char *>("--port"), const_cast<char *>("0"),
                                const_cast<char *>("--db"), const_cast<char *>(db.c_str()), nullptr};
    const int rc = posix_spawn(&emulator.pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    std::string line;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    close(pipeFds[0]);
    Json::Value ports;
    Json::Reader reader;
    if (!reader.parse(line, ports) || !ports.isObject())
        return false;
    emulator.mainPort = ports["main"].asInt();
    return emulator.mainPort > 0;
}

void stopEmulator(Emulator &emulator)
{
    if (emulator.pid > 0) {
        kill(emulator.pid, SIGTERM);
        waitpid(emulator.pid, nullptr, 0);
    }
    if (!emulator.dir.empty()) {
        for (const char *name : {"/state.db", "/state.db-wal", "/state.db-shm"})
            std::remove((emulator.dir + name).c_str());
        rmdir(emulator.dir.c_str());
    }
}

struct Result
{
    double perSecond = 0;
    long failures = 0;
    double p99Ms = 0;
};

struct Workload
{
    std::string name;   // in the BENCH line
    const char *method; // "GET" or "POST"
    std::string path;
    std::string body;   // the form of a POST
    bool signedIn = true;
};

// Each client has its own keep-alive connection; `prepare` runs once first.
Result run(int port, const Workload &work, const std::function<std::string(httplib::Client &)> &prepare)
{
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    std::vector<std::string> cookies(kClients);
    for (int i = 0; i < kClients; ++i) {
        if (work.signedIn && prepare) {
            httplib::Client client("127.0.0.1", port);
            cookies[static_cast<size_t>(i)] = prepare(client);
        }
    }
    const auto end = std::chrono::steady_clock::now() + kDuration;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            httplib::Headers headers;
            if (!cookies[static_cast<size_t>(i)].empty())
                headers.emplace("Cookie", cookies[static_cast<size_t>(i)]);
            auto &mine = latencies[static_cast<size_t>(i)];
            while (std::chrono::steady_clock::now() < end) {
                const auto start = std::chrono::steady_clock::now();
                const auto reply = std::strcmp(work.method, "GET") == 0
                                       ? client.Get(work.path.c_str(), headers)
                                       : client.Post(work.path.c_str(), headers, work.body,
                                                     "application/x-www-form-urlencoded");
                const auto took = std::chrono::steady_clock::now() - start;
                if (!reply || reply->status != 200 || reply->body.empty()
                    || reply->body.find("\"status\":-") != std::string::npos)
                    ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(took).count());
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    std::vector<double> all;
    for (const auto &mine : latencies)
        all.insert(all.end(), mine.begin(), mine.end());
    Result result;
    result.perSecond = static_cast<double>(all.size()) / std::chrono::duration<double>(kDuration).count();
    result.failures = failures;
    if (!all.empty()) {
        const auto index = static_cast<size_t>(static_cast<double>(all.size() - 1) * 0.99);
        std::nth_element(all.begin(), all.begin() + static_cast<long>(index), all.end());
        result.p99Ms = all[index];
    }
    return result;
}

// The ceiling: nothing but an answer, through the class every emulator
// server is built on, with the school server's worker count.
class HelloService final : public HttpService
{
public:
    explicit HelloService(EmulatorState &state)
        : HttpService(state, "hello", 64 * 1024, 16)
    {
        m_server.Post("/hello", [](const http::Request &, http::Response &response) {
            response.set_content("hello", "text/plain");
        });
    }
};

Result median(std::vector<Result> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Result &a, const Result &b) { return a.perSecond < b.perSecond; });
    Result middle = rounds[rounds.size() / 2];
    middle.failures = 0;
    for (const auto &round : rounds)
        middle.failures += round.failures;
    return middle;
}

// The teacher's first page of notices, read once before the rounds: the
// figure counts only if the page is a real one, kPage notices of
// kPupilsPerClass pupils each.
bool pageIsReal(int port, const std::string &cookie, const std::string &body)
{
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/OrbitCampus/notice_findTeacherNoticeByClassId.action",
                                   httplib::Headers{{"Cookie", cookie}}, body, "application/x-www-form-urlencoded");
    Json::Value value;
    Json::Reader reader;
    if (!reply || !reader.parse(reply->body, value) || !value["notices"].isArray()) {
        std::fprintf(stderr, "emulator_load: no notice list: %s\n", reply ? reply->body.substr(0, 200).c_str() : "");
        return false;
    }
    bool real = value["notices"].size() == kPage;
    for (const auto &notice : value["notices"])
        real = real && notice["students"].size() == kPupilsPerClass;
    if (!real)
        std::fprintf(stderr, "emulator_load: %u notices, the first of %u pupils\n", value["notices"].size(),
                     value["notices"].empty() ? 0 : value["notices"][0]["students"].size());
    return real;
}

struct Side
{
    Side(Workload work, int port, pid_t pid = -1)
        : work(std::move(work))
        , port(port)
        , pid(pid)
    {
    }
    Workload work;
    int port = 0;
    pid_t pid = -1; // whose CPU time a request costs; -1: not told
    std::vector<Result> rounds;
    std::vector<double> cpuMsPerRequest;
};

} // namespace

int main()
{
    constexpr int kSchoolSizes[] = {10, 100, 1000};
    std::vector<Emulator> emulators(std::size(kSchoolSizes));
    const auto stopAll = [&emulators] {
        for (auto &emulator : emulators)
            stopEmulator(emulator);
    };
    for (size_t i = 0; i < emulators.size(); ++i) {
        if (!startEmulator(emulators[i]) || !seedSchool(emulators[i].db(), kSchoolSizes[i])) {
            std::fprintf(stderr, "emulator_load: cannot start an emulator with a school of %d classes\n",
                         kSchoolSizes[i]);
            stopAll();
            return 1;
        }
    }
    const auto login = [](httplib::Client &client) {
        const httplib::Params form = {{"userName", "13800000001"}, {"password", kDemoPasswordDigest},
                                      {"roleType", "2"}, {"identifyCode", "LOAD-CHECK"}, {"deviceType", "1"}};
        const auto reply = client.Post("/OrbitCampus/user_login.action", form);
        if (!reply)
            return std::string();
        const auto cookie = reply->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    };
    const std::string pageForm = "schoolId=1&start=0&limit=" + std::to_string(kPage);
    for (size_t i = 0; i < emulators.size(); ++i) {
        // The first login binds the device, so the parallel ones do not wait for an SMS check.
        httplib::Client client("127.0.0.1", emulators[i].mainPort);
        if (!pageIsReal(emulators[i].mainPort, login(client), pageForm)) {
            std::fprintf(stderr, "emulator_load: the school of %d classes does not serve full pages of %d pupils\n",
                         kSchoolSizes[i], kPupilsPerClass);
            stopAll();
            return 1;
        }
    }

    EmulatorState helloState{EmulatorOptions{}};
    HelloService hello(helloState);
    const int helloPort = hello.bind(0);
    if (helloPort <= 0) {
        std::fprintf(stderr, "emulator_load: cannot serve the ceiling\n");
        stopAll();
        return 1;
    }
    hello.start();

    std::vector<Side> sides;
    sides.push_back({{"hello", "POST", "/hello", "", false}, helloPort});
    sides.push_back({{"emulator_user_info", "POST", "/OrbitCampus/user_getInfo.action", "", true},
                     emulators[0].mainPort, emulators[0].pid});
    for (size_t i = 0; i < emulators.size(); ++i) {
        sides.push_back({{"emulator_notice_list_" + std::to_string(kSchoolSizes[i]), "POST", "/OrbitCampus/notice_findTeacherNoticeByClassId.action",
                          pageForm, true},
                         emulators[i].mainPort, emulators[i].pid});
    }
    sides.push_back({{"emulator_picture", "GET", "/OrbitCampus/upload/head/u2.jpg", "", false}, emulators[0].mainPort,
                     emulators[0].pid});

    // One unmeasured round of every side warms the caches and the pages of each database.
    for (int round = -1; round < kRounds; ++round) {
        // Which side goes first turns with the round.
        for (size_t k = 0; k < sides.size(); ++k) {
            auto &side = sides[(size_t(round + 1) + k) % sides.size()];
            const double cpuBefore = side.pid > 0 ? cpuMsOf(side.pid) : -1;
            auto result = run(side.port, side.work, login);
            const double cpuAfter = side.pid > 0 ? cpuMsOf(side.pid) : -1;
            if (round < 0)
                continue;
            const double requests = result.perSecond * std::chrono::duration<double>(kDuration).count();
            if (cpuBefore >= 0 && cpuAfter >= 0 && requests > 0)
                side.cpuMsPerRequest.push_back((cpuAfter - cpuBefore) / requests);
            side.rounds.push_back(result);
        }
    }
    hello.stop();
    stopAll();

    const auto ceiling = median(sides[0].rounds);
    std::printf("%d clients, %d interleaved rounds of %lld s per side, medians; notice lists: pages of %d notices "
                "of %d pupils, schools of 10, 100 and 1,000 classes\n",
                kClients, kRounds, static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kDuration).count()),
                kPage, kPupilsPerClass);
    std::printf("%-26s %10s %12s %10s %14s %8s  goal\n", "", "req/s", "p99 ms", "ratio", "cpu ms/req", "failed");
    std::printf("%-26s %10.0f %12.3f %10s %14s %8ld\n", "hello, served alike", ceiling.perSecond, ceiling.p99Ms, "1",
                "-", ceiling.failures);
    long failures = ceiling.failures;
    bool goalsMet = true;
    for (size_t s = 1; s < sides.size(); ++s) {
        const auto result = median(sides[s].rounds);
        failures += result.failures;
        const bool met = result.perSecond >= kGoalPerSecond;
        goalsMet = goalsMet && met;
        // Ratio as in `make bench`: how many times slower than the ceiling.
        std::printf("%-26s %10.0f %12.3f %10.3f %14.3f %8ld  >= %.0f req/s %s\n", sides[s].work.name.c_str(),
                    result.perSecond, result.p99Ms,
                    result.perSecond > 0 ? ceiling.perSecond / result.perSecond : 0.0,
                    bench::median(sides[s].cpuMsPerRequest), result.failures, kGoalPerSecond,
                    met ? "OK" : "TOO SLOW");
    }
    for (size_t s = 1; s < sides.size(); ++s)
        std::printf("BENCH %s figure=%.0f baseline=%.0f unit=req/s budget=%.0f cpu-ms-per-request=%.3f\n",
                    sides[s].work.name.c_str(), median(sides[s].rounds).perSecond, ceiling.perSecond, kGoalPerSecond,
                    bench::median(sides[s].cpuMsPerRequest));
    return failures == 0 && goalsMet ? 0 : 1;
}
