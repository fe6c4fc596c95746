/*
 * Checks the registry of shutdown sessions kept in the app state: progress figures and their JSON,
 * lookups by profile, tracking id and session id, the player count override and the forced
 * completion. A test puts ready-made sessions into the locked map, calls the function under test
 * and reads a copy back under the lock to see what changed. The server process is replaced by
 * callbacks registered in the app state, so no real process is touched. A test without the fixture
 * covers the text form of an optional reason.
 */
#include <gtest/gtest.h>

#include "commands/server_management/graceful_shutdown.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "ipc/events.hpp"
#include "model/json.hpp"
#include "runtime/app_state.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::commands::server_management {
namespace {

// The figures are chosen to fit the tests: 450 of 600 seconds left is 25 percent done, and more
// than enough time for the player count override to act. The tracking id is the profile id behind
// "t-", so one argument fixes both keys the lookups use.
ShutdownSession session(const std::string& uuid, bool active = true) {
    ShutdownSession s;
    s.profile_uuid = uuid;
    s.tracking_id = "t-" + uuid;
    s.total_duration_seconds = 600;
    s.remaining_seconds = 450;
    s.is_active = active;
    s.players_checked = true;
    s.install_path = "/srv/" + uuid;
    return s;
}

class ShutdownSessionsTest : public ::testing::Test {
  protected:
    void SetUp() override { app = ipc::make_app_handle(std::make_shared<AppState>()); }
    // Drops what a test registered, such as callbacks that refer to its local variables: those are
    // gone by now, so the callbacks must not be called again.
    void TearDown() override { app.state->clear(); }
    // Replaces a session already stored under the id, which lets a loop reuse one id. A failed
    // assertion leaves only this helper, not the calling test.
    void put(const std::string& id, ShutdownSession s) {
        auto g = shutdown_sessions(app).lock();
        ASSERT_TRUE(g.ok());
        (**g)[id] = std::move(s);
    }
    // Hands out a copy, so the caller reads it after the lock is released. The id must exist, as
    // `at` throws otherwise, and the lock must not be poisoned.
    ShutdownSession get(const std::string& id) {
        auto g = shutdown_sessions(app).lock();
        return (*g)->at(id);
    }
    ipc::AppHandle app;
};

TEST_F(ShutdownSessionsTest, ProgressAndItsJsonLayout) {
    auto s = session("p1");
    // Progress is the part already elapsed: (600 - 450) / 600 = 0.25, so 25 percent.
    EXPECT_FLOAT_EQ(shutdown_progress_percentage(s), 25.0f);
    // With a total of 0 the same formula would divide zero by zero; the expected progress is 0,
    // not NaN.
    s.total_duration_seconds = 0;
    s.remaining_seconds = 0;
    EXPECT_EQ(shutdown_progress_percentage(s), 0.0f);

    s = session("p1");
    s.messages_sent = {"first", "second"};
    auto p = make_shutdown_progress(s);
    // The current message is the last one sent, and blank while none has been sent.
    EXPECT_EQ(p.current_message, "second");
    EXPECT_EQ(make_shutdown_progress(session("p1")).current_message, "");
    // Comparing the whole text pins the order of the keys too, and that unset reasons are written
    // as null instead of being left out.
    EXPECT_EQ(
        json_write(to_json(p)),
        R"({"session":{"profile_uuid":"p1","tracking_id":"t-p1","mode":"Graceful","start_time":0,)"
        R"("total_duration_seconds":600,"remaining_seconds":450,"is_active":true,"players_checked":true,)"
        R"("last_player_count":0,"messages_sent":["first","second"],"shutdown_status":"Countdown",)"
        R"("install_path":"/srv/p1","is_update_related":false,"restart_on_complete":false,)"
        R"("check_for_updates":false,"reason":null,"cancel_reason":null,"force_immediate_shutdown":false},)"
        R"("current_message":"second","players_online":0,"progress_percentage":25.0})");
}

TEST_F(ShutdownSessionsTest, LookupsSkipInactiveSessionsAndSurviveABrokenLock) {
    auto& reg = shutdown_sessions(app);
    auto done = session("p1", false);
    done.reason = "old";
    put("p1_1", done);
    // Profile and tracking id both match p1_1, so only its inactive state can make these lookups
    // come back with nothing.
    EXPECT_EQ(find_active_session_id(reg, "p1"), std::nullopt);
    EXPECT_EQ(get_active_shutdown_reason(reg, "t-p1"), std::nullopt);
    auto running = session("p1");
    running.reason = "patch";
    put("p1_2", running);
    EXPECT_EQ(find_active_session_id(reg, "p1"), "p1_2");
    EXPECT_EQ(get_active_shutdown_reason(reg, "t-p1"), "patch");
    // A finished session can still be read by id.
    EXPECT_FALSE(get_shutdown_progress_by_session(reg, "p1_1")->session.is_active);
    EXPECT_EQ(get_shutdown_progress_by_session(reg, "nope").error(), "Session not found");

    // From here on locking the registry fails. The lookup that returns an optional can only answer
    // "none", while the functions that return a result pass the lock error on.
    reg.poison_for_test();
    EXPECT_EQ(find_active_session_id(reg, "p1"), std::nullopt);
    EXPECT_EQ(get_shutdown_progress_by_session(reg, "p1_2").error(),
              "Lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(update_shutdown_player_count_impl(app, "p1_2", 0).error(),
              "Lock error: poisoned lock: another task failed inside");
}

TEST_F(ShutdownSessionsTest, PlayerCountOverrideEndsTheCountdownOnlyWhenItShould) {
    struct Case {
        std::uint32_t count;
        bool players_checked;
        std::uint64_t remaining;
        bool ends;
    };
    // The countdown ends early only when all three conditions hold: no players, a count that was
    // really checked, and more than 10 seconds left. The last two rows pin that edge: 10 runs on,
    // 11 is cut short.
    const Case cases[] = {
        {3, true, 300, false}, {0, false, 300, false}, {0, true, 10, false}, {0, true, 11, true}};
    for (const auto& c : cases) {
        auto s = session("p1");
        s.players_checked = c.players_checked;
        s.remaining_seconds = c.remaining;
        // Putting a fresh session under the same id also empties its message list, so the size
        // checked below counts this row's messages alone.
        put("p1_1", s);
        auto r = update_shutdown_player_count_impl(app, "p1_1", c.count);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, c.ends);
        auto after = get("p1_1");
        EXPECT_EQ(after.last_player_count, c.count);
        EXPECT_EQ(after.force_immediate_shutdown, c.ends);
        // Ending early sets the remaining time to 0, raises the force flag and records one
        // message. Otherwise the new count is stored and these three stay as they were.
        EXPECT_EQ(after.remaining_seconds, c.ends ? 0 : c.remaining);
        EXPECT_EQ(after.messages_sent.size(), c.ends ? 1u : 0u);
    }
    EXPECT_EQ(update_shutdown_player_count_impl(app, "missing", 0).error(), "Session not found");
}

