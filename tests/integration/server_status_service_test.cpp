/*
 * Drives the status service with a process table, log state, version and clock that the tests set
 * themselves, so each change of status follows from known input. Tests typically register a
 * server, wait for its first detection, then change its status directly, by a refresh or by a
 * monitor pass, and read the result from the service, the pushed events and the queued alerts.
 * Detection is also called on its own with hand-built process tables. The service's time moves
 * only when a test adds to now, while first detections, resource monitoring and start-up commands
 * run in the background and have to be waited for in real time.
 */
#include "server_status_support.hpp"

namespace vam {
namespace {

using testing::eventually;
using testing::server_process;
using S = ServerStatus;
using utils::StartupLogState;

constexpr const char* kStatusServiceId = "0123456789abcdef0123456789abcdef";
// A second valid id, used for processes that belong to another server and for calls about a server
// that is not registered.
constexpr const char* kStatusServiceOther = "ffffffffffffffffffffffffffffffff";
// Start-up commands are recorded by profile uuid and not by tracking id, so the tests that expect
// them store a profile joining the two.
constexpr const char* kStatusServiceUuid = "aaaaaaaa-0000-0000-0000-000000000001";

class StatusService : public testing::StatusFixture {};

TEST_F(StatusService, UpdateStatusPushesInOrderQueuesAlertsAndIgnoresNonChanges) {
    // An update does not create an entry: without a registration it is refused.
    EXPECT_EQ(service->update_status(kStatusServiceId, S::Online).error(),
              "Server with tracking ID 0123456789abcdef0123456789abcdef not registered");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    // Kept to show that the ignored updates below leave the time alone although the clock has
    // moved on by 5 seconds.
    const auto registered_at = service->get_all_statuses().at(kStatusServiceId).last_updated;

    now += 5;
    // An ignored change is reported as success, so a caller cannot tell from the result whether
    // the status was written.
    ASSERT_TRUE(
        service->update_status(kStatusServiceId, S::Stopping).ok());         // Offline -> Stopping is ignored
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());  // no change
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).last_updated, registered_at);
    EXPECT_TRUE(event_texts("server-status-changed").empty());

    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Starting).ok());
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());
    // The texts are compared whole and in order: the old status of the second event has to be the
    // new status of the first.
    EXPECT_EQ(
        event_texts("server-status-changed"),
        (std::vector<std::string>{
            R"({"tracking_id":"0123456789abcdef0123456789abcdef","old_status":"Offline","new_status":"Starting","profile_name":"Island"})",
            R"({"tracking_id":"0123456789abcdef0123456789abcdef","old_status":"Starting","new_status":"Online","profile_name":"Island"})"}));
    // One alert is queued for each real change and none for the two ignored updates, so the Online
    // alert is at index 1.
    auto queued = alerts->alerts();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].tracking_id, kStatusServiceId);
    EXPECT_EQ(queued[1].server_name, "Island");
    EXPECT_EQ(queued[1].status, S::Online);
    EXPECT_EQ(queued[1].attempts, 1);
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).last_updated, now.load());

    // The time of a change is kept in two places, the entry and the shared timestamps. Both have
    // to hold the same value, though one is unsigned and the other signed.
    auto g = markers.status_timestamps->lock();
    ASSERT_TRUE(g.ok());
    EXPECT_EQ((*g)->at(kStatusServiceId), static_cast<std::int64_t>(now.load()));
}

// Online is reached three times, from Offline, from Stopping and from Starting. Only the last is a
// finished start, so one call is expected in total.
TEST_F(StatusService, StartupCommandsRunOnlyWhenStartingTurnsOnline) {
    add_profile(kStatusServiceUuid, "Island", "/srv/a", kStatusServiceId);
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());  // Offline -> Online
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Stopping).ok());
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());  // Stopping -> Online
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Starting).ok());
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());  // Starting -> Online
    ASSERT_TRUE(eventually([&] { return !startup_calls().empty(); }));
    // The wait above ends at the first call. This pause gives a wrong second or third one time to
    // arrive before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(startup_calls(), std::vector<std::string>{kStatusServiceUuid});
}

