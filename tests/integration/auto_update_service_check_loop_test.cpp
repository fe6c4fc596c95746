// The update service's check loop and its update before a server start, on real peers: the SteamCMD
// stand-in refreshing a real cache folder, the robocopy stand-in copying it into real installations,
// a real database file and the events read from /events. The loop's minute and clock are injected, so
// no test waits out an interval.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/server_management/start.hpp"
#include "database/profiles.hpp"
#include "update_sessions_fixture.hpp"

namespace vam::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A fixed present makes the next check exact instead of a range: an interval of one minute must
// give 1'700'000'060'000.
constexpr std::uint64_t kNowMs = 1'700'000'000'000;

struct CheckLoop : UpdateSessions {
    // While this file is missing, a SteamCMD run whose scenario names it in hold_until does not
    // finish; writing it lets the run go on. That gives a test a stable moment in the middle of a
    // refresh. The path depends on `home`, which belongs to the base and is therefore built first.
    fs::path hold = home.path() / "release-steamcmd";

    void SetUp() override {
        UpdateSessions::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone, so without this
        // check the lines below could use a service that was never made.
        if (HasFatalFailure()) return;
        // A second cycle comes only where a test shortens the minute.
        service->timings.loop_minute = std::chrono::hours(1);
        // Fixes the time from which next checks are worked out. The loop's real sleeping is
        // governed by loop_minute, so the two can be set independently.
        service->timings.clock = Clock::millis([] { return kNowMs; });
        service->timings.pre_start_announce_pause = 10ms;
        service->timings.pre_start_copy_pause = 10ms;
        service->cache_limits.tick = 20ms;
        service->cache_limits.silence = 20s;
        service->cache_limits.total = 60s;
        install_steamcmd({R"({"buildid":"101","download_lines":0,"write_exe":false})"});
        // The common starting point is everything switched on with a one-minute interval; a test
        // then changes just the setting it is about.
        settings([](AutoUpdateSettings& s) {
            s.enabled = true;
            s.check_interval_minutes = 1;
            s.game_updates_enabled = true;
            s.mod_updates_enabled = true;
        });
        // Ten minutes is old enough for SteamCMD to be run. The pre-start cases below show a
        // manifest of 4 minutes skipping the run and one of 6 minutes causing it.
        cache_manifest_age(std::chrono::minutes(10));
    }
    // The loop is stopped and waited for before the base takes its objects down, as a loop still
    // alive would go on using them. The service is tested for null because SetUp may have failed
    // before making it.
    void TearDown() override {
        if (service) (void)service->stop();
        if (service) eventually([&] { return service->loops_alive() == 0; });
        UpdateSessions::TearDown();
    }

