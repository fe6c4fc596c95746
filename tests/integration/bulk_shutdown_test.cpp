/*
 * Sends bulk shutdown requests for several fake servers and checks the reply, the events and the
 * commands each server received. The fixture prepares timing and settings, a test adds and starts
 * its servers, and run() posts the request and returns the raw reply. Servers are taken in list
 * order, and each ends up as stopped, skipped when not online, or failed. The three working modes
 * differ in what a server gets to see: a countdown with warnings, a save and exit, or nothing at
 * all.
 */
#include <gtest/gtest.h>

#include "shutdown_fixture.hpp"

namespace vam::testing {
namespace {

class BulkShutdownTest : public ShutdownFixture {
  protected:
    // The base set-up has to run first, as the calls after it build on what it creates.
    void SetUp() override {
        ShutdownFixture::SetUp();
        install_peers();
        use_timing(fast_timing(60));
        store_settings(1, false);
    }
    // The reply as written, members in their order.
    std::string run(const std::vector<std::string>& uuids, const std::string& mode, bool restart = false) {
        // The reason and the update check are the same for all tests; only the servers, the mode
        // and the restart vary. The text is returned unparsed so that tests also pin the order of
        // the reply's members.
        return body_ok("bulk_shutdown_servers", {{"options",
                                                  {{"profileUuids", uuids},
                                                   {"mode", mode},
                                                   {"reason", "maintenance"},
                                                   {"checkForUpdates", false},
                                                   {"restartAfterShutdown", restart}}}});
    }
    // The progress events as "name:status:completed".
    std::vector<std::string> progress_lines() {
        // `completed` counts the servers already dealt with, so one server's "starting" and final
        // lines differ by one.
        std::vector<std::string> out;
        for (const auto& p : events("bulk_shutdown_progress"))
            out.push_back(p["currentProfileName"].get<std::string>() + ":" +
                          p["currentStatus"].get<std::string>() + ":" +
                          std::to_string(p["completed"].get<int>()));
        return out;
    }
};

TEST_F(BulkShutdownTest, GracefulModeShutsDownEveryOnlineServerAndSkipsTheRest) {
    auto& a = add_server("alpha");
    auto& b = add_server("bravo");
    auto& c = add_server("charlie");
    start(a);
    start(b);
    // "ghost" has no profile and charlie was never started, which gives one failure and one skip
    // beside the two stops.
    auto result = run({a.uuid, "ghost", b.uuid, c.uuid}, "graceful");
    EXPECT_EQ(result, R"({"stopped":2,"skipped":1,"failed":1,"errors":["Profile not found: ghost"]})");
    const std::vector<Json> started{
        Json{{"mode", "graceful"}, {"restartAfterShutdown", false}, {"total", 4}}};
    EXPECT_EQ(events("bulk_shutdown_started"), started);
    // The unknown uuid has no name to report and sends no progress, but it still counts: alpha
    // ends at 1 and bravo starts at 2.
    EXPECT_EQ(progress_lines(),
              (std::vector<std::string>{"alpha:starting:0", "alpha:completed:1", "bravo:starting:2",
                                        "bravo:completed:3", "charlie:starting:3", "charlie:skipped:4"}));
    EXPECT_EQ(events("bulk_shutdown_completed").size(), 1u);
    // Both countdowns run side by side to their end, with the reason in their warnings.
    ASSERT_TRUE(eventually([&] { return events("shutdown_complete").size() == 2; }));
    // Only the first and last commands are fixed here: the warning opens the countdown and DoExit
    // ends it.
    for (auto* s : {&a, &b}) {
        auto commands = in_game(*s->fake);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), "ServerChat Down in 1 minute.\nReason: maintenance");
        EXPECT_EQ(commands.back(), "DoExit");
    }
}

TEST_F(BulkShutdownTest, ImmediateModeSavesAndEndsEachOnlineServer) {
    auto& a = add_server("alpha");
    auto& b = add_server("bravo");
    start(a);
    start(b);
    EXPECT_EQ(run({a.uuid, b.uuid}, "immediate"), R"({"stopped":2,"skipped":0,"failed":0,"errors":[]})");
    for (auto* s : {&a, &b}) {
        auto commands = in_game(*s->fake);
        EXPECT_EQ(commands, (std::vector<std::string>{"SaveWorld", "DoExit"}));
        // Read straight after the reply, without waiting: in this mode the status is already
        // Offline when the command returns.
        EXPECT_EQ(status(s->tracking_id), ServerStatus::Offline);
        (void)s->fake->wait_for_exit(std::chrono::seconds(5));
    }
}

