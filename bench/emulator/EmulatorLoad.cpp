// 8 clients post "user_getInfo.action" to a private emulator for 5 seconds,
// then the same against a bare cpp-httplib "hello" handler (the ceiling).
// Prints requests per second and the 99th-percentile latency of each.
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

constexpr int kClients = 8;
constexpr auto kDuration = std::chrono::seconds(5);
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
    const char *path = ORBIT_EMULATOR_PATH;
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
    long requests = 0;
    long failures = 0;
    double p99Ms = 0;
};

// Each client has its own keep-alive connection; `prepare` runs once first.
Result run(int port, const std::string &path, const std::function<std::string(httplib::Client &)> &prepare)
{
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const std::string cookie = prepare ? prepare(client) : std::string();
            httplib::Headers headers;
            if (!cookie.empty())
                headers.emplace("Cookie", cookie);
            auto &mine = latencies[static_cast<size_t>(i)];
            while (std::chrono::steady_clock::now() < end) {
                const auto start = std::chrono::steady_clock::now();
                const auto reply = client.Post(path.c_str(), headers, "", "application/x-www-form-urlencoded");
                const auto took = std::chrono::steady_clock::now() - start;
                if (!reply || reply->status != 200 || reply->body.find("\"status\":-") != std::string::npos)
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
    result.requests = static_cast<long>(all.size());
    result.failures = failures;
    if (!all.empty()) {
        const auto index = static_cast<size_t>(static_cast<double>(all.size() - 1) * 0.99);
        std::nth_element(all.begin(), all.begin() + static_cast<long>(index), all.end());
        result.p99Ms = all[index];
    }
    return result;
}

void print(const char *name, const Result &result)
{
    const double seconds = std::chrono::duration<double>(kDuration).count();
    std::printf("%-28s %10.0f req/s   p99 %7.3f ms   (%ld requests, %ld failed)\n", name,
                static_cast<double>(result.requests) / seconds, result.p99Ms, result.requests, result.failures);
}

} // namespace

int main()
{
    Emulator emulator;
    if (!startEmulator(emulator)) {
        std::fprintf(stderr, "emulator_load: cannot start %s\n", ORBIT_EMULATOR_PATH);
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
    const auto emulatorResult = run(emulator.mainPort, "/OrbitCampus/user_getInfo.action", login);
    stopEmulator(emulator);

    httplib::Server hello;
    hello.set_tcp_nodelay(true);
    hello.Post("/hello", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("hello", "text/plain");
    });
    const int helloPort = hello.bind_to_any_port("127.0.0.1");
    std::thread server([&] { hello.listen_after_bind(); });
    const auto helloResult = run(helloPort, "/hello", nullptr);
    hello.stop();
    server.join();

    std::printf("%d clients, %lld s each\n", kClients,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kDuration).count()));
    print("user_getInfo.action", emulatorResult);
    print("bare cpp-httplib hello", helloResult);
    return emulatorResult.failures == 0 ? 0 : 1;
}