// A start that sets Starting while the first detection still waits keeps it: read over, the server
// would reach Online without passing Starting, and its start-up commands would never run.
TEST_F(StatusService, TheFirstDetectionLeavesAStatusWrittenAfterTheRegistration) {
    // A delay of 300 ms leaves room for the update below to land between the registration and its
    // detection.
    service->first_detection_delay = std::chrono::milliseconds(300);
    const auto before = service->first_detections_done();
    service->register_server(kStatusServiceId, "Island", "/srv/a");
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Starting).ok());
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    // No process is in the table, so the detection itself finds Offline; Starting survives because
    // it was written after the registration.
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Starting);
}

// The pages register every profile again on each load: a running server keeps its status
// throughout, with no change pushed or alerted, and takes the name it is registered under now.
TEST_F(StatusService, RegisteringAgainKeepsTheStatusFoundSoFar) {
    // The marker, the folder and the program name all fit the registration, and with the log
    // complete the first detection finds the server Online.
    procs->set(
        {server_process(42, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe")});
    set_log_state(StartupLogState::Complete);
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    ASSERT_EQ(service->get_status(kStatusServiceId), S::Online);
    // What has been pushed and queued up to here is remembered, so the second registration can be
    // shown to add nothing.
    const auto changed = changes();
    const auto alerted = alerts->kinds().size();

    const auto before = service->first_detections_done();
    service->register_server(kStatusServiceId, "Island Two", "/srv/a");
    // Checked twice, right after the registration and again after its detection: an entry reset to
    // Offline would show in the first check even if the detection repaired it at once.
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Online);
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Online);
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).profile_name, "Island Two");
    EXPECT_EQ(changes(), changed);
    EXPECT_EQ(alerts->kinds().size(), alerted);

    // What a running operation set stays while the server runs, as the monitor would keep it: a
    // page loaded during a shutdown's countdown does not read the server Online again.
    for (auto set : {S::Stopping, S::Updating}) {
        ASSERT_TRUE(service->update_status(kStatusServiceId, set).ok());
        register_and_settle(kStatusServiceId, "Island Two", "/srv/a");
        EXPECT_EQ(service->get_status(kStatusServiceId), set);
        // Back to Online, so that the second round starts from the same status as the first.
        ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());
    }

    // Gone meanwhile: the detection after the registration finds it so.
    procs->set({});
    // Keeping the status does not mean trusting it: the table is empty now, so the detection takes
    // the server from Online to Offline.
    register_and_settle(kStatusServiceId, "Island Two", "/srv/a");
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    EXPECT_EQ(changes().back(), "Online>Offline");
}

TEST_F(StatusService, OfflineAlertsAreSkippedInsideTheStartingGraceAndAfterVerification) {
    register_and_settle(kStatusServiceId, "Island", std::nullopt);
    // One row per way into Offline: the status before it, the seconds spent there, and whether an
    // alert is expected. The two Starting rows enclose the end of the grace time: 10 seconds is
    // still inside, 15 is already outside.
    struct Case {
        S from;
        std::uint64_t after;
        bool alert;
    } cases[] = {
        {S::Starting, 10, false}, {S::Starting, 15, true}, {S::Verifying, 0, false}, {S::Online, 0, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(service->update_status(kStatusServiceId, c.from).ok());
        now += c.after;
        // Counted after the change into the row's first status, since that change can queue an
        // alert of its own; the difference is then the Offline alert alone.
        const auto before = alerts->kinds().size();
        ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());
        const auto kinds = alerts->kinds();
        EXPECT_EQ(kinds.size() - before, c.alert ? 1u : 0u) << enum_name(c.from) << " +" << c.after;
        if (c.alert) EXPECT_EQ(kinds.back(), S::Offline);
        // The grace time and the rule for Verifying hold back the alert only, so the pages still
        // learn of the change.
        EXPECT_EQ(changes().back(), std::string(enum_name(c.from)) + ">Offline");  // pushed either way
        // Puts the next row well clear of this one's change time.
        now += 100;
    }
}

