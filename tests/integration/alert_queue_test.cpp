// The alert queue: de-duplication, then delivery of queued alerts from a real database to a
// loopback webhook receiver, with its spacing, retries and time limits.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "../support/eventually.hpp"
#include "../support/loopback_http.hpp"
#include "../support/profile_test_support.hpp"
#include "services/alert_queue.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::test {
namespace {

using vam::test::LoopbackHttp;
using namespace std::chrono_literals;

// The queue's printed lines, as "out: ..." and "err: ...".
struct Printed {
    // Mutable so that the const readers can lock it; the queue's thread may add a line at the same
    // moment.
    mutable std::mutex m;
    std::vector<std::string> lines;
    void add(bool error, const std::string& line) {
        std::lock_guard l(m);
        lines.push_back((error ? "err: " : "out: ") + line);
    }
    bool has(const std::string& text) const {
        std::lock_guard l(m);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Polls has(), which takes the lock afresh each time, so the queue can keep printing between
    // polls.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout = 30s) const {
        return testing::eventually([&] { return has(text); }, timeout);
    }
};

// The update service as alerts see it: only a stored context with its trigger.
struct ContextOnly : UpdateAlertInfo {
    bool has_active_session(const std::string&) const override { return false; }
    std::optional<UpdateSessionProgress> get_session_progress(const std::string&) const override {
        return std::nullopt;
    }
    // The same context is returned for any id. Its trigger is what gives the CheckingUpdates alert
    // the wording "after shutdown" in the delivery test.
    std::optional<UpdateAlertContext> get_alert_context(const std::string&) const override {
        return UpdateAlertContext{"game", {}, std::string("shutdown_update_check")};
    }
};

// Three profiles in a test database and a queue that each test builds with its own options.
// Nothing is processed until the test calls start, so alerts can be lined up first and handled as
// one batch.
struct QueueFixture : ::testing::Test {
    ProfileRouter router{false};
    std::shared_ptr<AppState> state = router.state;
    Printed printed;
    std::shared_ptr<AlertQueue> queue;
    // Stands still unless a test moves it. It has no lock, and the one test that moves it never
    // starts the processor.
    std::chrono::system_clock::time_point clock = std::chrono::system_clock::now();
    LoopbackHttp receiver;

    void SetUp() override {
        run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '/i', "
            "'t1');"
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p2', 'Center', '/c', "
            "'t2');"
            "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p3', 'Gen', '/g', 't3')");
    }
    void TearDown() override {
        if (queue) {
            queue->stop();
            // The processor may still be inside a delivery; it prints into this fixture and reads
            // its clock until it lets go of the queue.
            EXPECT_TRUE(
                testing::eventually([&] { return queue.use_count() == 1; }, std::chrono::seconds(60)));
        }
        // Comes after the wait above, because the processor was started with a handle to this
        // state.
        state->clear();
    }
    // Replaces any print and clock the caller set; the other options pass through unchanged.
    void make_queue(AlertQueue::Options o = {}) {
        o.print = [this](bool error, const std::string& line) { printed.add(error, line); };
        o.clock = [this] { return clock; };
        queue = std::make_shared<AlertQueue>(std::move(o));
    }
    void run(const std::string& statements) { router.run(statements); }
    // The texts are pasted into the statement as they are, so they must not hold quotes.
    // prefix_sql is an SQL expression: NULL means no prefix, while '' is a stored empty prefix,
    // and the two give different alert texts.
    void settings(const std::string& uuid, const std::string& discord, const std::string& make = "",
                  const std::string& prefix_sql = "NULL") {
        run("INSERT INTO alert_settings (profile_uuid, discord_webhook_url, make_webhook_url, server_prefix) "
            "VALUES ('" +
            uuid + "', '" + discord + "', '" + make + "', " + prefix_sql + ")");
    }
    void enqueue(const std::string& tracking_id, const std::string& name, ServerStatus status) {
        queue->enqueue(QueuedAlert{tracking_id, name, status, 1});
    }
};

// The queue is never started here, so its size counts exactly the accepted alerts.
TEST_F(QueueFixture, RepeatsInsideTheWindowAreDropped) {
    make_queue();
    enqueue("t1", "Island", ServerStatus::Online);
    clock += 3s;
    enqueue("t1", "Island", ServerStatus::Online);
    EXPECT_TRUE(printed.has("out: Deduplicating alert for Island - Online (last sent 3 seconds ago)"));
    enqueue("t1", "Island", ServerStatus::Starting);  // another key
    clock += 8s;                                      // 11 s after the first accepted one
    // The repeat dropped at 3 s did not renew the window: only 8 s have passed since then, yet
    // this one is accepted because 11 s have passed since the accepted one. The queue now holds
    // Online, Starting, Online.
    enqueue("t1", "Island", ServerStatus::Online);
    EXPECT_TRUE(printed.has("out: Alert enqueued for Island - Online. Queue size: 3"));

    // Forgets every status of t1, not just one. Starting was accepted only 8 s ago and would
    // otherwise be dropped below.
    queue->clear_dedup("t1");
    enqueue("t1", "Island", ServerStatus::Online);
    enqueue("t1", "Island", ServerStatus::Starting);
    clock -= 60s;  // the clock went back: not a repeat
    enqueue("t1", "Island", ServerStatus::Online);
    enqueue("t2", "Center", ServerStatus::Verifying);
    enqueue("t2", "Center", ServerStatus::Verifying);
    // Three before the clearing, then Online, Starting and the Online after the clock moved back,
    // then one of the two Verifying: 3 + 3 + 1 = 7.
    EXPECT_EQ(queue->pending_size(), 7u);
}

