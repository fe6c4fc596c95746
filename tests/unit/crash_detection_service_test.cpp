// The watch records and the two marks that process control sets on them; the restart limiter and
// the alert's texts; and the health check's decision over a table of fixture installations (log
// and crash-stack ages, log lines, marks, counters, statuses, heartbeat answers) on injected clocks.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "../support/temp_dir.hpp"
#include "services/crash_detection_service.hpp"

namespace vam {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(CrashDetectionMarks, StartClearsTheMarksAndKeepsTheRestartHistory) {
    CrashDetectionService service;
    // The first name is the key for starts and launches, the second the tracking id by which
    // shutdown marks are set; the two must not be swapped in a call.
    ASSERT_TRUE(service.watch("u1", "t1", "Island", "/srv/a"));
    EXPECT_FALSE(service.watch("u1", "other", "Other", "/srv/b"));  // the first registration stays

    service.mark_user_shutdown("t1");
    ASSERT_TRUE(service.entry("u1")->user_shutdown_at.has_value());
    EXPECT_EQ(service.entry("u1")->tracking_id, "t1");

    // Copies share the list.
    CrashDetectionService copy = service;
    copy.mark_server_started("u1");
    auto e = service.entry("u1");
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->started_at.has_value());
    EXPECT_FALSE(e->user_shutdown_at.has_value());
    EXPECT_TRUE(e->health_history.empty());
    EXPECT_EQ(e->heartbeat_timeouts, 0u);

    // Unwatched servers change nothing and raise nothing.
    service.mark_server_started("nobody");
    service.mark_user_shutdown("nobody");
    EXPECT_FALSE(service.entry("nobody").has_value());
}

TEST(CrashDetectionMarks, ALaunchBeforeTheWatchBeganCountsUnlessTheOperatorStoppedIt) {
    CrashDetectionService service;
    // Launched before its settings were read: the watch that begins then has its start and process.
    service.mark_server_launched("u1", "t1", 4242);
    ASSERT_TRUE(service.watch("u1", "t1", "Island", "/srv/a"));
    EXPECT_TRUE(service.entry("u1")->started_at.has_value());
    EXPECT_EQ(service.entry("u1")->seen_pid, 4242u);
    // A watched launch replaces what was seen; a start mark alone (a restart about to start) clears it.
    service.mark_server_launched("u1", "t1", 4343);
    EXPECT_EQ(service.entry("u1")->seen_pid, 4343u);
    service.mark_server_started("u1");
    EXPECT_FALSE(service.entry("u1")->seen_pid.has_value());

    // Stopped by the operator, or started again by a path that marks no launch, before the watch.
    service.mark_server_launched("u2", "t2", 5000);
    // The launch of u2 is withdrawn by tracking id and that of u3 by server id, both before a
    // record exists; if either were kept, the later watch would start out holding process 5000 or
    // 5001.
    service.mark_user_shutdown("t2");
    service.mark_server_launched("u3", "t3", 5001);
    service.mark_server_started("u3");
    ASSERT_TRUE(service.watch("u2", "t2", "Ragnarok", "/srv/b"));
    ASSERT_TRUE(service.watch("u3", "t3", "Center", "/srv/c"));
    for (const char* uuid : {"u2", "u3"}) {
        EXPECT_FALSE(service.entry(uuid)->seen_pid.has_value()) << uuid;
        EXPECT_FALSE(service.entry(uuid)->started_at.has_value()) << uuid;
    }
}

TEST(CrashDetectionMarks, UserShutdownMarksOnlyTheFirstServerWithTheTrackingId) {
    CrashDetectionService service;
    service.watch("a", "shared", "A", "/srv/a");
    service.watch("b", "shared", "B", "/srv/b");
    service.mark_user_shutdown("shared");
    // The two flags add up as 0, 1 or 2. The test asks for one mark without saying which server
    // has it, so it does not depend on the order in which records are searched.
    const int marked =
        service.entry("a")->user_shutdown_at.has_value() + service.entry("b")->user_shutdown_at.has_value();
    EXPECT_EQ(marked, 1);
    service.clear_user_shutdown("shared");
    EXPECT_FALSE(service.entry("a")->user_shutdown_at || service.entry("b")->user_shutdown_at);
}