// A kill ends the processes without a word to the players; with restart each server comes back
// through the start sequence before the next one is taken up.
TEST_F(BulkShutdownTest, KillModeEndsEachOnlineServerAndRestartsItWhenAsked) {
    auto& a = add_server("alpha");
    auto& b = add_server("bravo");
    start(a);
    start(b);
    // Kept before the kill, because the fakes are started again further down and then report other
    // pids.
    const std::vector<std::int64_t> first{a.fake->pid(), b.fake->pid()};
    EXPECT_EQ(run({a.uuid, b.uuid}, "kill"), R"({"stopped":2,"skipped":0,"failed":0,"errors":[]})");
    EXPECT_EQ(progress_lines(), (std::vector<std::string>{"alpha:starting:0", "alpha:completed:1",
                                                          "bravo:starting:1", "bravo:completed:2"}));
    for (auto* s : {&a, &b}) {
        EXPECT_EQ(status(s->tracking_id), ServerStatus::Offline);
        // Not even SaveWorld is sent, unlike in immediate mode.
        EXPECT_TRUE(in_game(*s->fake).empty());
        (void)s->fake->wait_for_exit(std::chrono::seconds(5));
    }
    for (auto pid : first) EXPECT_FALSE(process_alive(pid));

    // The second start of each server; the restart asked for below is the third.
    start(a);
    start(b);
    EXPECT_EQ(run({a.uuid, b.uuid}, "kill", true), R"({"stopped":2,"skipped":0,"failed":0,"errors":[]})");
    for (auto* s : {&a, &b}) {
        ASSERT_TRUE(becomes(s->tracking_id, ServerStatus::Online)) << s->name;
        auto pid = sm::find_server_pid(s->tracking_id, sm::take_game_process_snapshot());
        ASSERT_TRUE(pid) << s->name;
        // The server is looked up by its tracking id among the running processes; a different pid
        // shows that it is a new process and not a survivor of the kill.
        EXPECT_NE(static_cast<std::int64_t>(*pid), s->fake->pid());
        // Two starts by the test and one by the restart.
        EXPECT_EQ(s->fake->count("start"), 3u);
    }
    EXPECT_TRUE(events("restart_failed").empty());
}

TEST_F(BulkShutdownTest, UnknownModeFailsForEachOnlineServerOnly) {
    auto& a = add_server("alpha");
    auto& b = add_server("bravo");
    auto& c = add_server("charlie");
    start(a);
    start(b);
    // Mode names are case-sensitive, so "Graceful" is unknown. Charlie is offline and skipped
    // before its mode matters, leaving errors for alpha and bravo alone.
    auto result = run({a.uuid, b.uuid, c.uuid}, "Graceful");
    EXPECT_EQ(result, R"({"stopped":0,"skipped":1,"failed":2,"errors":["alpha: Unknown shutdown mode: )"
                      R"(Graceful","bravo: Unknown shutdown mode: Graceful"]})");
    EXPECT_TRUE(in_game(*a.fake).empty());
    EXPECT_EQ(status(a.tracking_id), ServerStatus::Online);
    // Nobody online: a wrong mode is never noticed.
    a.fake->stop();
    b.fake->stop();
    // Both must be seen as Offline before the next request; a server still counted as Online would
    // fail on the mode instead of being skipped.
    ASSERT_TRUE(becomes(a.tracking_id, ServerStatus::Offline));
    ASSERT_TRUE(becomes(b.tracking_id, ServerStatus::Offline));
    EXPECT_EQ((run({a.uuid, b.uuid}, "nonsense")), R"({"stopped":0,"skipped":2,"failed":0,"errors":[]})");
}

TEST_F(BulkShutdownTest, EmptyListStillReportsStartAndEnd) {
    // With no servers there is nothing to report progress on, so all counts stay 0, yet the start
    // and end events are still sent once.
    EXPECT_EQ((run({}, "kill")), R"({"stopped":0,"skipped":0,"failed":0,"errors":[]})");
    EXPECT_EQ(events("bulk_shutdown_started").size(), 1u);
    EXPECT_TRUE(events("bulk_shutdown_progress").empty());
    EXPECT_EQ(events("bulk_shutdown_completed").size(), 1u);
}

}  // namespace
}  // namespace vam::testing