    // Loads, changes and saves under one hold of the database lock, so no other user of that lock
    // can write in between. `change` runs with the lock held and should do no more than edit the
    // struct it is given.
    void settings(const std::function<void(AutoUpdateSettings&)>& change) {
        auto g = db->lock();
        auto s = database::load_auto_update_settings(**g);
        ASSERT_TRUE(s.ok()) << s.error();
        change(*s);
        ASSERT_TRUE(database::save_auto_update_settings(**g, *s).ok());
    }
    // Moves the file's modification time back by `age`. The manifest must exist already, because
    // this form of last_write_time throws on a missing file.
    void cache_manifest_age(std::chrono::seconds age) {
        fs::last_write_time(source / "steamapps" / "appmanifest_2430930.acf",
                            fs::file_time_type::clock::now() - age);
    }
    // A profile of its own (uuid and tracking id unique to this test) whose server has `status`.
    std::string profile(const std::string& tag, std::optional<ServerStatus> status,
                        const std::string& build = "100") {
        // The tag comes first so that profiles sort by it: sessions() orders by uuid, which puts
        // "a-online-..." before "b-online-..." whatever the random part is.
        const std::string uuid = tag + "-" + database::new_tracking_id().substr(0, 8);
        installation(uuid);
        // Older than the cache's, as an installation made before the cache's refresh is.
        const fs::path installed = home.path() / "servers" / uuid / "steamapps" / "appmanifest_2430930.acf";
        // Replaces the manifest in the new installation so that each profile can start from a
        // build of its own.
        write_file(installed, manifest(build));
        // The copy is run with /XO, which passes over source files older than those in place. A
        // manifest written just now would be newer than the cache's ten-minute-old one and could
        // stay as it was.
        fs::last_write_time(installed, fs::file_time_type::clock::now() - std::chrono::hours(1));
        // Without a status the profile exists in the database but is never registered with the
        // status service.
        if (status) {
            const std::string tid = tracking_of(uuid);
            // The count is read before registering so that the wait below sees this server's first
            // detection. The status is set after that detection, or its result could arrive later
            // and overwrite it.
            const auto before = this->status->first_detections_done();
            this->status->first_detection_delay = 0ms;
            this->status->register_server(tid, uuid, std::nullopt);
            EXPECT_TRUE(eventually([&] { return this->status->first_detections_done() > before; }));
            if (*status != ServerStatus::Offline) EXPECT_TRUE(this->status->update_status(tid, *status).ok());
        }
        return uuid;
    }
    std::string tracking_of(const std::string& uuid) {
        return sql("SELECT tracking_id FROM profiles WHERE uuid = '" + uuid + "'");
    }
    Status start_service() { return block_on(service->start()); }
    // Joins all sessions into one line such as "a-online-1a2b3c4d:auto_update:completed",
    // separated by commas. group_concat gives NULL when there are no rows, and coalesce turns that
    // into an empty string.
    std::string sessions() {
        return sql(
            "SELECT coalesce(group_concat(profile_uuid || ':' || trigger_source || ':' || current_stage, "
            "','), '') "
            "FROM (SELECT * FROM auto_update_sessions ORDER BY profile_uuid)");
    }
};

// Of the six profiles only a and b qualify: the others are Offline, Verifying, not registered, or
// Online but excluded. One SteamCMD run has to serve both, as they are updated from the same
// cache.
TEST_F(CheckLoop, ACycleChecksTheOnlineProfilesNotExcludedWithOneCacheRefresh) {
    // Stored before such values were refused: counts as one minute.
    exec("UPDATE auto_update_settings SET check_interval_minutes = 0");
    set_scenario({R"({"buildid":"101","download_lines":0,"write_exe":false,"hold_until":")" + hold.string() +
                  R"("})"});
    const std::string a = profile("a-online", ServerStatus::Online);
    const std::string b = profile("b-online", ServerStatus::Online);
    profile("c-offline", ServerStatus::Offline);
    profile("d-verifying", ServerStatus::Verifying);
    profile("e-unregistered", std::nullopt);
    const std::string excluded = profile("f-excluded", ServerStatus::Online);
    settings([&](AutoUpdateSettings& s) { s.excluded_profile_uuids = {excluded}; });

    ASSERT_TRUE(start_service().ok());
    EXPECT_TRUE(service->is_running());
    EXPECT_EQ(start_service().error(), "Auto-update service is already running");
    // The cycle runs at once; while SteamCMD holds it there is no next time, and a reschedule waits.
    ASSERT_TRUE(eventually([&] { return invocations().size() == 1; }));
    EXPECT_EQ(service->get_next_check(), std::nullopt);
    // Asked for during the cycle, these thirty minutes leave no trace: the time set once the cycle
    // ends is one minute ahead, not 1'800'000 ms.
    service->reschedule_next_check(30);
    EXPECT_EQ(service->get_next_check(), std::nullopt);

    write_file(hold, "go");
    // The stored interval of 0 is used as 1, which gives kNowMs + 1 * 60000. The value appears
    // when the cycle has ended.
    ASSERT_TRUE(eventually([&] { return service->get_next_check() == kNowMs + 60000; }));
    EXPECT_EQ(invocations().size(), 1u);
    ASSERT_TRUE(completed(a));
    ASSERT_TRUE(completed(b));
    EXPECT_EQ(sessions(), a + ":auto_update:completed," + b + ":auto_update:completed");
    // Each of the two sessions started its server again once.
    EXPECT_EQ(starts.load(), 2);

    // A reschedule counts from the present and not from the time set before: 0 is raised to one
    // minute, and 3 gives 3 * 60000 = 180000 ms.
    service->reschedule_next_check(0);
    EXPECT_EQ(service->get_next_check(), kNowMs + 60000);
    service->reschedule_next_check(3);
    EXPECT_EQ(service->get_next_check(), kNowMs + 180000);

    ASSERT_TRUE(service->stop().ok());
    EXPECT_FALSE(service->is_running());
    EXPECT_EQ(service->get_next_check(), std::nullopt);
    // The stop woke the loop out of its hour's wait.
    EXPECT_TRUE(eventually([&] { return service->loops_alive() == 0; }));
}