// The calls are recorded as "+" for added and "-" for removed. They arrive from the background, so
// the test waits for each expected one before the next change; otherwise their order would not be
// certain.
TEST_F(StatusService, ResourceMonitoringFollowsTheStatus) {
    register_and_settle(kStatusServiceId, "Island", std::nullopt);
    const std::string id = kStatusServiceId;
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());
    ASSERT_TRUE(eventually([&] { return monitored_calls().size() == 1; }));
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Stopping).ok());  // added again
    ASSERT_TRUE(eventually([&] { return monitored_calls().size() == 2; }));
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());  // Stopping -> Offline keeps it
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Online).ok());
    ASSERT_TRUE(eventually([&] { return monitored_calls().size() == 3; }));
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());  // Online -> Offline removes it
    ASSERT_TRUE(eventually([&] { return monitored_calls().size() == 4; }));
    // Leaves time for a fifth, unwanted call, for example a removal on Stopping to Offline, before
    // the list is compared as a whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(monitored_calls(), (std::vector<std::string>{"+" + id, "+" + id, "+" + id, "-" + id}));
}

// A monitor pass that finds the server running before its first detection does: the detection
// leaves the status alone but still hands the running server to the resource monitor.
TEST_F(StatusService, AServerFoundRunningByAnEarlierPassIsStillMonitoredForResources) {
    // The server is already running and fully started before it is registered, so the pass and the
    // first detection would both find it Online.
    procs->set(
        {server_process(42, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe")});
    set_log_state(StartupLogState::Complete);
    // The pass runs between the detection's snapshot and its write.
    procs->after_next_snapshot([&] { service->run_monitor_pass(); });
    const auto before = service->first_detections_done();
    service->register_server(kStatusServiceId, "Island", "/srv/a");
    ASSERT_TRUE(eventually([&] { return service->first_detections_done() > before; }));
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).status, S::Online);
    // Exactly one call: the server is handed over, and not twice, although both the pass and the
    // detection saw it running.
    EXPECT_EQ(monitored_calls(), std::vector<std::string>{std::string("+") + kStatusServiceId});
    // The pass pushed the change; the detection, finding the status already set, does not push it
    // again.
    EXPECT_EQ(changes(), std::vector<std::string>{"Offline>Online"});
}

TEST_F(StatusService, OfflineClearsTheStartTimeAndUpdatingClearsTheShownVersion) {
    procs->set(
        {server_process(42, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe")});
    set_log_state(StartupLogState::Complete);
    set_version("55.21");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    service->run_monitor_pass();  // reads the version
    // The last event is taken here, and the count of one checked below shows that it is also the
    // only one so far.
    EXPECT_EQ(
        event_texts("server-version-updated").back(),
        R"({"tracking_id":"0123456789abcdef0123456789abcdef","profile_name":"Island","version":"55.21"})");
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).process_start_time, 1700000000u);

    // Of the two operations only Updating withdraws the version: Verifying leaves the count at 1,
    // and Updating adds a second event whose version is null.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Verifying).ok());  // leaves the version
    EXPECT_EQ(events("server-version-updated").size(), 1u);
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Updating).ok());
    ASSERT_EQ(events("server-version-updated").size(), 2u);
    EXPECT_TRUE(events("server-version-updated")[1]["version"].is_null());
    // The start time has lasted through Verifying, Updating and Stopping, and goes only when the
    // server is Offline.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Stopping).ok());
    EXPECT_EQ(service->get_all_statuses().at(kStatusServiceId).process_start_time, 1700000000u);
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());
    const auto entry = service->get_all_statuses().at(kStatusServiceId);
    EXPECT_FALSE(entry.process_start_time.has_value());
    EXPECT_EQ(entry.pid, 42u);  // the pid stays
}