TEST_F(ShutdownSessionsTest, ForceCompleteKillsTheServerAndCompletesTheSession) {
    std::vector<std::uint32_t> killed;
    bool kill_ok = true;
    ShutdownPeers peers;
    std::optional<std::uint32_t> pid = 4242;
    peers.find_loose_server_pid = [&](const std::string& t) { return t == "t-p1" ? pid : std::nullopt; };
    peers.kill_process = [&](std::uint32_t p) {
        killed.push_back(p);
        return kill_ok;
    };
    app.state->manage<ShutdownPeers>(std::make_shared<ShutdownPeers>(peers));

    put("p1_1", session("p1"));
    ASSERT_TRUE(force_complete_shutdown_impl(app, "p1_1").ok());
    EXPECT_EQ(killed, std::vector<std::uint32_t>{4242});
    auto s = get("p1_1");
    EXPECT_EQ(s.shutdown_status, ShutdownStatus::Completed);
    EXPECT_FALSE(s.is_active);
    EXPECT_EQ(s.remaining_seconds, 0u);
    // The second message is added only once the kill has succeeded, so the pair also shows the
    // order of the steps.
    EXPECT_EQ(s.messages_sent, (std::vector<std::string>{"Force shutdown initiated - killing server process",
                                                         "Server process terminated successfully"}));

    // A kill that fails leaves the session shutting.
    kill_ok = false;
    put("p1_2", session("p1"));
    EXPECT_EQ(force_complete_shutdown_impl(app, "p1_2").error(), "Failed to kill server process");
    EXPECT_EQ(get("p1_2").shutdown_status, ShutdownStatus::Shutting);
    EXPECT_TRUE(get("p1_2").is_active);

    // The server already gone: nothing to kill, the session still completes.
    pid.reset();
    // The failed attempt recorded its pid as well, so the list is emptied to make the check below
    // speak for the third session alone.
    killed.clear();
    put("p1_3", session("p1"));
    ASSERT_TRUE(force_complete_shutdown_impl(app, "p1_3").ok());
    EXPECT_TRUE(killed.empty());
    EXPECT_EQ(get("p1_3").shutdown_status, ShutdownStatus::Completed);
    EXPECT_EQ(force_complete_shutdown_impl(app, "missing").error(), "Session not found");
}

TEST(ShutdownOptionText, WritesTheReasonAsTheLogsShowIt) {
    EXPECT_EQ(option_text(std::nullopt), "None");
    // A present reason is wrapped in Some and quoted. The quote, the backslash and the line break
    // inside it each come out as two characters, so the result stays on one log line.
    EXPECT_EQ(option_text(std::string("say \"hi\"\\\n")), R"(Some("say \"hi\"\\\n"))");
}

}  // namespace
}  // namespace vam::commands::server_management