// With the SteamCMD folder gone the shared cache refresh fails before any profile can be compared.
// Three Online profiles make a message repeated per profile show up as 3 instead of 1.
TEST_F(CheckLoop, WithoutSteamCmdACycleSaysSoOnceNotOncePerProfile) {
    test::LogCapture log("services::auto_update_service");
    fs::remove_all(steamcmd);
    for (const char* tag : {"a-online", "b-online", "c-online"}) profile(tag, ServerStatus::Online);
    ASSERT_TRUE(start_service().ok());
    // The next time is set even after a failed cycle. Waiting for it means the cycle has written
    // its lines, so the counts below are final.
    ASSERT_TRUE(eventually([&] { return service->get_next_check().has_value(); }));
    auto count = [&](const std::string& text) {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("SteamCMD executable not found"), 1);
    EXPECT_EQ(count("SteamCMD update failed"), 1);
    EXPECT_EQ(count("Failed to check game update for profile"), 1);
    EXPECT_EQ(sessions(), "");
}

// The installed build equals the cache's, so the cycles run SteamCMD but open no session. That
// leaves the number of SteamCMD runs as a plain count of cycles.
TEST_F(CheckLoop, StopThenStartLeavesOneLoopAndOneCyclePerStart) {
    profile("up-to-date", ServerStatus::Online, "101");
    ASSERT_TRUE(start_service().ok());
    // The first cycle must be over before the stop, otherwise it would be uncertain how many runs
    // to expect.
    ASSERT_TRUE(eventually([&] { return service->get_next_check().has_value(); }));
    ASSERT_TRUE(service->stop().ok());
    ASSERT_TRUE(start_service().ok());
    // Both conditions are needed: one live loop means the stopped one has gone, and a next time
    // means the second loop has finished its first cycle.
    ASSERT_TRUE(eventually([&] { return service->loops_alive() == 1 && service->get_next_check(); }));
    // One cycle for each start, and no session: nothing was newer.
    EXPECT_EQ(invocations().size(), 2u);
    EXPECT_EQ(sessions(), "");
    EXPECT_EQ(service->loops_alive(), 1);
}

TEST_F(CheckLoop, DisabledSettingsRefuseAStartAndEndARunningLoopAtItsWakeUp) {
    settings([](AutoUpdateSettings& s) { s.enabled = false; });
    EXPECT_EQ(start_service().error(), "Auto-update service is disabled");
    EXPECT_FALSE(service->is_running());
    // A refused start must not leave a loop behind that would act once the settings are enabled
    // again.
    EXPECT_EQ(service->loops_alive(), 0);

    settings([](AutoUpdateSettings& s) { s.enabled = true; });
    // Set before the start so that the loop wakes after about 20 ms instead of an hour and soon
    // reads the settings again.
    service->timings.loop_minute = 20ms;
    ASSERT_TRUE(start_service().ok());
    ASSERT_TRUE(eventually([&] { return service->get_next_check().has_value(); }));
    settings([](AutoUpdateSettings& s) { s.enabled = false; });
    // No stop() is called here: the loop itself finds the service disabled, clears the running
    // state and ends.
    EXPECT_TRUE(eventually([&] { return !service->is_running() && service->loops_alive() == 0; }));
    EXPECT_EQ(service->get_next_check(), std::nullopt);
}

// ---- The update before a start.

struct PreStartCase {
    const char* name;
    // Kept as text so that a manifest can carry an id that is not a number, such as "x1".
    std::string installed;
    // How long ago the cache manifest was last written, which decides whether SteamCMD is run
    // first.
    std::chrono::seconds cache_age;
    std::vector<std::pair<std::string, std::string>> knobs;
    // 0 when the cache is fresh enough to be used as it is, 1 when it has to be refreshed.
    std::size_t steamcmd_runs;
    std::string result;  // "true", "false" or the start of the error
    std::string row;     // "<stage>:<previous>:<new>", "" for none
    std::string installed_after;
    // Whether the service must remember the installation as holding files of two builds, which
    // happens when a failed copy had already replaced some.
    bool mixed = false;
};