TEST_F(StatusService, DedupClearingAndHoldsReachTheirOwners) {
    // No server is registered in this test: the request is passed on to the alert queue by id
    // alone.
    service->clear_alert_dedup(kStatusServiceId);
    EXPECT_EQ(alerts->cleared(), std::vector<std::string>{kStatusServiceId});
    // A second service built without an alert queue, to show that the queue is optional.
    auto quiet = std::make_shared<ServerStatusService>(app, markers, nullptr);
    quiet->clear_alert_dedup(kStatusServiceId);  // no queue: nothing to clear, nothing fails
    ::testing::internal::CaptureStdout();
    // Nothing is held at this point, so this call prints nothing. The captured output therefore
    // has two lines for three calls.
    service->clear_pre_start_hold(kStatusServiceId);
    service->set_pre_start_hold(kStatusServiceId);
    service->clear_pre_start_hold(kStatusServiceId);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[PRE-START-HOLD] Set hold for 0123456789abcdef0123456789abcdef\n"
              "[PRE-START-HOLD] Cleared hold for 0123456789abcdef0123456789abcdef\n");
}

// The hold only steers what detection may apply; a status set through update_status alerts as usual.
TEST_F(StatusService, UpdateStatusIgnoresThePreStartHold) {
    register_and_settle(kStatusServiceId, "Island", std::nullopt);
    service->set_pre_start_hold(kStatusServiceId);
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Starting).ok());
    // 30 seconds is past the grace time of a start, so the missing alert could not be blamed on
    // that if the hold wrongly suppressed it.
    now += 30;
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());
    EXPECT_EQ(alerts->kinds(), (std::vector<S>{S::Starting, S::Offline}));
    EXPECT_EQ(changes(), (std::vector<std::string>{"Offline>Starting", "Starting>Offline"}));
}

TEST_F(StatusService, UnregisterForgetsTheServer) {
    register_and_settle(kStatusServiceId, "Island", std::nullopt);
    service->unregister_server(kStatusServiceId);
    // Removing an id that is not registered is harmless and needs no check by the caller.
    service->unregister_server(kStatusServiceOther);
    EXPECT_FALSE(service->get_status(kStatusServiceId).has_value());
    EXPECT_TRUE(service->get_all_statuses().empty());
    // The function returned by lookup has to agree with get_status about the removed server, since
    // it is a second way to the same entries.
    EXPECT_FALSE(service->lookup()(kStatusServiceId).has_value());
}

// ---- Detection

TEST_F(StatusService, DetectionMatchesOnlyTheServersOwnProcess) {
    // The parent folder's name contains "ShooterGame" as well, so any code that searches the path
    // for that word meets it before the real game folder.
    const std::string install = "/srv/ShooterGame-Servers/A";
    const std::string exe = install + "/ShooterGame/Binaries/Win64/ArkAscendedServer.exe";
    // Swaps the argument list of a ready-made process and leaves the rest, so a row can vary the
    // form of the marker alone.
    auto with_args = [](platform::ProcessInfo p, std::vector<std::string> args) {
        p.cmd = std::move(args);
        return p;
    };
    // Each row changes one thing about a process that would otherwise match. A match needs the
    // server's own marker, a known program name and an executable inside the registered folder;
    // the folder is not compared when either path is absent. The sibling row has
    // /srv/ShooterGame-Servers/AB against a registered .../A, a plain text prefix but not the same
    // folder. The last row shows that letter case, the kind of slash and a trailing slash do not
    // count.
    struct Case {
        const char* what;
        platform::ProcessInfo process;
        std::optional<std::string> registered;
        bool matched;
    } cases[] = {
        {"own marker and folder", server_process(1, kStatusServiceId, exe), install, true},
        {"another server's marker", server_process(1, kStatusServiceOther, exe), install, false},
        {"executable outside the folder",
         server_process(1, kStatusServiceId, "/srv/other/ArkAscendedServer.exe"), install, false},
        {"sibling folder with a longer name",
         server_process(1, kStatusServiceId, install + "B/ArkAscendedServer.exe"), install, false},
        {"no executable path", server_process(1, kStatusServiceId, std::nullopt), install, true},
        {"no registered path", server_process(1, kStatusServiceId, "/elsewhere/ShooterGame/x.exe"),
         std::nullopt, true},
        {"plugin loader", server_process(1, kStatusServiceId, exe, "AsaApiLoader.exe"), install, true},
        {"server without extension", server_process(1, kStatusServiceId, exe, "ArkAscendedServer"), install,
         true},
        {"other program", server_process(1, kStatusServiceId, exe, "notepad.exe"), install, false},
        {"marker inside one long argument",
         with_args(server_process(1, kStatusServiceId, exe),
                   {"x.exe", std::string("TheIsland_WP?listen \"-AS") + kStatusServiceId + "\" -log"}),
         install, true},
        {"quoted marker",
         with_args(server_process(1, kStatusServiceId, exe), {std::string("'-as") + kStatusServiceId + "'"}),
         install, true},
        {"marker with more behind it",
         with_args(server_process(1, kStatusServiceId, exe), {std::string("-as") + kStatusServiceId + "0"}),
         install, false},
        {"registered path written with backslashes and a trailing one",
         server_process(1, kStatusServiceId, exe), "\\srv\\shootergame-servers\\a\\", true},
    };
    for (const auto& c : cases) {
        platform::ProcessSnapshot snap;
        snap.processes.push_back(c.process);
        // No start time is passed in and the log is not complete, so a match shows as Starting and
        // a miss as Offline.
        auto d = service->detect_status(kStatusServiceId, std::nullopt, c.registered, snap);
        EXPECT_EQ(d.status != S::Offline, c.matched) << c.what;
        // The pid has to be present exactly when there is a match, so a process that was turned
        // down does not leave its id in the result.
        EXPECT_EQ(d.pid.has_value(), c.matched) << c.what;
    }
}