TEST(CrashDetectionRules, TheLimiterCountsAttemptsInsideTheWindowPerKind) {
    const auto now = steady_clock::time_point(100h);
    CrashDetectionSettings s;
    s.auto_restart_enabled = true;
    s.max_restart_attempts = 3;
    s.restart_window_minutes = 15;
    std::vector<steady_clock::time_point> three = {now - 14min, now - 5min, now - 1s};
    // All three attempts, 14 and 5 minutes and 1 second old, lie inside the 15-minute window and
    // reach the limit of 3, so a fourth is refused.
    EXPECT_FALSE(should_auto_restart(three, s, CrashType::Terminated, now));
    // The oldest reaches 15 minutes: it no longer counts.
    three[0] = now - 15min;
    // Two attempts remain against a limit of 3, so a restart is allowed; a crash with a
    // crash-stack file follows the same flag as one without.
    EXPECT_TRUE(should_auto_restart(three, s, CrashType::TerminatedWithCrashstack, now));
    EXPECT_EQ(count_recent_restart_attempts(three, now, 15), 2u);
    // A hang has its own flag.
    EXPECT_FALSE(should_auto_restart({}, s, CrashType::Hung, now));
    s.auto_restart_hung_enabled = true;
    s.auto_restart_enabled = false;
    EXPECT_TRUE(should_auto_restart({}, s, CrashType::Hung, now));
    EXPECT_FALSE(should_auto_restart({}, s, CrashType::Terminated, now));
    // 0 never allows, a negative limit never limits.
    s.auto_restart_enabled = true;
    s.max_restart_attempts = 0;
    EXPECT_FALSE(should_auto_restart({}, s, CrashType::Terminated, now));
    s.max_restart_attempts = -1;
    EXPECT_TRUE(should_auto_restart(three, s, CrashType::Terminated, now));
}

TEST(CrashDetectionRules, AlertTextsMentionsContentsAndEncodings) {
    CrashDetectionSettings s;
    s.ping_role_ids = " 123 ,, 456 ";
    // The list is split at commas, pieces are trimmed and blank ones dropped. Each mention brings
    // its own space, so the text ends in one and more text can follow directly.
    EXPECT_EQ(crash_alert_mentions(s), "<@&123> <@&456> ");
    s.ping_everyone = true;
    s.ping_role_ids = "123, 456";
    EXPECT_EQ(crash_alert_mentions(s), "@everyone <@&123> <@&456> ");

    // UTF-16 with its mark, 4000 characters: the first 1500 and the note with the full count.
    std::string utf16 = "\xFF\xFE";
    // The length is given because the second byte is zero, which would otherwise end the literal
    // and leave half a UTF-16 unit.
    for (int i = 0; i < 4000; ++i) utf16 += std::string("\xE9\x00", 2);  // é
    const auto text = decode_text_file(utf16);
    const auto shown = crashstack_alert_contents(text);
    EXPECT_EQ(shown.substr(0, 4), "\xC3\xA9\xC3\xA9");
    // The cut counts characters, not bytes: é takes 2 bytes in UTF-8, so 1500 of them are 3000
    // bytes before the note. A cut at 1500 bytes would keep only 750.
    EXPECT_EQ(shown.size(),
              1500u * 2 + std::string("...\n\n*(Truncated - full file has 4000 characters)*").size());
    EXPECT_NE(shown.find("...\n\n*(Truncated - full file has 4000 characters)*"), std::string::npos);
    EXPECT_EQ(crashstack_alert_contents("short"), "short");

    // The UTF-8 mark is removed here, unlike in decode_crashstack_bytes, which keeps it; the two
    // decoders are not interchangeable.
    EXPECT_EQ(decode_text_file("\xEF\xBB\xBFok"), "ok");
    EXPECT_EQ(decode_text_file(std::string("\xFE\xFF\x00h\x00i", 6)), "hi");
    EXPECT_EQ(decode_text_file(std::string("h\x00i\x00", 4)), std::string("h\x00i\x00", 4));  // valid UTF-8
    // The byte E9 followed by zero is not valid UTF-8, so the text is taken as little-endian
    // UTF-16. The line above has the same layout but is valid UTF-8, zeros included, and stays as
    // it is.
    EXPECT_EQ(decode_text_file(std::string("h\x00\xE9\x00", 4)), "h\xC3\xA9");  // UTF-16 LE, no mark
    EXPECT_EQ(decode_text_file("a\xFFz"), "a\xEF\xBF\xBDz");

    EXPECT_EQ(plugin_health_name({PluginHealth::Kind::HealthyPostGC, 900}),
              "HealthyPostGC { gc_duration_ms: 900 }");
    EXPECT_EQ(crash_type_column(CrashType::TerminatedWithCrashstack), "terminated_with_crashstack");
    EXPECT_EQ(crash_type_display(CrashType::Hung), "Server Hung/Frozen");
}

