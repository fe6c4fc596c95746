// Our Discord gateway client against the loopback Discord stand-in over a real WebSocket: IDENTIFY,
// heartbeats at HELLO's interval, RESUME after a dead connection or RECONNECT, a new IDENTIFY after an
// invalid session, the closes that end the client, and a shutdown that Discord never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "../fakes/discord/fake_discord.hpp"
#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "runtime/runtime.hpp"
#include "services/discord/gateway.hpp"
#include "services/discord/rest.hpp"

namespace vam::test {
namespace {

using std::chrono::milliseconds;

// Runs one gateway client against the loopback Discord and checks it from both ends: the frames
// the fake server recorded, and the events the client passed to its callback. start() fetches the
// address over REST, spawns run() on the runtime and keeps its outcome in ended, which tests wait
// on and TearDown uses to stop the client. The callback writes events while the test thread reads
// it, so both sides take events_m. Options and the fake's settings have to be in place before
// start().
struct GatewayRun : ::testing::Test {
    FakeDiscord discord;
    std::mutex events_m;
    std::vector<std::pair<std::string, Json>> events;
    std::shared_ptr<discord::Gateway> gateway;
    std::future<Status> ended;

    // Short waits, and every connection counted stable so that it reconnects at once; a test
    // changes what it needs before start().
    discord::GatewayOptions options = [] {
        discord::GatewayOptions o;
        o.token = "Bot tok-gw";
        // A fixed value in place of chance, so that the waits come out alike on each run.
        o.jitter = [] { return 0.5; };
        o.first_backoff = milliseconds(150);
        o.stable_after = milliseconds(0);
        return o;
    }();

    void start() {
        gateway = discord::Gateway::create(options, [this](const std::string& t, const Json& d) {
            std::lock_guard l(events_m);
            events.emplace_back(t, d);
        });
        discord::RestClient rest{discord::RestOptions{discord.api_base(), "tok-gw"}};
        auto url = block_on(rest.get_gateway_url());
        // A failure here returns from start() alone; ended then stays invalid, and TearDown has
        // nothing to wait for.
        ASSERT_TRUE(url.ok()) << url.error();
        ended = asio::co_spawn(Runtime::get().io(), gateway->run(*url), asio::use_future);
    }
    void TearDown() override {
        // The future is invalid when start() did not get as far as spawning, and also once a test
        // took the result with get(), which empties it. In both cases no run is left to stop.
        // Otherwise the wait below is needed, because the event callback captured this fixture.
        if (!ended.valid()) return;
        gateway->shutdown();
        EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    bool saw_event(const std::string& name) {
        std::lock_guard l(events_m);
        return std::any_of(events.begin(), events.end(), [&](auto& e) { return e.first == name; });
    }
    // Two closes soon after opening: the second new connection comes after twice the first wait,
    // and each resumes the one session.
    void gateway_backoff_check() {
        auto first = frame(2, 1);
        ASSERT_TRUE(first);
        ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
        discord.close_with(4000);
        auto second = frame(6, 2);
        ASSERT_TRUE(second);
        discord.close_with(4000);
        auto third = frame(6, 3);
        ASSERT_TRUE(third);
        // Both are lower bounds, so a slow machine cannot fail them. Each gap starts at the
        // earlier frame, which arrives before the close that follows it, so it covers at least the
        // whole wait: 150 ms, then 2 x 150 = 300 ms.
        EXPECT_GE(second->at - first->at, milliseconds(150));
        EXPECT_GE(third->at - second->at, milliseconds(300));
        EXPECT_EQ(third->json["d"]["session_id"], "fake-session-1");
    }
    // The first frame of `op` sent on connection `connection`, waiting for it.
    std::optional<FakeDiscord::Frame> frame(int op, int connection) {
        std::optional<FakeDiscord::Frame> found;
        discord.wait_until([&] {
            for (auto& f : discord.frames_with_op(op))
                if (f.connection == connection) {
                    found = f;
                    return true;
                }
            return false;
        });
        // Still empty when the wait ran out, so callers assert on it before they dereference it.
        return found;
    }
};

TEST_F(GatewayRun, IdentifiesThenBeatsAtTheHelloInterval) {
    discord.set_hello_interval(milliseconds(200));
    start();
    auto identify = frame(2, 1);
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->json["d"]["intents"], 513);
    EXPECT_EQ(identify->json["d"]["token"], "tok-gw");
    ASSERT_TRUE(discord.wait_until([&] { return discord.frames_with_op(1).size() >= 3; }));
    auto beats = discord.frames_with_op(1);
    EXPECT_EQ(beats[1].json["d"], 1);                         // the sequence of READY
    // Half of the 200 ms interval, which leaves room for a beat that was delivered late.
    EXPECT_GE(beats[2].at - beats[1].at, milliseconds(100));  // not sent back to back
    EXPECT_EQ(gateway->session_id(), "fake-session-1");
    EXPECT_EQ(gateway->bot_user_id(), discord.bot_user_id);

