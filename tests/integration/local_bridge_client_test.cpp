// The bridge client against the fake game server's plugin pipe: the operations, the plugin's
// faults, the deadline, the heartbeat outcomes and the peer check.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "model/pipe_events.hpp"
#include "platform/named_pipe.hpp"
#include "runtime/runtime.hpp"
#include "services/local_bridge_client.hpp"
#include "services/local_bridge_config.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::FakeArkServer;

// Each instance runs its own fake server with a fresh uuid and token, so tests and cases never
// share a pipe. The knobs and the plugin's config are in place before the server starts, and the
// constructor returns only once the pipe is open, so a test can send its first request at once.
struct PluginServer {
    FakeArkServer server{"bridge"};
    std::string uuid = new_request_id();
    std::string token = new_bridge_token();

    // A pipe that does not open is reported by an exception, because gtest's ASSERT macros return
    // from the function and cannot be used in a constructor.
    explicit PluginServer(const nlohmann::json& knobs = nlohmann::json::object()) {
        server.write_control(knobs);
        server.install_plugin(uuid, token);
        server.start();
        if (!server.wait_for_plugin_pipe(10s)) throw std::runtime_error("the plugin pipe did not open");
    }
    BridgeEndpoint endpoint() const { return {kBridgePipePrefix + uuid, token}; }
    // Drops the transcript's entries from other channels, so that counts and indexes in the tests
    // refer to pipe requests alone.
    std::vector<nlohmann::json> pipe_lines() const {
        std::vector<nlohmann::json> out;
        for (auto& l : server.transcript())
            if (l["channel"] == "pipe") out.push_back(l);
        return out;
    }
};

// A server log line that ends with the text (after the game's time and frame stamps).
bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    // The size check comes first because the subtraction is unsigned and would wrap for a line
    // shorter than the text. For "World Saved" (11 characters) and a line of 30, the comparison
    // starts at position 19.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
    });
}

TEST(LocalBridgeClient, OperationsReachThePluginWithTokenAndEchoedId) {
    PluginServer p({{"players", {{{"name", "Rex"}, {"id", "eos1"}}}}});
    // The endpoint is looked up from the install directory, not taken from the fixture, so the
    // comparison below also covers reading the pipe name and token back from the config.
    auto ep = bridge_endpoint_for(p.server.install(), p.uuid);
    ASSERT_TRUE(ep.has_value());
    EXPECT_EQ(*ep, p.endpoint());

    EXPECT_TRUE(bridge_ping(*ep).ok());
    auto players = bridge_get_players(*ep);
    ASSERT_TRUE(players.ok()) << players.error();
    ASSERT_EQ(players->size(), 1u);
    EXPECT_EQ((*players)[0].eosid, "eos1");
    EXPECT_EQ((*players)[0].character_name, "Rex");
    // Takes the install directory and uuid and finds the endpoint by itself, yet its request must
    // still land third in the same transcript.
    EXPECT_TRUE(bridge_save_world(p.server.install(), p.uuid).ok());
    EXPECT_TRUE(bridge_broadcast(*ep, "hello\nall").ok());
    EXPECT_TRUE(bridge_server_chat(*ep, "chat text").ok());

    auto lines = p.pipe_lines();
    // One line per call, so no operation is sent twice. This is an ASSERT because the checks below
    // index into the vector.
    ASSERT_EQ(lines.size(), 5u);
    std::vector<std::string> ops;
    for (auto& l : lines) {
        EXPECT_TRUE(l["token_ok"].get<bool>());
        // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
        EXPECT_EQ(l["request_id"].get<std::string>().size(), 36u);
        ops.push_back(l["op"]);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"ping", "players", "saveworld", "broadcast", "serverchat"}));
    EXPECT_FALSE(lines[0].contains("message"));
    // The line break inside the message has to arrive as part of the text and not split the
    // request.
    EXPECT_EQ(lines[3]["message"], "hello\nall");
    EXPECT_NE(lines[0]["request_id"], lines[1]["request_id"]);
    EXPECT_TRUE(has_line(p.server.log_lines(), "World Saved"));

    // Shutdown comes last because it ends the server; the transcript was copied before it, so it
    // is not among the five operations.
    EXPECT_TRUE(bridge_shutdown(*ep).ok());
    EXPECT_EQ(p.server.wait_for_exit(10s), std::optional<int>(0));
}