// A case prints as its name, so the test's listing is the same from build to build.
void PrintTo(const PreStartCase& c, std::ostream* os) {
    *os << c.name;
}

struct PreStart : CheckLoop, ::testing::WithParamInterface<PreStartCase> {};

// Runs one pre-start update to its end and checks what it leaves behind: the returned value, the
// session row, the installed manifest, the mixed flag, the markers and the last event.
TEST_P(PreStart, ChecksAppliesAndReports) {
    const auto& c = GetParam();
    for (const auto& [k, v] : c.knobs) knob(k, v);
    cache_manifest_age(c.cache_age);
    const std::string uuid = profile("pre", ServerStatus::Offline, c.installed);
    auto r = block_on(service->run_pre_start_update(uuid, "startup_settings"));
    // Folds the three outcomes into one string. "false" means that there was nothing to apply,
    // which is a success and not an error.
    const std::string got = r.ok() ? (*r ? "true" : "false") : r.error();
    EXPECT_THAT(got, StartsWith(c.result));
    EXPECT_EQ(invocations().size(), c.steamcmd_runs);
    // A successful case gives "completed:100:101:startup_settings:0". When nothing was newer no
    // row is written at all, so an empty `row` must match an empty result.
    EXPECT_EQ(sql("SELECT coalesce(group_concat(current_stage || ':' || previous_build_id || ':' || "
                  "new_build_id || ':' "
                  "|| trigger_source || ':' || is_active), '') FROM auto_update_sessions"),
              c.row.empty() ? "" : c.row + ":startup_settings:0");
    EXPECT_EQ(read_file(home.path() / "servers" / uuid / "steamapps" / "appmanifest_2430930.acf"),
              manifest(c.installed_after));
    EXPECT_EQ(service->installation_left_mixed(uuid), c.mixed);
    // The marker and the session must be gone after every outcome, failures included, or the
    // profile would keep refusing later updates.
    EXPECT_FALSE(MarkerManager::is_marked(markers->pre_start_updating, uuid));
    EXPECT_FALSE(service->has_active_session(uuid));
    // A failed copy sends no closing message, so the last one seen is still the announcement of
    // the copy.
    const std::string last = c.result == "false"  ? "Pre-start: No updates needed"
                             : c.result == "true" ? "Pre-start: Update applied successfully"
                                                  : "Pre-start: Applying game update...";
    // Events arrive over the event stream and can trail the returned result, hence the wait.
    EXPECT_TRUE(eventually([&] {
        auto p = pushed("auto_update_check_progress");
        return !p.empty() && p.back()["message"] == last;
    }));
}

// Just the beginning of the error; the text goes on with the last attempt's reason, which
// StartsWith leaves open.
const std::string kCopyFailure = "Pre-start game update failed: Failed to copy files after 3 attempts";