TEST(CrashDetectionFiles, ArchiveMovesOrReplacesAndKillOfNothingIsDoneAtOnce) {
    testing::TempDir dir("crash-archive");
    const auto logs = dir / "ShooterGame/Saved/Logs";
    fs::create_directories(logs);
    std::string out;
    CrashDetectionOptions o;
    o.out = [&](std::string_view l) { out += std::string(l) + "\n"; };
    o.err = o.out;
    o.kill_verify_wait = 1h;  // never reached: nothing to kill
    CrashDetectionService service(ipc::AppHandle{}, MarkerManager{}, o);

    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // archive call moves it.
    std::ofstream(logs / "A.crashstack") << "new";
    fs::create_directories(logs / "archived_crashes");
    std::ofstream(logs / "archived_crashes" / "A.crashstack") << "old";
    ASSERT_TRUE(block_on(service.archive_crashstack(dir.str(), "A.crashstack")).ok());
    std::ifstream in(logs / "archived_crashes" / "A.crashstack");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The new content shows that an older archived file of the same name is replaced, and the
    // check below shows that the source is gone, so this is a move and not a copy.
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(logs / "A.crashstack"));
    auto missing = block_on(service.archive_crashstack(dir.str(), "B.crashstack"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Crashstack file not found: " + (logs / "B.crashstack").string());

    // No running process is expected to carry this id, so the kill has nothing to wait for and
    // reports success; a server that is already gone counts as stopped.
    ASSERT_TRUE(block_on(service.kill_server_processes("0000feedfacefeedfacefeedfaceffff", "Isle")).ok());
    EXPECT_NE(out.find("[CRASH DETECTION] No processes found for Isle - already terminated"),
              std::string::npos);
}

// The game's stamp of a wall-clock time: 2026.12.17-18.30.05:123
std::string game_stamp(system_clock::time_point t) {
    const auto secs = time_point_cast<seconds>(t);
    const auto ms = duration_cast<milliseconds>(t - secs).count();
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm tm{};
    // UTC, not local time, so the stamp gives back the same moment in whatever time zone the test
    // runs.
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y.%m.%d-%H.%M.%S", &tm);
    char out[80];
    std::snprintf(out, sizeof out, "%s:%03d", buf, static_cast<int>(ms));
    return out;
}

TEST(CrashDetectionRules, GarbageCollectionLinesYoungerThanTwoMinutesExcuse) {
    const auto now = system_clock::time_point(sys_days(2026y / 12 / 17)) + 18h + 500ms;
    auto line = [&](milliseconds ago) {
        return "[" + game_stamp(now - ago) + "][ 12]LogMemory: Garbage Collection Triggered (incremental)";
    };
    auto found = find_recent_gc_line("a\r\n" + line(119s) + "\r\nb\r\n", now);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->age_secs, 119);
    EXPECT_EQ(found->line, line(119s));
    EXPECT_FALSE(find_recent_gc_line(line(121s) + "\n", now).has_value());
    // The walk passes over a line that fails and takes an earlier one.
    found = find_recent_gc_line(line(30s) + "\n[garbled]Garbage Collection Triggered\n", now);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->age_secs, 30);
    // Up to a second in the future still counts, as age 0.
    EXPECT_EQ(find_recent_gc_line(line(-500ms), now)->age_secs, 0);
    EXPECT_FALSE(find_recent_gc_line(line(-1500ms), now).has_value());
    // The line is 83 characters plus 200 added, 283 in all, and comes back cut to 120.
    EXPECT_EQ(find_recent_gc_line(line(1s) + std::string(200, 'x'), now)->line.size(), 120u);
}