TEST_F(StatusService, OneTableServesEveryServerOfAPass) {
    // Two servers in different folders, searched in one shared table. The order of the processes
    // matters, because the first one with a server's marker is in the wrong folder for folder a.
    const std::string a = "/srv/a", b = "/srv/b";
    platform::ProcessSnapshot snap;
    // In table order: kStatusServiceId's process in the wrong folder first, then its own;
    // kStatusServiceOther's is quoted.
    snap.processes.push_back(server_process(10, kStatusServiceId, b + "/ShooterGame/x.exe"));
    snap.processes.push_back(server_process(11, kStatusServiceOther, b + "/ShooterGame/x.exe"));
    snap.processes.push_back(server_process(12, kStatusServiceId, a + "/ShooterGame/x.exe"));
    snap.processes.back().cmd.push_back(std::string("-as") +
                                        kStatusServiceId);  // the marker twice: one candidate
    // The index by marker is built once from the snapshot and then used by all the detections
    // below, so they judge the same moment.
    const MarkedProcesses processes(snap);
    // Processes 10 and 12 carry the marker. Number 12 has it twice but is listed once, so the
    // count is 2 and not 3.
    EXPECT_EQ(processes.find(std::string("-as") + kStatusServiceId).size(), 2u);
    // Process 10 comes first but runs from /srv/b, so the search has to go on to 12; stopping at
    // the first marker would report the server as not running.
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, a, processes).pid, 12u);
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, b, processes).pid, 10u);
    EXPECT_EQ(service->detect_status(kStatusServiceOther, std::nullopt, b, processes).pid, 11u);
    // Process 11 has the right marker but lives in /srv/b, so looking for it in /srv/a finds
    // nothing.
    EXPECT_FALSE(service->detect_status(kStatusServiceOther, std::nullopt, a, processes).pid.has_value());
    // The marker's prefix without an id is not a key, so it does not gather every server's
    // process.
    EXPECT_TRUE(processes.find("-as").empty());
}