TEST_F(QueueFixture, DeliversInArrivalOrderWithFilledTemplates) {
    AlertQueue::Options o;
    // Only t3 has a reason. The spaces around it are there to show that they are trimmed before
    // the text reaches the alert.
    o.shutdown_reason = [](const std::string& id) -> std::optional<std::string> {
        if (id == "t3") return std::string("  maintenance  ");
        return std::nullopt;
    };
    make_queue(o);
    // The three prefix cases: 'EU' replaces the profile name, the empty string yields a server
    // name of '', and NULL falls back to the name Gen.
    settings("p1", receiver.url("/one"), "", "'EU'");
    settings("p2", receiver.url("/two"), receiver.url("/make"), "''");
    settings("p3", receiver.url("/three"));
    run("UPDATE alert_messages SET title = '{server_name} at {timestamp}' WHERE alert_type = "
        "'server_online'");
    receiver.answer("/two", {500});  // Discord fails, Make carries the alert: no retry

    // All five are queued before the start, so the processor takes them as a single batch.
    enqueue("t1", "Island", ServerStatus::Online);
    enqueue("t2", "Center", ServerStatus::Offline);
    enqueue("t3", "Gen", ServerStatus::Stopping);
    enqueue("t1", "Island", ServerStatus::CheckingUpdates);
    enqueue("t2", "Center", ServerStatus::Verifying);  // nothing to send
    state->manage<UpdateAlertInfo>(std::make_shared<ContextOnly>());
    queue->start(ipc::AppHandle{state, nullptr});
    // Verifying is last in the batch, so its line means that the four alerts before it have been
    // dealt with.
    ASSERT_TRUE(printed.wait_for("No alert sent for Center - Verifying: no alert is sent for this status"));

    auto reqs = receiver.requests();
    // One each for Island Online, Gen and Island CheckingUpdates, and two for Center, whose failed
    // Discord post is followed by the Make post.
    ASSERT_EQ(reqs.size(), 5u);
    EXPECT_EQ(reqs[4].json()["embeds"][0]["description"],
              "Your ARK server 'EU' is checking for available updates after shutdown...");
    EXPECT_EQ(reqs[0].path, "/one");
    EXPECT_EQ(reqs[1].path, "/two");
    EXPECT_EQ(reqs[2].path, "/make");
    EXPECT_EQ(reqs[3].path, "/three");
    // The pause is checked between alerts: from Island to Center's first post, and from Center's
    // last post to Gen. The two posts of one alert are not held to it.
    EXPECT_GE(reqs[1].at - reqs[0].at, 450ms);
    EXPECT_GE(reqs[3].at - reqs[2].at, 450ms);

    auto online = reqs[0].json()["embeds"][0];
    EXPECT_TRUE(std::regex_match(online["title"].get<std::string>(),
                                 std::regex(R"(EU at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << online["title"];
    EXPECT_EQ(online["description"], "Your ARK server 'EU' is now online and ready for players!");
    EXPECT_EQ(online["color"], 0x00FF00);
    EXPECT_EQ(reqs[2].json()["message"], "Your ARK server '' is now offline.");
    EXPECT_EQ(reqs[3].json()["embeds"][0]["description"],
              "Your ARK server 'Gen' is shutting down...\n\nReason: maintenance");
    EXPECT_TRUE(printed.has("out: Alert delivery successful for Center - Offline (1 webhooks sent)"));
    // One webhook that works is enough for the alert to count as delivered; a retry would post to
    // Make a second time.
    EXPECT_FALSE(printed.has("Retrying"));
    EXPECT_TRUE(printed.has("out: Alert queue processor started (rate limit: 100ms)"));
    EXPECT_TRUE(printed.has("out: Processing 5 alert(s) sequentially"));

    // A later alert wakes the waiting processor; a disabled or missing row, or one without any
    // destination, sends nothing and says why.
    run("UPDATE alert_settings SET enabled = 0 WHERE profile_uuid = 'p1'");
    // Each alert from here on uses a status not yet queued for its id, so de-duplication cannot be
    // the reason that nothing is sent. The row is changed before the alert is queued, since the
    // processor may pick it up at once.
    enqueue("t1", "Island", ServerStatus::Starting);
    run("DELETE FROM alert_settings WHERE profile_uuid = 'p3'");
    enqueue("t3", "Gen", ServerStatus::Online);
    run("UPDATE alert_settings SET discord_webhook_url = '', make_webhook_url = NULL WHERE profile_uuid = "
        "'p2'");
    enqueue("t2", "Center", ServerStatus::Online);
    // An id without a profile is an error, not a quiet skip. It is queued last, so waiting for its
    // line also covers the three alerts before it.
    enqueue("t9", "Ghost", ServerStatus::Online);
    ASSERT_TRUE(printed.wait_for(
        "err: Failed to process alert for Ghost - Online: No profile found for tracking ID: t9"));
    EXPECT_TRUE(printed.has("out: No alert sent for Island - Starting: alerts are disabled for this server"));
    EXPECT_TRUE(printed.has("out: No alert sent for Gen - Online: no alert settings for this server"));
    EXPECT_TRUE(printed.has(
        "out: No alert sent for Center - Online: no alert destination is configured for this server"));
    EXPECT_FALSE(printed.has("Alert sent successfully for Island - Starting"));
    EXPECT_FALSE(printed.has("Alert sent successfully for Center - Online"));
    // Still the five from the first batch.
    EXPECT_EQ(receiver.requests().size(), 5u);
}

// Without a reason lookup of its own, the queue reads the application's shutdown sessions.
TEST_F(QueueFixture, StoppingAlertCarriesTheReasonOfTheActiveShutdown) {
    make_queue();
    settings("p1", receiver.url("/one"), "", "'EU'");
    const ipc::AppHandle app{state, nullptr};
    {
        // The guard lives only in this block. Held any longer, it would keep the sessions locked
        // while the processor looks for the reason.
        auto g = commands::server_management::shutdown_sessions(app).lock();
        ASSERT_TRUE(g.ok());
        commands::server_management::ShutdownSession s;
        s.profile_uuid = "p1";
        s.tracking_id = "t1";
        s.reason = "R2 check";
        (**g)["p1_1"] = s;
    }
    enqueue("t1", "Island", ServerStatus::Stopping);
    queue->start(app);
    ASSERT_TRUE(receiver.wait_for(1, 20s));
    EXPECT_EQ(receiver.requests()[0].json()["embeds"][0]["description"],
              "Your ARK server 'EU' is shutting down...\n\nReason: R2 check");
}

TEST_F(QueueFixture, FailedAlertIsRetriedAfterFourAndEightSeconds) {
    make_queue();
    settings("p1", receiver.url("/down"));
    // A single listed status answers all three attempts.
    receiver.answer("/down", {500});
    enqueue("t1", "Island", ServerStatus::Online);
    queue->start(ipc::AppHandle{state, nullptr});
    // The retry delays alone add up to 4 + 8 = 12 s, hence a limit above the default 30 s.
    ASSERT_TRUE(printed.wait_for("ALERT FAILED PERMANENTLY", 60s));
    auto reqs = receiver.requests();
    // The first attempt and two retries.
    ASSERT_EQ(reqs.size(), 3u);
    // About +4 s and +8 s, plus the batch pauses; generous bounds for a loaded machine.
    EXPECT_GE(reqs[1].at - reqs[0].at, 4s);
    EXPECT_LT(reqs[1].at - reqs[0].at, 7s);
    EXPECT_GE(reqs[2].at - reqs[1].at, 8s);
    EXPECT_LT(reqs[2].at - reqs[1].at, 11s);
    EXPECT_TRUE(printed.has("out: Retrying alert in 4s (attempt 2/3) for Island - Online"));
    EXPECT_TRUE(printed.has("out: Retrying alert in 8s (attempt 3/3) for Island - Online"));
    EXPECT_TRUE(
        printed.has("err: ALERT FAILED PERMANENTLY after 3 attempts for Island - Online: All webhooks "
                    "failed: Discord: Discord webhook failed with status: 500 Internal Server Error"));
}

TEST_F(QueueFixture, SilentWebhookTimesOutAndTheNextAlertStillGoesOut) {
    // Accepts requests but never answers, so only the queue's own time limit ends an attempt.
    LoopbackHttp silent(LoopbackHttp::kNever);
    AlertQueue::Options o;
    o.request_timeout = 1s;
    // A flat 200 ms for every attempt in place of the usual 4 s and 8 s, to keep the test short.
    o.retry_delay = [](std::uint8_t) { return 200ms; };
    make_queue(o);
    settings("p1", silent.url("/api/webhooks/1/SECRET"));
    settings("p2", receiver.url("/ok"));
    enqueue("t1", "Island", ServerStatus::Online);
    enqueue("t2", "Center", ServerStatus::Online);
    const auto started = std::chrono::steady_clock::now();
    queue->start(ipc::AppHandle{state, nullptr});
    ASSERT_TRUE(receiver.wait_for(1, 20s));
    // Island is first in the queue and uses up its 1 s limit on each attempt; Center must get
    // through in spite of that.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    ASSERT_TRUE(printed.wait_for("ALERT FAILED PERMANENTLY after 3 attempts for Island - Online", 30s));
    // Each of the three attempts really reached the receiver, so the failures come from the
    // missing answer.
    EXPECT_EQ(silent.requests().size(), 3u);
    // The webhook address ends in this word, and no printed line, including the failure texts, may
    // repeat it.
    EXPECT_FALSE(printed.has("SECRET"));
}

}  // namespace
}  // namespace vam::test
