// Load check of a private emulator: 16 clients on kept-alive connections ask
// for the user's profile, a class notice list (several joined queries) and a
// demo picture, in rounds interleaved with a bare "hello" handler served the
// emulator's way (its own HTTP service: the same worker pool, keep-alive and
// timeouts), the ceiling. Prints each figure's median over the rounds, its
// 99th-percentile latency and its ratio to the ceiling, and one line
// "BENCH <name> figure=<x> baseline=<y> unit=<u> budget=<goal>" per figure
// for `make bench`. Any failed request, on either side, or a figure under
// its goal of 3,000 requests a second fails the run.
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
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kClients = 16;
constexpr double kGoalPerSecond = 3000;
constexpr int kRounds = 3;
constexpr auto kDuration = std::chrono::seconds(2); // one side of one round
// MD5 of the demo password "123456".
constexpr const char *kDemoPasswordDigest = "e10adc3949ba59abbe56e057f20f883e";

struct Emulator
{
    pid_t pid = -1;
    int mainPort = 0;
    std::string dir;
};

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
    const char *name;   // in the BENCH line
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
        m_server.Post("/hello", [](const httplib::Request &, httplib::Response &response) {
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

} // namespace

int main()
{
    Emulator emulator;
    if (!startEmulator(emulator)) {
        std::fprintf(stderr, "emulator_load: cannot start the emulator\n");
        stopEmulator(emulator);
        return 1;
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
    // The first login binds the device, so the parallel ones do not wait for an SMS check.
    {
        httplib::Client client("127.0.0.1", emulator.mainPort);
        login(client);
    }
    const std::vector<Workload> workloads = {
        {"emulator_user_info", "POST", "/OrbitCampus/user_getInfo.action", "", true},
        {"emulator_notice_list", "POST", "/OrbitCampus/notice_findTeacherNoticeByClassId.action",
         "schoolId=1&start=0&limit=6", true},
        {"emulator_picture", "GET", "/OrbitCampus/upload/head/u2.jpg", "", false},
    };
    const Workload helloWork{"hello", "POST", "/hello", "", false};

    EmulatorState helloState{EmulatorOptions{}};
    HelloService hello(helloState);
    const int helloPort = hello.bind(0);
    if (helloPort <= 0) {
        std::fprintf(stderr, "emulator_load: cannot serve the ceiling\n");
        stopEmulator(emulator);
        return 1;
    }
    hello.start();

    std::vector<std::vector<Result>> rounds(workloads.size());
    std::vector<Result> helloRounds;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t w = 0; w < workloads.size(); ++w)
            rounds[w].push_back(run(emulator.mainPort, workloads[w], login));
        helloRounds.push_back(run(helloPort, helloWork, nullptr));
    }
    hello.stop();
    stopEmulator(emulator);

    const auto ceiling = median(helloRounds);
    std::printf("%d clients, %d rounds of %lld s per side, medians\n", kClients, kRounds,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kDuration).count()));
    std::printf("%-22s %10s %12s %10s %8s  goal\n", "", "req/s", "p99 ms", "ratio", "failed");
    std::printf("%-22s %10.0f %12.3f %10s %8ld\n", "hello, served alike", ceiling.perSecond, ceiling.p99Ms, "1",
                ceiling.failures);
    long failures = ceiling.failures;
    bool goalsMet = true;
    for (size_t w = 0; w < workloads.size(); ++w) {
        const auto result = median(rounds[w]);
        failures += result.failures;
        const bool met = result.perSecond >= kGoalPerSecond;
        goalsMet = goalsMet && met;
        // Ratio as in `make bench`: how many times slower than the ceiling.
        std::printf("%-22s %10.0f %12.3f %10.3f %8ld  >= %.0f req/s %s\n", workloads[w].name, result.perSecond,
                    result.p99Ms, result.perSecond > 0 ? ceiling.perSecond / result.perSecond : 0.0, result.failures,
                    kGoalPerSecond, met ? "OK" : "TOO SLOW");
    }
    for (size_t w = 0; w < workloads.size(); ++w)
        std::printf("BENCH %s figure=%.0f baseline=%.0f unit=req/s budget=%.0f\n", workloads[w].name,
                    median(rounds[w]).perSecond, ceiling.perSecond, kGoalPerSecond);
    return failures == 0 && goalsMet ? 0 : 1;
}