TEST_F(StatusService, DetectionReadsTheLogOfTheRegisteredFolderThenAsksThePlugin) {
    const std::string install = "/srv/ShooterGame-Servers/A";
    platform::ProcessSnapshot snap;
    snap.processes.push_back(
        server_process(7, kStatusServiceId, install + "/ShooterGame/Binaries/Win64/ArkAscendedServer.exe"));

    // A parent folder whose name holds "ShooterGame" must not cut the installation short.
    auto d = service->detect_status(kStatusServiceId, std::nullopt, install, snap);
    // The process is found but its log is not complete, which makes the server Starting.
    EXPECT_EQ(d.status, S::Starting);
    // The fixture records each folder whose log is checked, so the last one shows where this
    // detection looked.
    EXPECT_EQ(folders().back(), install);
    EXPECT_EQ(d.process_start_time, 1700000000u);
    // A start time known to the caller wins over the process's own: 1650000000 goes in and comes
    // back, although the table says 1700000000.
    EXPECT_EQ(service->detect_status(kStatusServiceId, 1650000000u, install, snap).process_start_time,
              1650000000u);

    // Registered without a folder, the executable's path places it.
    service->detect_status(kStatusServiceId, std::nullopt, std::nullopt, snap);
    // What remains of the path is the part before its first "ShooterGame", here /srv. That is why
    // a registered folder is preferred when there is one.
    EXPECT_EQ(folders().back(), "/srv");

    // Three answers are tried through this variable: empty for no answer, false for not ready,
    // true for ready. Only true brings the server Online while the log is incomplete.
    std::optional<bool> ready;
    int asked = 0;
    service->plugin_ready = [&](const std::string&) {
        ++asked;
        return ready;
    };
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap).status,
              S::Starting);  // no answer
    ready = false;
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap).status, S::Starting);
    ready = true;
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap).status, S::Online);
    set_log_state(StartupLogState::Complete);
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap).status, S::Online);
    // Four detections ran with the plugin hook in place, but the last one found the log complete
    // and did not ask.
    EXPECT_EQ(asked, 3);  // the log line spares the plugin request

    // No folder at all: Starting without looking at any log.
    platform::ProcessSnapshot bare;
    // This executable's path has no "ShooterGame" in it, so no folder can be derived from it
    // either.
    bare.processes.push_back(server_process(8, kStatusServiceId, "/opt/bin/ArkAscendedServer.exe"));
    const auto checks = folders().size();
    // The plugin hook would still answer ready here, yet the server stays Starting: without a
    // folder that answer does not make it Online.
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, std::nullopt, bare).status, S::Starting);
    EXPECT_EQ(folders().size(), checks);
}

TEST_F(StatusService, TheStartupLineIsReadOncePerServerProcess) {
    const std::string install = "/srv/a";
    const std::string exe = install + "/ShooterGame/Binaries/Win64/ArkAscendedServer.exe";
    // Builds a new snapshot on each call, so two calls with the same pid and start time describe
    // the same process in separate tables.
    auto snap_of = [&](std::uint32_t pid, std::uint64_t start) {
        platform::ProcessSnapshot snap;
        snap.processes.push_back(server_process(pid, kStatusServiceId, exe, "ArkAscendedServer.exe", start));
        return snap;
    };
    set_log_state(StartupLogState::Complete);
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap_of(7, 1700000000)).status,
              S::Online);
    // The number of log checks so far; the test compares later counts with it to tell a remembered
    // result from a fresh reading.
    const auto reads = folders().size();

    // The same process has finished starting for good: its log is not read again.
    set_log_state(StartupLogState::NotComplete);
    // The log now says not complete, so Online can only come from what was remembered about pid 7
    // and its start time.
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap_of(7, 1700000000)).status,
              S::Online);
    EXPECT_EQ(folders().size(), reads);

    // Another process, by id or by start time, or one without a start time, reads the log again.
    for (auto [pid, start] :
         {std::pair<std::uint32_t, std::uint64_t>{8, 1700000000}, {7, 1700000100}, {7, 0}}) {
        // Starting proves the log was read, since a remembered result would give Online. A pid can
        // be used again by the system, so the pid alone does not identify a process, and without a
        // start time nothing can be compared.
        EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap_of(pid, start)).status,
                  S::Starting)
            << pid << " " << start;
    }
    // One reading for each of the three processes above.
    EXPECT_EQ(folders().size(), reads + 3);

    // A server found not running forgets its process.
    set_log_state(StartupLogState::Complete);
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap_of(9, 1700000200)).status,
              S::Online);
    // An empty table makes the server not running. The same pid and start time are used before and
    // after, so without this step the last detection would still be Online from memory.
    service->detect_status(kStatusServiceId, std::nullopt, install, platform::ProcessSnapshot{});
    set_log_state(StartupLogState::NotComplete);
    EXPECT_EQ(service->detect_status(kStatusServiceId, std::nullopt, install, snap_of(9, 1700000200)).status,
              S::Starting);
}