// ---- The decision over fixture installations.

struct Fixture {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* label;
    std::optional<int> log_age;  // seconds; none: no log
    std::string log_text = "[x]Server running\r\n";
    std::vector<std::pair<std::string, int>> crashstacks = {};  // name, age in seconds
    // Decides the process id, 42 or none, both as the record's last one and as the one handed to
    // the check, so the two never disagree in this table.
    bool running = false;
    // Oldest first. A disappearance is judged only once, so {true} leaves it to this check, while
    // {true, false} means the previous check has already seen the process missing.
    std::vector<bool> earlier = {};  // process_running of the samples before this check
    // The process this manager saw running since the last start (its launch, the status service, a pass).
    std::optional<std::uint32_t> seen = {};
    // For a missing process the mark rules out a crash, whether it is 5 or 3600 seconds old. For a
    // running one it expires, as the row with 600 seconds shows.
    std::optional<int> user_shutdown_ago = {};
    // Timeouts in a row before this check. A hang needs 5, so 4 and one more timeout decide it; an
    // answer that says nothing about the game, such as an unavailable pipe, leaves the count
    // alone.
    std::uint32_t counter = 0;
    std::optional<ServerStatus> status = ServerStatus::Online;
    HeartbeatOutcome answer = heartbeat::Healthy{};
    bool detect_terminated = true, detect_hung = true;
    // At 60 seconds a second termination is a duplicate and the response stops after the crash
    // line; at 120 it is a new crash and goes on to the restart decision.
    std::optional<int> crash_detected_ago = {};
    // A marker of our own work on the server: "wipe" or "update".
    std::string work = {};
    // What the check decides: the crash line, or none.
    std::optional<CrashType> want = {};
    std::vector<std::string> want_lines = {};
    // None here and in the next field means the value is not checked, not that it should be empty;
    // want is different, since none there demands that no crash line appears.
    std::optional<std::uint32_t> want_counter = {};
    std::optional<bool> want_user_shutdown = {};
};

// GoogleTest finds this by the argument's type and prints the label for a failing row, instead of
// the bytes of the struct.
void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.label;
}

class CrashDecision : public ::testing::TestWithParam<Fixture> {};