    discord.dispatch("INTERACTION_CREATE", Json{{"id", "42"}});
    ASSERT_TRUE(testing::eventually([&] { return saw_event("INTERACTION_CREATE"); }));
    EXPECT_TRUE(saw_event("READY"));

    gateway->shutdown();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ended.get().ok());
    ASSERT_TRUE(discord.wait_until([&] { return !discord.frames_with_op(-1).empty(); }));
    // The fake files the client's close frame under op -1; 1000 is the WebSocket code for a normal
    // closure.
    EXPECT_EQ(discord.frames_with_op(-1)[0].close_code, 1000);
}

// A burst of clicks keeps every task worker busy; the next frame is still read at once, not after
// the work queued before it.
TEST_F(GatewayRun, ReadsFramesWhileEveryTaskWorkerIsBusy) {
    start();
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<unsigned> busy{0};
    const unsigned workers = Runtime::get().worker_count();
    for (unsigned i = 0; i < workers; ++i)
        asio::post(Runtime::get().io(), [&busy, released] {
            ++busy;
            released.wait();
        });
    // Frees the workers on every way out of the test body, a failed ASSERT included. It has to
    // happen before TearDown, since the shutdown needs workers to run on.
    struct Release {
        std::promise<void>& p;
        ~Release() { p.set_value(); }
    } release_at_end{release};
    // With a worker still free, the event below could arrive through it and the test would prove
    // nothing.
    ASSERT_TRUE(testing::eventually([&] { return busy == workers; }));

    discord.dispatch("INTERACTION_CREATE", Json{{"id", "43"}});
    EXPECT_TRUE(testing::eventually([&] { return saw_event("INTERACTION_CREATE"); }, milliseconds(5000)));
}

TEST_F(GatewayRun, ResumesAfterMissedAcksAndAfterReconnect) {
    discord.set_hello_interval(milliseconds(100));
    start();
    ASSERT_TRUE(frame(2, 1));
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
    discord.dispatch("MESSAGE_CREATE", Json::object());  // sequence 2
    // The event must have reached the client before the connection dies; otherwise RESUME could
    // carry sequence 1, that of READY, instead of 2.
    ASSERT_TRUE(testing::eventually([&] { return saw_event("MESSAGE_CREATE"); }));

    discord.drop_acks(true);
    auto resume = frame(6, 2);
    ASSERT_TRUE(resume);
    // Acks have to flow again, or the resumed connection would be given up for the same reason as
    // the first.
    discord.drop_acks(false);
    EXPECT_EQ(resume->json["d"]["session_id"], "fake-session-1");
    EXPECT_EQ(resume->json["d"]["seq"], 2);
    EXPECT_EQ(resume->json["d"]["token"], "tok-gw");
    ASSERT_TRUE(testing::eventually([&] { return saw_event("RESUMED"); }));

    discord.send_op(7);
    auto again = frame(6, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->json["d"]["seq"], 3);  // RESUMED counted
    // Still the one IDENTIFY of the first connection: both later connections resumed.
    EXPECT_TRUE(discord.frames_with_op(2).size() == 1u);
}

TEST_F(GatewayRun, IdentifiesAnewAfterAnInvalidSession) {
    discord.set_hello_interval(milliseconds(5000));
    start();
    ASSERT_TRUE(frame(2, 1));
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
    discord.send_op(9, true);  // resumable
    ASSERT_TRUE(frame(6, 2));
    discord.send_op(9, false);  // not resumable
    auto identify = frame(2, 3);
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->json["d"]["intents"], 513);
}