TEST_F(StatusService, RefreshKeepsStatusesOfRunningOperations) {
    // As with an update, refreshing a server that is not registered is an error and does not
    // register it.
    EXPECT_EQ(service->refresh_status(kStatusServiceId).error(),
              "Server with tracking ID 0123456789abcdef0123456789abcdef not registered");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    const auto running =
        server_process(9, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");

    // Held: only Online is applied.
    service->set_pre_start_hold(kStatusServiceId);
    procs->set({running});
    // The returned value is the status that stands after the refresh, not the one detected:
    // detection finds Starting here, the hold keeps it out, and Offline comes back.
    EXPECT_EQ(*service->refresh_status(kStatusServiceId), S::Offline);
    set_log_state(StartupLogState::Complete);
    EXPECT_EQ(*service->refresh_status(kStatusServiceId), S::Online);
    service->clear_pre_start_hold(kStatusServiceId);

    // A transitional status is never overridden here.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Updating).ok());
    // With the table empty detection finds Offline, yet Updating stays. An update may well run
    // with the server down, so a missing process says nothing about its end.
    procs->set({});
    EXPECT_EQ(*service->refresh_status(kStatusServiceId), S::Updating);

    // Stopping gives way to Offline only.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Stopping).ok());
    procs->set({running});
    // The log is still complete, so detection says Online; taking it would make a server that is
    // shutting down look available again.
    EXPECT_EQ(*service->refresh_status(kStatusServiceId), S::Stopping);
    procs->set({});
    EXPECT_EQ(*service->refresh_status(kStatusServiceId), S::Offline);
}

// ---- Monitor pass

TEST_F(StatusService, MonitorPassAlertsOnlyAfterTheRegistrationQuietTime) {
    // A pass queues no alert for a change it finds shortly after the registration, because a
    // server that was already running would otherwise be announced at each start of the
    // application. The quiet time belongs to the pass; update_status alerts even then.
    const auto running =
        server_process(9, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    procs->set({running});
    now += 10;
    service->run_monitor_pass();  // found Starting 10 s after registration: no alert
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Starting);
    EXPECT_TRUE(alerts->kinds().empty());

    // 11 seconds after the registration the quiet time is over; at 10 it still held.
    now += 1;
    set_log_state(StartupLogState::Complete);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Online);
    EXPECT_EQ(alerts->kinds(), std::vector<S>{S::Online});
    service->run_monitor_pass();  // Online again: nothing
    // Both changes were pushed to the pages, including the first one, for which no alert was
    // queued.
    EXPECT_EQ(changes(), (std::vector<std::string>{"Offline>Starting", "Starting>Online"}));
    EXPECT_EQ(alerts->kinds().size(), 1u);
    const auto entry = service->get_all_statuses().at(kStatusServiceId);
    // The pass also fills in the pid and start time of the process it found.
    EXPECT_EQ(entry.pid, 9u);
    EXPECT_EQ(entry.process_start_time, 1700000000u);
}