// The ages of 4 and 6 minutes lie on either side of the freshness limit: the first uses the cache
// as it is, the second refreshes it. "x1" is compared as 0, so 101 is newer, yet the row keeps the
// original text. Exit codes 8 and 9 both fail with the manifest at 100, but only 9 marks the
// installation as mixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreStart,
    ::testing::Values(
        PreStartCase{"UpToDate", "101", std::chrono::minutes(10), {}, 1, "false", "", "101"},
        PreStartCase{
            "NewerCacheIsCopied", "100", std::chrono::minutes(10), {}, 1, "true", "completed:100:101", "101"},
        PreStartCase{"AnInstalledIdThatIsNoNumberCountsAsZero",
                     "x1",
                     std::chrono::minutes(10),
                     {},
                     1,
                     "true",
                     "completed:x1:101",
                     "101"},
        PreStartCase{"AFreshManifestSkipsSteamCmd",
                     "100",
                     std::chrono::minutes(4),
                     {},
                     0,
                     "true",
                     "completed:100:101",
                     "101"},
        PreStartCase{"AStaleManifestRunsSteamCmd",
                     "100",
                     std::chrono::minutes(6),
                     {},
                     1,
                     "true",
                     "completed:100:101",
                     "101"},
        PreStartCase{"ACopyThatChangedNothingFails",
                     "100",
                     std::chrono::minutes(4),
                     {{"VAM_FAKE_ROBOCOPY_EXIT", "8"}},
                     0,
                     kCopyFailure,
                     "failed:100:101",
                     "100",
                     false},
        PreStartCase{"ACopyThatReplacedFilesFailsMixed",
                     "100",
                     std::chrono::minutes(4),
                     {{"VAM_FAKE_ROBOCOPY_EXIT", "9"}},
                     0,
                     kCopyFailure,
                     "failed:100:101",
                     "100",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first update is held inside its SteamCMD run, which gives a stable moment to try a second
// update and a server start on the same profile.
TEST_F(CheckLoop, ASecondPreStartUpdateOfTheProfileIsSkippedAndAStartIsRefusedMeanwhile) {
    set_scenario({R"({"buildid":"101","download_lines":0,"write_exe":false,"hold_until":")" + hold.string() +
                  R"("})"});
    const std::string uuid = profile("twice", ServerStatus::Offline);
    // Shared with the coroutine so that the result has somewhere to go even if a failed ASSERT
    // ends the test before the coroutine does.
    auto first_result = std::make_shared<std::optional<Result<bool>>>();
    auto first = asio::co_spawn(
        Runtime::get().io(),
        [svc = service, uuid, first_result]() -> awaitable<void> {
            first_result->emplace(co_await svc->run_pre_start_update(uuid, "startup_settings"));
        },
        asio::use_future);
    // One recorded run means that the first update has set its marker and is now waiting for the
    // hold file.
    ASSERT_TRUE(eventually([&] { return invocations().size() == 1; }));
    // The second call returns at once with success and false, meaning skipped, instead of waiting
    // for the first or reporting an error.
    auto second = block_on(service->run_pre_start_update(uuid, "shutdown_update_check"));
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(*second);
    // Still set after the second call returned: a skipped update must not clear the marker of the
    // one that is running.
    EXPECT_TRUE(MarkerManager::is_marked(markers->pre_start_updating, uuid));
    EXPECT_TRUE(service->files_being_updated(uuid));
    namespace sm = commands::server_management;
    auto refused = block_on(sm::start_server_impl(uuid, sm::start_objects_of(app), app));
    // An unexpected success is turned into an empty string, so it fails the comparison instead of
    // reading an error that is not there.
    EXPECT_EQ(refused.ok() ? "" : refused.error(), sm::kFilesBusyText);

    write_file(hold, "go");
    // Waits for the coroutine to end, after which its result can be read from this thread.
    first.get();
    const auto& applied = **first_result;
    ASSERT_TRUE(applied.ok()) << applied.error();
    EXPECT_TRUE(*applied);
    EXPECT_FALSE(service->files_being_updated(uuid));
    // A single row with the first call's trigger shows that the skipped call recorded nothing.
    EXPECT_EQ(sessions(), uuid + ":startup_settings:completed");
}

TEST_F(CheckLoop, AStartIsRefusedWhileTheProfileIsVerified) {
    const std::string uuid = profile("verified", ServerStatus::Offline);
    namespace sm = commands::server_management;
    auto runs = steamcmd_runs_handle(app);
    // The claim is taken by hand, so the refusal is tested without running a verification. It is
    // released before the result is checked, so that a failure leaves no claim behind.
    ASSERT_TRUE(runs->claim_verification(uuid));
    auto refused = block_on(sm::start_server_impl(uuid, sm::start_objects_of(app), app));
    runs->release_verification(uuid);
    EXPECT_EQ(refused.ok() ? "" : refused.error(), sm::kFilesBusyText);
    // Once it is over the start goes on (to the launch, which has no game server to run here).
    auto next = block_on(sm::start_server_impl(uuid, sm::start_objects_of(app), app));
    // The second start fails too, but further on. What matters is that its error is no longer the
    // one for busy files.
    ASSERT_FALSE(next.ok());
    EXPECT_NE(next.error(), sm::kFilesBusyText);
}

}  // namespace
}  // namespace vam::testing