TEST_F(GatewayRun, ReconnectsOnOtherClosesAndEndsOnAFatalOne) {
    discord.set_hello_interval(milliseconds(5000));
    start();
    ASSERT_TRUE(frame(2, 1));
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
    discord.close_with(4000);
    ASSERT_TRUE(frame(6, 2));
    discord.close_with(4004);
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto result = ended.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(
        result.error(),
        "Discord gateway closed the connection with code 4004: Authentication failed (invalid bot token)");
    // The first connection and the one after code 4000; the fatal 4004 brought no third.
    EXPECT_EQ(discord.connections(), 2);
}

TEST_F(GatewayRun, WaitsLongerEachTimeAConnectionDropsSoonAfterOpening) {
    discord.set_hello_interval(milliseconds(5000));
    // No connection of this test lives for a minute, so each drop counts as early and the wait
    // grows. The fixture's value of 0 would count each one as stable.
    options.stable_after = milliseconds(60000);
    start();
    gateway_backoff_check();
}

TEST_F(GatewayRun, ShutdownEndsWhenTheCloseIsNeverAnswered) {
    discord.set_hello_interval(milliseconds(30000));
    options.close_timeout = milliseconds(300);
    start();
    ASSERT_TRUE(frame(2, 1));
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
    discord.stop_reading();
    const auto asked = std::chrono::steady_clock::now();
    gateway->shutdown();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ended.get().ok());
    // Far above the 300 ms close timeout, yet far below the 30 s heartbeat interval, so an end
    // brought about by a heartbeat would come too late.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
}

TEST_F(GatewayRun, SpeaksTlsAndChecksTheCertificate) {
    discord.enable_tls();
    // The fake's own certificate is trusted through this option alone; the next test leaves it out
    // and the handshake fails.
    options.extra_ca_pem = discord.tls_certificate();
    start();
    auto identify = frame(2, 1);
    ASSERT_TRUE(identify);
    EXPECT_EQ(identify->json["d"]["intents"], 513);
    ASSERT_TRUE(testing::eventually([&] { return saw_event("READY"); }));
}

TEST_F(GatewayRun, RefusesACertificateItDoesNotTrust) {
    LogCapture log("services::discord");
    discord.enable_tls();
    start();
    EXPECT_TRUE(testing::eventually(
        [&] { return log.contains("[DISCORD] Gateway connection failed: TLS handshake"); }));
    EXPECT_EQ(discord.connections(), 0);
}

TEST(GatewayAddress, PlainWebSocketOnlyToThisMachine) {
    auto gateway =
        discord::Gateway::create(discord::GatewayOptions{}, [](const std::string&, const Json&) {});
    // Both addresses are refused by run() itself: the first for plain ws to another host, the
    // second for a scheme that is not a WebSocket one, although it points at this machine.
    EXPECT_EQ(block_on(gateway->run("ws://gateway.example/")).error(),
              "Discord gateway address must use TLS");
    EXPECT_EQ(block_on(gateway->run("http://127.0.0.1/")).error(), "Discord gateway address is not usable");
    EXPECT_FALSE(discord::fatal_close_text(4000));
    for (std::uint16_t code : {4004, 4010, 4011, 4012, 4013, 4014})
        EXPECT_TRUE(discord::fatal_close_text(code)) << code;
}

}  // namespace
}  // namespace vam::test