TEST_F(StatusService, MonitorPassRespectsGraceHoldsStoppingAndTimeouts) {
    // The profile ties the tracking id to a uuid, under which the start-up commands are recorded.
    add_profile(kStatusServiceUuid, "Island", "/srv/a", kStatusServiceId);
    const auto running =
        server_process(9, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    // Moves past the quiet time after the registration, so that a missing alert below has to come
    // from the rule being tested.
    now += 100;

    // Starting 5 s ago, no process: grace keeps it; 20 s after the change it goes Offline.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Starting).ok());
    // A new server process may take a moment to appear, so Starting is kept for a while without
    // one. At 5 seconds it stays; 15 more make 20, past the grace time.
    now += 5;
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Starting);
    now += 15;
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    EXPECT_EQ(alerts->kinds().back(), S::Offline);

    // Held: Starting is not applied, Online is, and Starting -> Online runs the start-up commands.
    procs->set({running});
    service->set_pre_start_hold(kStatusServiceId);
    service->run_monitor_pass();
    // Detection finds Starting, which the hold keeps out. Once the hold is cleared the next pass
    // applies the same finding.
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    service->clear_pre_start_hold(kStatusServiceId);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Starting);
    set_log_state(StartupLogState::Complete);
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Online);
    // The start-up commands run when a pass finds the start finished, just as when update_status
    // reports it.
    ASSERT_TRUE(eventually([&] { return startup_calls().size() == 1; }));

    // Stopping stays while the process runs.
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Stopping).ok());
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Stopping);
    // With the process gone Stopping has reached its end, and the same kind of pass that kept it
    // now sets Offline.
    procs->set({});
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);

    // Updating 500 s: kept; 700 s: detection wins, with the time-out line.
    procs->set({running});
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Updating).ok());
    // The limit is ten minutes: 500 seconds is below it, and the 200 added further down make 700,
    // which is above and is the number in the printed line.
    now += 500;
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Updating);
    now += 200;
    ::testing::internal::CaptureStdout();
    service->run_monitor_pass();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The log is still marked complete and the process is running, so what detection puts in place
    // of Updating is Online.
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Online);
    EXPECT_NE(
        out.find("Status timeout detected for Island (0123456789abcdef0123456789abcdef): Updating for 700 "
                 "seconds"),
        std::string::npos)
        << out;

    // Verifying that times out into Offline queues no alert.
    procs->set({});
    ASSERT_TRUE(service->update_status(kStatusServiceId, S::Verifying).ok());
    // One second over the limit of 600.
    now += 601;
    // Taken after the change to Verifying, so only the pass's own alerts would be counted.
    const auto before = alerts->kinds().size();
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    EXPECT_EQ(alerts->kinds().size(), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still the single call from the finished start: going from Updating to Online by time-out did
    // not run the commands again.
    EXPECT_EQ(startup_calls().size(), 1u);
}

TEST_F(StatusService, MonitorPassNeverOverwritesAStatusSetAfterItsSnapshot) {
    add_profile(kStatusServiceUuid, "Island", "/srv/a", kStatusServiceId);
    const auto running =
        server_process(9, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe");
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    now += 100;
    procs->set({running});
    set_log_state(StartupLogState::Complete);
    service->run_monitor_pass();
    // The starting point has to be certain, as the rest of the test is about who may overwrite it.
    ASSERT_EQ(service->get_status(kStatusServiceId), S::Online);

    // The server is stopped while a pass holds a snapshot that still shows it running.
    procs->after_next_snapshot([&] {
        // This runs inside the pass, after it has taken its snapshot and before it writes. The
        // table is emptied for later passes, while this one goes on with a copy that still shows
        // process 9 and so would find Online.
        procs->set({});
        ASSERT_TRUE(service->update_status(kStatusServiceId, S::Offline).ok());
    });
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    // A second pass with a current snapshot confirms Offline and adds no change of its own.
    service->run_monitor_pass();
    EXPECT_EQ(service->get_status(kStatusServiceId), S::Offline);
    // Two changes in all: a pass that wrote its outdated finding would add "Offline>Online" at the
    // end, and the pages would show a stopped server as running.
    EXPECT_EQ(changes(), (std::vector<std::string>{"Offline>Online", "Online>Offline"}));
}

TEST_F(StatusService, MonitorPassPushesTheVersionAndClearsItWhenItDisappears) {
    procs->set(
        {server_process(9, kStatusServiceId, "/srv/a/ShooterGame/Binaries/Win64/ArkAscendedServer.exe")});
    set_log_state(StartupLogState::Complete);
    register_and_settle(kStatusServiceId, "Island", "/srv/a");
    // Set after the registration, so the first pass below is the one that finds it.
    set_version("55.21");
    service->run_monitor_pass();
    service->run_monitor_pass();  // unchanged: not pushed again
    set_version(std::nullopt);
    // A version that can no longer be read is pushed once as null, so the pages stop showing the
    // old number.
    service->run_monitor_pass();
    set_version("55.22");
    service->run_monitor_pass();
    std::vector<Json> versions;
    for (const auto& e : events("server-version-updated")) versions.push_back(e["version"]);
    // Four passes give three events: 55.21, nothing for the unchanged second pass, null, then
    // 55.22.
    EXPECT_EQ(versions, (std::vector<Json>{"55.21", nullptr, "55.22"}));
}

}  // namespace
}  // namespace vam
