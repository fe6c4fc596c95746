// Calls made through restarts in place under load, some one connection per call and some on kept-alive
// connections: every call the old program read is answered before its connection closes, each one
// answered 200 is stored once, and one answered with the end's 503 is not stored. A kept-alive
// connection is closed only between calls: a client that makes its call again on a new connection
// when a reused one ended without a byte of answer (as browsers do) never runs a call twice. An end
// with no call in progress waits for none, and starts nothing that was still waiting for its moment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "../support/app_calls.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What came back for one request on a connection.
struct Answer {
    // 0: the connection ended first; `bytes` tells whether any byte of an answer had come.
    int status = 0;
    bool bytes = false;
    bool close = false;
};

// A client connection that speaks just enough HTTP/1.1 for the program's JSON answers.
class CallConnection {
  public:
    explicit CallConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const timeval limit{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~CallConnection() { ::close(fd_); }
    CallConnection(const CallConnection&) = delete;
    CallConnection& operator=(const CallConnection&) = delete;

    Answer call(const std::string& request) {
        Answer a;
        if (!connected_) return a;
        for (std::size_t sent = 0; sent < request.size();) {
            const auto n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return a;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t head_end;
        while ((head_end = held_.find("\r\n\r\n")) == std::string::npos)
            if (!receive(a)) return a;
        const std::string head = held_.substr(0, head_end);
        std::size_t length = 0;
        if (const auto at = head.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(head.substr(at + 16));
        while (held_.size() < head_end + 4 + length)
            if (!receive(a)) return a;
        held_.erase(0, head_end + 4 + length);
        if (head.starts_with("HTTP/1.1 ") && head.size() >= 12) a.status = std::stoi(head.substr(9, 3));
        a.close = head.find("Connection: close") != std::string::npos;
        return a;
    }

  private:
    bool receive(Answer& a) {
        char buffer[4096];
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        a.bytes = true;
        held_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    int fd_;
    bool connected_ = false;
    std::string held_;
};

struct Made {
    std::string name;
    int status = 0;
    std::string how;
};

// Writers that each store settings, one after the other, until told to stop.
class ProfileWriters {
  public:
    ProfileWriters(std::uint16_t port, std::string token) : port_(port), token_(std::move(token)) {}
    ~ProfileWriters() { stop(); }

    void start(int per_call, int kept_alive) {
        for (int i = 0; i < per_call + kept_alive; ++i)
            threads_.emplace_back([this, keep = i >= per_call] { write(keep); });
    }
    void stop() {
        done_ = true;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }
    std::size_t made() const { return count_; }
    std::size_t made_again() const { return again_; }
    std::vector<Made> calls() {
        std::lock_guard l(m_);
        return calls_;
    }

  private:
    // A setting of its own name: stored once, and refused as already there if it ran twice.
    std::string request_for(const std::string& name, bool keep) const {
        const std::string body = json_write(Json{{"setting", {{"key", name}, {"value", "1"}}}});
        return "POST /ipc/create_app_setting HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nAuthorization: Bearer " + token_ +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               (keep ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
    }
    void write(bool keep) {
        std::unique_ptr<CallConnection> conn;
        bool reused = false;
        while (!done_) {
            Made made{"call-" + std::to_string(next_++), 0, ""};
            const std::string request = request_for(made.name, keep);
            for (;;) {
                if (!conn) {
                    conn = std::make_unique<CallConnection>(port_);
                    reused = false;
                }
                const Answer a = conn->call(request);
                const int error = errno;
                const bool was_reused = reused;
                if (!keep || a.close || a.status == 0)
                    conn.reset();
                else
                    reused = true;
                // Nothing of an answer on a connection that served calls before: the call was never
                // read, and goes again on a new connection.
                if (a.status == 0 && !a.bytes && was_reused) {
                    ++again_;
                    continue;
                }
                made.status = a.status;
                if (a.status == 0)
                    made.how = std::string(keep ? "kept-alive" : "per call") +
                               (was_reused ? " reused" : " new") + (a.bytes ? " part" : " none") + " errno " +
                               std::to_string(error);
                break;
            }
            std::lock_guard l(m_);
            calls_.push_back(std::move(made));
            ++count_;
        }
    }

    const std::uint16_t port_;
    const std::string token_;
    std::vector<std::thread> threads_;
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> next_{0}, count_{0}, again_{0};
    std::mutex m_;
    std::vector<Made> calls_;
};

std::string logs_of(const testing::RunningApp& app) {
    std::string all;
    for (const auto& f : fs::directory_iterator(app.home / "logs")) all += testing::read_file(f.path());
    return all;
}

TEST(RestartInPlace, EveryCallMadeThroughRestartsUnderLoadIsAnsweredAndRunsAtMostOnce) {
    constexpr int kRestarts = 20;
    testing::RunningApp app;
    app.start({"--no-window", "--port", "0"});
    const std::string url = app.ui_url();
    ASSERT_FALSE(url.empty()) << app.err();
    ProfileWriters writers(app.port(), app.token());
    writers.start(3, 3);
    const auto started = Clock::now();
    for (int r = 1; r <= kRestarts; ++r) {
        // Under load: writes are under way when each restart is asked for.
        const auto before = writers.made();
        ASSERT_TRUE(
            testing::eventually([&] { return writers.made() >= before + 10; }, std::chrono::seconds(90)));
        ASSERT_EQ(testing::invoke_at(url, "restart_application"),
                  (std::pair<long, std::string>{200, "null"}));
        ASSERT_TRUE(testing::eventually([&] { return testing::ui_lines(app.out()).size() == r + 1u; },
                                        std::chrono::seconds(90)))
            << app.err();
    }
    const auto last = writers.made();
    ASSERT_TRUE(testing::eventually([&] { return writers.made() >= last + 10; }, std::chrono::seconds(90)));
    writers.stop();
    const auto took = Clock::now() - started;
    ASSERT_TRUE(app.terminate().ok());
    ASSERT_EQ(app.wait_exit(), 0);

    std::multiset<std::string> stored;
    {
        std::stringstream rows(
            testing::app_sql(app.home / database::kDatabaseFileName,
                             "SELECT group_concat(key, ' ') FROM settings WHERE key LIKE 'call-%'"));
        for (std::string name; rows >> name;) stored.insert(name);
    }
    std::map<int, std::size_t> by_status;
    std::size_t lost = 0, kept_after_refusal = 0;
    std::string unanswered;
    for (const auto& c : writers.calls()) {
        ++by_status[c.status];
        if (c.status == 0) unanswered += " " + c.name + " (" + c.how + ")";
        if (c.status == 200 && stored.count(c.name) != 1) ++lost;
        if (c.status == 503 && stored.count(c.name) != 0) ++kept_after_refusal;
    }
    std::string statuses;
    for (const auto& [status, n] : by_status)
        statuses += " " + std::to_string(status) + ":" + std::to_string(n);
    const std::string summary =
        "answers by status:" + statuses +
        "; made again on a new connection: " + std::to_string(writers.made_again()) + "; " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(took).count()) + " s";
    SCOPED_TRACE(summary + "; unanswered:" + unanswered);
    // Nothing unanswered, nothing refused as already there (a call that ran twice), nothing else.
    EXPECT_EQ(by_status[200] + by_status[503], writers.calls().size());
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(kept_after_refusal, 0u);
    EXPECT_EQ(stored.size(), by_status[200]);
}

TEST(RestartInPlace, AnEndWithNoCallInProgressWaitsForNoAnswer) {
    testing::RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    ASSERT_TRUE(app.terminate().ok());
    ASSERT_EQ(app.wait_exit(), 0);
    const std::string log = logs_of(app);
    ASSERT_NE(log.find("Received signal 15, shutting down"), std::string::npos) << log;
    EXPECT_EQ(log.find("Waiting up to"), std::string::npos) << log;
}

// The end waits for the installation held in SteamCMD, ends SteamCMD and answers the call with
// what became of it; the starts whose moment came meanwhile do not run.
TEST(RestartInPlace, AStopSignalAnswersTheInstallationItEndsAndStartsNothingMore) {
    testing::RunningApp app;
    const fs::path cache = app.home / "cache";
    const fs::path steamcmd = cache / "steamcmd";
    fs::create_directories(steamcmd);
    fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe");
    for (const char* dll : {"steamclient.dll", "steamclient64.dll"}) std::ofstream(steamcmd / dll) << "dll";
    std::ofstream(steamcmd / "scenario.jsonl")
        << json_write(Json{{"hold_until", (app.home / "never").string()}}) << "\n";
    const fs::path server = app.home / "servers" / "Center";
    fs::create_directories(server);
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    auto install = std::async(std::launch::async, [&] {
        return app.invoke(
            "install_ark_server",
            json_write(Json{{"cacheDirectory", cache.string()}, {"installPath", server.string()}}),
            std::chrono::seconds(120));
    });
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(steamcmd / "invocations.log"); },
                                    std::chrono::seconds(90)));
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(install.get(),
              (std::pair<long, std::string>{
                  400, R"("The server installation was ended: the Server Manager was closed")"}));
    ASSERT_EQ(app.wait_exit(), 0);
    const std::string log = logs_of(app);
    const auto end = log.find("Received signal 15, shutting down");
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_NE(log.find("Waiting up to 1000 ms for the answers of 1 call(s) in progress", end),
              std::string::npos)
        << log;
    const auto wipe = log.find("Server wipe scheduler service started");
    EXPECT_TRUE(wipe == std::string::npos || wipe < end) << log;
    // The profiles' registration waits a second from the start, and the end waited a second for
    // the installation before it ended SteamCMD: the registration ran before the end, or not at all.
    const auto registered = log.find("for status tracking");
    const bool skipped =
        log.find("register_profiles_at_launch not run: the program is ending", end) != std::string::npos;
    EXPECT_TRUE(registered < end ? !skipped : registered == std::string::npos && skipped) << log;
}

}  // namespace
}  // namespace vam::test