TEST(LocalBridgeClient, StatusReportsServerReadyOnceStartupIsComplete) {
    PluginServer p({{"startup_delay_ms", 1500}});
    auto first = bridge_request(p.endpoint(), "status", std::nullopt);
    ASSERT_TRUE(first.ok()) << first.error();
    // Only the presence of the flag is checked here. Its value depends on how far startup has come
    // by now.
    ASSERT_TRUE(first->server_ready.has_value());
    std::string failure;
    // The poll stops on a failed request as well as on readiness, so an error shows up by its own
    // text and not as a ten-second wait that ends in "not ready".
    const bool ready = testing::eventually(
        [&] {
            auto r = bridge_request(p.endpoint(), "status", std::nullopt);
            if (!r.ok()) failure = r.error();
            return !r.ok() || r->server_ready.value_or(false);
        },
        10s);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(ready);
    EXPECT_TRUE(
        has_line(p.server.log_lines(), "Server has completed startup and is now advertising for join."));
}

TEST(LocalBridgeClient, EndpointNeedsTheExactProfileUuid) {
    testing::TempDir dir("bridge-ep");
    std::string uuid = "6f1c1a52-2a4e-4c1e-9a43-0f3f0b0c0d0e";
    ASSERT_TRUE(save_bridge_plugin_config(dir.path(), new_plugin_config(uuid)).ok());
    EXPECT_TRUE(bridge_endpoint_for(dir.path(), uuid).has_value());
    // The same digits in upper case: the lookup compares the uuid as text, so a difference in case
    // alone finds no endpoint.
    std::string upper = "6F1C1A52-2A4E-4C1E-9A43-0F3F0B0C0D0E";
    EXPECT_FALSE(bridge_endpoint_for(dir.path(), upper).has_value());
    EXPECT_EQ(bridge_save_world(dir.path(), upper).error(), "Local Bridge is not enabled");
    // Status detection takes the file's own server.
    ASSERT_TRUE(bridge_endpoint_from_config(dir.path()).has_value());
    EXPECT_EQ(bridge_endpoint_from_config(dir.path())->pipe_name, "VelkorControl_" + uuid);
}

TEST(LocalBridgeClient, AbsentPipeFailsAfterThreeAttemptsNamingThePath) {
    // A newly made id guarantees that nobody serves a pipe of this name.
    BridgeEndpoint ep{"VelkorControl_" + new_request_id(), "t"};
    auto t0 = std::chrono::steady_clock::now();
    auto r = bridge_request(ep, "ping", std::nullopt);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.ok());
    // rfind with position 0 tests for a prefix; what follows the colon is the reason for the
    // failure and is left open.
    EXPECT_EQ(r.error().rfind("Failed to connect to pipe '\\\\.\\pipe\\" + ep.pipe_name + "': ", 0), 0u)
        << r.error();
    EXPECT_GE(took, 300ms);  // two pauses of 150 ms between the three attempts
}

// One fault of the fake plugin and the start of the error the client must return for it. A prefix
// is enough because the rest can vary, as with the request id, which is new for each call.
struct FaultCase {
    const char* name;
    nlohmann::json knobs;
    std::string expected_prefix;
};

TEST(LocalBridgeClient, PluginFaultsBecomeTheirErrorTexts) {
    const FaultCase cases[] = {
        {"wrong id", {{"plugin_wrong_id", true}}, "Request ID mismatch: expected '"},
        {"refused", {{"plugin_fail", true}, {"plugin_error", "nope"}}, "Plugin returned error: nope"},
        {"closed after greeting", {{"plugin_close_after_greeting", true}}, "Failed to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginServer p(c.knobs);
        auto r = bridge_request(p.endpoint(), "ping", std::nullopt);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind(c.expected_prefix, 0), 0u) << r.error();
        // The mismatch error must also quote the id that came back, so that both sides can be
        // compared from the message.
        if (std::string(c.name) == "wrong id")
            EXPECT_NE(r.error().find("got 'Some(\"00000000-0000-4000-8000-000000000000\")'"),
                      std::string::npos)
                << r.error();
    }
    // A wrong token is refused by the plugin.
    PluginServer p;
    // The pipe name is right and only the token differs, so the connection succeeds and the error
    // is the plugin's own answer.
    auto r = bridge_request({p.endpoint().pipe_name, "other"}, "ping", std::nullopt);
    EXPECT_EQ(r.ok() ? "" : r.error(), "Plugin returned error: invalid token");
}