// Each row is turned into a real directory with aged files, a seeded record and frozen clocks; one
// health check then runs to its end, and the decision is read from the printed lines and from the
// record it leaves behind. The order matters: files, marks and record must all be in place before
// the check.
TEST_P(CrashDecision, Decides) {
    const Fixture& f = GetParam();
    testing::TempDir dir("crash-decision");
    const auto logs = dir / "ShooterGame/Saved/Logs";
    fs::create_directories(logs);
    // Fixed, so that file ages are exact: limits such as 299 against 300 seconds would waver with
    // a real clock.
    const auto wall = system_clock::time_point(sys_days(2026y / 6 / 1)) + 12h;
    auto age = [&](const fs::path& p, int secs) {
        fs::last_write_time(p, file_clock::from_sys(wall - seconds(secs)));
    };
    if (f.log_age) {
        // "[GC<n>]" stands for a garbage-collection line stamped n seconds before now.
        std::string text = f.log_text;
        // The two placeholders lie on either side of the 2-minute limit. Both are 7 characters
        // long, the length replaced below; the stamp can only be filled in here, where the wall
        // time is known.
        for (int n : {119, 121})
            if (auto at = text.find("[GC" + std::to_string(n) + "]"); at != std::string::npos)
                text.replace(
                    at, 7,
                    "[" + game_stamp(wall - seconds(n)) + "][  1]LogMemory: Garbage Collection Triggered");
        // Binary mode keeps the line ends as given. The stream has closed by the next statement,
        // which matters because a later write would replace the age set there.
        std::ofstream(logs / "ShooterGame.log", std::ios::binary) << text;
        age(logs / "ShooterGame.log", *f.log_age);
    }
    for (const auto& [name, secs] : f.crashstacks) {
        std::ofstream(logs / name, std::ios::binary) << "stack of " << name;
        age(logs / name, secs);
    }

    // The marks are measured on the steady clock and the files on the wall clock, so both are
    // injected. 1000 hours leaves room to subtract the 3600 seconds of the oldest mark.
    const auto mono = steady_clock::time_point(1000h);
    std::mutex m;
    std::string out;
    CrashDetectionOptions o;
    o.clock.steady = [&] { return mono; };
    o.clock.wall = [&] { return wall; };
    o.out = [&](std::string_view l) {
        std::lock_guard g(m);
        out += std::string(l) + "\n";
    };
    o.err = o.out;
    // Answers at once with the row's outcome, so no plugin or pipe is needed and the time limit
    // passed in plays no part.
    o.heartbeat = [&](std::string, std::string, milliseconds) -> awaitable<HeartbeatOutcome> {
        co_return f.answer;
    };
    // Restarts need no pause and alerts report success without being sent, so a row that finds a
    // crash can run the whole response without waiting or using the network.
    o.restart_pause = 0ms;
    o.send_webhook = [](std::string, std::string, std::string, std::string,
                        std::string) -> awaitable<Status> { co_return Status{}; };
    MarkerManager markers;
    if (f.work == "wipe") ASSERT_TRUE(markers.mark_wipe_active("u").ok());
    if (f.work == "update") ASSERT_TRUE(markers.mark_auto_update_active("u").ok());
    CrashDetectionService service(ipc::AppHandle{}, markers, o);
    service.watch("u", "tid", "Isle", dir.str());
    service.edit_entry("u", [&](CrashMonitorEntry& e) {
        for (bool r : f.earlier) {
            HealthSample s;
            s.process_running = r;
            e.health_history.push_back(s);
        }
        e.last_pid = f.running ? std::optional<std::uint32_t>(42) : std::nullopt;
        if (f.user_shutdown_ago) e.user_shutdown_at = mono - seconds(*f.user_shutdown_ago);
        if (f.crash_detected_ago) e.crash_detected_at = mono - seconds(*f.crash_detected_ago);
        e.heartbeat_timeouts = f.counter;
        e.seen_pid = f.seen;
    });
    // The two auto-restart flags are left at their defaults, which the hang row relies on when it
    // expects auto_restart_enabled: false; its 0/3 comes from the limit set below.
    CrashDetectionSettings settings;
    settings.profile_uuid = "u";
    settings.enabled = true;
    settings.detect_terminated = f.detect_terminated;
    settings.detect_hung = f.detect_hung;
    settings.max_restart_attempts = 3;
    settings.restart_window_minutes = 15;
    block_on(service.check_server_health(settings, *service.entry("u"), f.status,
                                         f.running ? std::optional<std::uint32_t>(42) : std::nullopt));

    const auto crash_line = out.find("🚨 CRASH DETECTED for Isle: ");
    if (f.want) {
        // The line end is part of the search, so a type whose text merely begins with the wanted
        // one does not pass.
        EXPECT_NE(out.find("🚨 CRASH DETECTED for Isle: " + std::string(crash_type_display(*f.want)) + "\n"),
                  std::string::npos)
            << out;
    } else {
        EXPECT_EQ(crash_line, std::string::npos) << out;
    }
    for (const auto& l : f.want_lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
    // A duplicate ends the response at once.
    if (out.find("skipping duplicate alert") != std::string::npos)
        EXPECT_EQ(out.find("Should auto-restart"), std::string::npos) << out;
    const auto e = *service.entry("u");
    if (f.want_counter) EXPECT_EQ(e.heartbeat_timeouts, *f.want_counter) << out;
    if (f.want_user_shutdown) EXPECT_EQ(e.user_shutdown_at.has_value(), *f.want_user_shutdown) << out;
    // A check keeps the process it found as seen, and judges a vanished one once.
    EXPECT_EQ(e.seen_pid, f.running ? std::optional<std::uint32_t>(42) : std::nullopt) << out;
    // The flag must be down again whatever the outcome was, including a duplicate that ends the
    // response early.
    EXPECT_FALSE(e.check_running);
    EXPECT_LE(e.health_history.size(), CrashMonitorEntry::kMaxHealthSamples);
}

// Frozen is the answer that counts as a timeout; the other answers in the table either reset the
// counter or leave it.
const HeartbeatOutcome kTimeout = heartbeat::Frozen{};

// Rows name only the fields that differ from the defaults, so changing a default changes many
// rows. Pairs of rows fix the limits: a crash-stack 299 seconds old counts and one of 300 does
// not. Of several files only the greatest name ending in lower-case .crashstack is judged, so b at
// 400 seconds hides a at 5, and c.CRASHSTACK is passed over. A fresh crash-stack beside a running
// process and an active log needs a timeout as well before it is a crash.
INSTANTIATE_TEST_SUITE_P(
    Table, CrashDecision,
    ::testing::Values(
        Fixture{.label = "GoneQuietLogAfterRunning",
                .log_age = 600,
                .earlier = {true},
                .want = CrashType::Terminated},
        Fixture{.label = "GoneOnFirstSampleAfterStart",
                .log_age = 600,
                .want_lines = {"Hung detection enabled but plugin not available for Isle"}},
        // Killed during its start-up: no check saw it since the start, this manager did.
        Fixture{.label = "GoneOnFirstSampleAfterStartSeenByTheManager",
                .log_age = 1,
                .seen = 4242,
                .status = ServerStatus::Starting,
                .want = CrashType::Terminated},
        Fixture{.label = "GoneOnFirstSampleAfterStartSeenThenStopped",
                .log_age = 1,
                .seen = 4242,
                .user_shutdown_ago = 2,
                .want_lines = {"Process gone but user initiated shutdown - NOT a crash"}},
        Fixture{.label = "GoneAfterClosingByRequest",
                .log_age = 600,
                .log_text = "[x]LogExit: Closing by request\r\n[x]Log file closed\r\n",
                .earlier = {true}},
        // A kill leaves the log written a moment ago: the first check without the process decides.
        Fixture{.label = "GoneWhileTheLogIsStillActive",
                .log_age = 1,
                .earlier = {true},
                .want = CrashType::Terminated},
        Fixture{.label = "GoneWithoutAnyLog", .earlier = {true}, .want = CrashType::Terminated},
        // The check before this one already judged the disappearance.
        Fixture{.label = "GoneAlreadyAtThePreviousCheck", .log_age = 15, .earlier = {true, false}},
        Fixture{.label = "GoneDuringAWipe",
                .log_age = 1,
                .earlier = {true},
                .work = "wipe",
                .want_lines = {"Process gone during a wipe of Isle - NOT a crash"}},
        Fixture{.label = "GoneDuringAnUpdate",
                .log_age = 1,
                .crashstacks = {{"a.crashstack", 1}},
                .earlier = {true},
                .work = "update",
                .want_lines = {"Process gone during an update of Isle - NOT a crash"}},
        Fixture{.label = "CrashstackOf299s",
                .log_age = 600,
                .crashstacks = {{"a.crashstack", 299}},
                .want = CrashType::TerminatedWithCrashstack},
        Fixture{.label = "CrashstackOf300s", .log_age = 600, .crashstacks = {{"a.crashstack", 300}}},
        Fixture{.label = "OnlyTheGreatestNameCounts",
                .log_age = 600,
                .crashstacks =
                    {{"b.crashstack", 400}, {"a.crashstack", 5}, {".crashstack", 1}, {"c.CRASHSTACK", 1}}},
        Fixture{.label = "RunningWithCrashstackLogActiveHealthy",
                .log_age = 5,
                .crashstacks = {{"a.crashstack", 20}},
                .running = true,
                .earlier = {true}},
        Fixture{.label = "RunningWithCrashstackLogActiveTimeout",
                .log_age = 5,
                .crashstacks = {{"a.crashstack", 20}},
                .running = true,
                .earlier = {true},
                .answer = kTimeout,
                .want = CrashType::TerminatedWithCrashstack},
        Fixture{
            .label = "FifthTimeoutIsAHang",
            .log_age = 5,
            .running = true,
            .earlier = {true},
            .counter = 4,
            .answer = kTimeout,
            .want = CrashType::Hung,
            .want_lines = {"Isle - Heartbeat timeout #5 (need 5 to confirm hung)",
                           "5 consecutive plugin heartbeat timeouts - DEFINITIVE hung detection",
                           "Should auto-restart: false (auto_restart_enabled: false, recent attempts: 0/3)",
                           "Auto-restart disabled or max attempts reached for Isle"},
            .want_counter = 0u},
        Fixture{.label = "TimeoutExcusedByGc119s",
                .log_age = 5,
                .log_text = "[GC119]\r\n",
                .running = true,
                .counter = 4,
                .answer = kTimeout,
                .want_lines =
                    {"Heartbeat timeout suppressed (GC detected in ShooterGame.log), counter stays at 4"},
                .want_counter = 4u},
        Fixture{.label = "TimeoutNotExcusedByGc121s",
                .log_age = 5,
                .log_text = "[GC121]\r\n",
                .running = true,
                .counter = 4,
                .answer = kTimeout,
                .want = CrashType::Hung},
        Fixture{.label = "HealthyResetsTheCounter",
                .log_age = 5,
                .running = true,
                .counter = 3,
                .want_lines = {"Isle - Heartbeat healthy, resetting timeout counter from 3"},
                .want_counter = 0u},
        Fixture{.label = "NotAvailableKeepsTheCounter",
                .log_age = 5,
                .running = true,
                .counter = 3,
                .answer = heartbeat::PipeUnavailable{},
                .want_lines = {"Plugin not available, preserving timeout counter at 3"},
                .want_counter = 3u},
        Fixture{.label = "LatchedKeepsTheCounter",
                .log_age = 5,
                .running = true,
                .counter = 3,
                .answer = heartbeat::InFlight{},
                .want_counter = 3u},
        Fixture{.label = "StartingResetsAndSkipsHangs",
                .log_age = 5,
                .running = true,
                .counter = 3,
                .status = ServerStatus::Starting,
                .answer = kTimeout,
                .want_lines = {"Isle is still starting, resetting heartbeat timeout counter from 3",
                               "Skipping hung detection for Isle - server is still starting"},
                .want_counter = 0u},
        Fixture{.label = "BothDetectionsOff",
                .log_age = 600,
                .crashstacks = {{"a.crashstack", 10}},
                .earlier = {true},
                .detect_terminated = false,
                .detect_hung = false},
        Fixture{.label = "GoneAfterTheOperatorsShutdown",
                .log_age = 600,
                .earlier = {true},
                .user_shutdown_ago = 5,
                .want_lines = {"Process gone but user initiated shutdown - NOT a crash"},
                .want_user_shutdown = true},
        Fixture{.label = "ShutdownMarkOfARunningServerExpiresAfterTenMinutes",
                .log_age = 5,
                .running = true,
                .earlier = {true},
                .user_shutdown_ago = 600,
                .want_lines = {"still running 10 minutes after the user-initiated shutdown mark"},
                .want_user_shutdown = false},
        Fixture{.label = "ShutdownMarkHoldsWhileTheProcessIsGone",
                .log_age = 600,
                .earlier = {true},
                .user_shutdown_ago = 3600,
                .want_user_shutdown = true},
        Fixture{.label = "SecondTerminationWithinTwoMinutesIsADuplicate",
                .log_age = 600,
                .crashstacks = {{"a.crashstack", 10}},
                .crash_detected_ago = 60,
                .want = CrashType::TerminatedWithCrashstack,
                .want_lines = {"Crash already detected for Isle, skipping duplicate alert"}},
        Fixture{.label = "TerminationTwoMinutesLaterIsNew",
                .log_age = 600,
                .crashstacks = {{"a.crashstack", 10}},
                .crash_detected_ago = 120,
                .want = CrashType::TerminatedWithCrashstack,
                .want_lines = {"[CRASH DETECTION] Should auto-restart: "}}),
    [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vam