TEST(LocalBridgeClient, UnexpectedGreetingStillSendsTheRequest) {
    PluginServer p({{"plugin_greeting_event", "hello"}});
    EXPECT_TRUE(bridge_ping(p.endpoint()).ok());
}

TEST(LocalBridgeClient, HangingPluginFailsWithinTheDeadline) {
    PluginServer p({{"plugin_hang", true}});
    auto t0 = std::chrono::steady_clock::now();
    auto r = bridge_request(p.endpoint(), "status", std::nullopt, 1500ms);
    auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to read response from pipe: ", 0), 0u) << r.error();
    EXPECT_NE(r.error().find("timeout"), std::string::npos);
    // The lower bound leaves 100 ms of slack under the 1500 ms deadline and shows that the client
    // really waited; the upper one tolerates a slow machine but still catches a call that ignores
    // its deadline.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 8s);
}

// Runs the asynchronous heartbeat to its end on the calling thread. The tracker is passed by
// reference because its state has to carry over from one beat to the next.
HeartbeatOutcome beat(HeartbeatTracker& t, const PluginServer& p, std::chrono::milliseconds limit = 10s) {
    return block_on(bridge_heartbeat(t, p.server.install(), p.uuid, limit));
}

TEST(LocalBridgeClient, HeartbeatOutcomes) {
    HeartbeatTracker tracker;
    {
        PluginServer starting({{"never_finish_startup", true}, {"plugin_gc_ms", 50}});
        // Still starting wins over a reported stall.
        EXPECT_EQ(heartbeat_outcome_name(beat(tracker, starting)), "StillStarting");
    }
    {
        PluginServer ready({{"startup_delay_ms", 0}});
        // The result of the wait is ignored on purpose: if startup takes too long, the next check
        // fails and names the outcome it got.
        testing::eventually([&] { return heartbeat_outcome_name(beat(tracker, ready)) != "StillStarting"; },
                            5s);
        EXPECT_EQ(heartbeat_outcome_name(beat(tracker, ready)), "Healthy");
    }
    {
        PluginServer stalled({{"startup_delay_ms", 0}, {"plugin_gc_ms", 1234}});
        // Leaves time for startup to finish, since a server that is still starting would hide the
        // stall.
        std::this_thread::sleep_for(300ms);
        auto out = beat(tracker, stalled);
        ASSERT_EQ(heartbeat_outcome_name(out), "HealthyAfterStall");
        EXPECT_EQ(std::get<heartbeat::HealthyAfterStall>(out).duration_ms, 1234u);
    }
    {
        // Both servers refuse the request, and the error text alone decides: "timeout" counts as
        // Frozen, while "busy" is Failed and keeps its text.
        PluginServer reports_timeout({{"plugin_fail", true}, {"plugin_error", "timeout"}});
        EXPECT_EQ(heartbeat_outcome_name(beat(tracker, reports_timeout)), "Frozen");
        PluginServer refuses({{"plugin_fail", true}, {"plugin_error", "busy"}});
        auto out = beat(tracker, refuses);
        ASSERT_EQ(heartbeat_outcome_name(out), "Failed");
        EXPECT_EQ(std::get<heartbeat::Failed>(out).text, "Plugin returned error: busy");
    }
    // Two ways to have no pipe: first a directory without any plugin config, then a valid config
    // whose pipe nobody serves.
    testing::TempDir none("bridge-hb");
    EXPECT_EQ(heartbeat_outcome_name(block_on(bridge_heartbeat(tracker, none.path(), "x", 10s))),
              "PipeUnavailable");
    std::string uuid = new_request_id();
    ASSERT_TRUE(save_bridge_plugin_config(none.path(), new_plugin_config(uuid)).ok());
    EXPECT_EQ(heartbeat_outcome_name(block_on(bridge_heartbeat(tracker, none.path(), uuid, 10s))),
              "PipeUnavailable");
}

TEST(LocalBridgeClient, UnansweredHeartbeatIsFrozenThenInFlightForThirtySeconds) {
    auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    auto start = std::chrono::steady_clock::now();
    // The tracker reads a clock that the test moves by hand, so the thirty seconds pass without
    // waiting. The request's own deadline still runs in real time, which is why the elapsed time
    // is measured separately.
    HeartbeatTracker tracker([now, start] { return start + std::chrono::seconds(now->load()); });
    PluginServer p({{"plugin_hang", true}});

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(heartbeat_outcome_name(beat(tracker, p, 1500ms)), "Frozen");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
    EXPECT_TRUE(tracker.tracked(p.uuid));

    // At 10 s the unanswered heartbeat still counts as in flight, so the next beat must return
    // without touching the pipe; the unchanged count proves it.
    auto sent = p.pipe_lines().size();
    *now = 10;
    EXPECT_EQ(heartbeat_outcome_name(beat(tracker, p, 1500ms)), "InFlight");
    EXPECT_EQ(p.pipe_lines().size(), sent);  // nothing was sent

    *now = 31;
    // 31 s is past the thirty-second window, so a new request goes out, hangs as the first did and
    // is Frozen again, not InFlight.
    EXPECT_EQ(heartbeat_outcome_name(beat(tracker, p, 1500ms)), "Frozen");
    end_heartbeat_tracking(tracker, p.uuid);
    EXPECT_FALSE(tracker.tracked(p.uuid));
}

// The token must not reach a pipe served by another account.
TEST(LocalBridgeClient, PipeOfAnotherUserGetsNoToken) {
    // Only root can switch to another account, which the child process has to do below.
    if (geteuid() != 0) GTEST_SKIP() << "needs to run as root to serve a pipe as another user";
    std::string name = "VelkorControl_" + new_request_id();
    std::string path = bridge_pipe_path(name);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child plays the foreign server and reports by exit code alone: 0 when no request came, 1
    // when accept failed, 2 when the setup failed, 3 when a request arrived. It leaves by _exit so
    // that it never runs the parent's test code or exit handlers.
    pid_t child = fork();
    if (child == 0) {
        // listen() records the identity the client sees, so it comes after the switch of user.
        auto folder = platform::pipe_folder();
        if (!folder.ok()) _exit(2);
        std::string file = *folder + "/" + name;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", file.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
        // The group is changed before the user, because after giving up root the process may no
        // longer change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fd, 4) != 0) _exit(2);
        (void)!write(ready[1], "x", 1);
        int conn = accept(fd, nullptr, nullptr);
        if (conn < 0) _exit(1);
        (void)!write(conn, "{\"ok\":true,\"event\":\"connected\"}\n", 33);
        char buf[256];
        timeval tv{2, 0};
        // Bounds the child's read to two seconds, so it ends even if the client keeps the
        // connection open and sends nothing. A timeout (-1) and a closed connection (0) both count
        // as no request.
        setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssize_t got = read(conn, buf, sizeof buf);
        _exit(got > 0 ? 3 : 0);  // 3: a request arrived
    }
    char c;
    // Blocks until the child is listening; connecting earlier could fail for a reason other than
    // the peer check.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    auto r = bridge_request({name, "secret-token"}, "ping", std::nullopt, 3s);
    int status = 0;
    // The child is reaped before the assertions, as a failing ASSERT would return and leave it
    // behind.
    waitpid(child, &status, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("another user"), std::string::npos) << r.error();
    // The error text shows why the client refused; only this exit code shows that nothing was sent
    // to the other account.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(ready[0]);
    close(ready[1]);
    // A Unix socket's file stays in the folder after its process has ended, so it is removed here.
    std::filesystem::remove(*platform::pipe_folder() + "/" + name);
}

}  // namespace
}  // namespace vam
