// The update service's own rules: SteamCMD output read into check progress, the throttled reporter,
// manifests and build ids, the mod lists of the launch options and the mod service's answers, the
// stages of a session and the labels of its log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "../support/database_fixture.hpp"
#include "database/auto_update.hpp"
#include "ipc/events.hpp"
#include "services/auto_update_service.hpp"
#include "utils/time.hpp"

namespace vam::test {
namespace {

using namespace auto_update;

// Every payload of one event, as the pages would get it.
class Heard {
  public:
    // The listener captures this and is never removed here, so the object has to outlive every
    // sending of the event.
    Heard(const ipc::AppHandle& app, const std::string& event) {
        app.events->listen(event, [this](const std::string& payload) {
            std::lock_guard l(m_);
            payloads_.push_back(Json::parse(payload));
        });
    }
    // Returns a copy made under the lock, so callers can walk the payloads while new ones arrive.
    std::vector<Json> all() {
        std::lock_guard l(m_);
        return payloads_;
    }
    // "message@percentage" of each payload.
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        for (const auto& p : all()) {
            char pct[32];
            // %g drops trailing zeros, so 10.0 is written as "10" and 10.5 as "10.5"; the expected
            // strings in the tests depend on that.
            std::snprintf(pct, sizeof pct, "%g", p["progress_percentage"].get<double>());
            out.push_back(p["message"].get<std::string>() + "@" + pct);
        }
        return out;
    }

  private:
    // Guards payloads_, which the listener fills on whatever thread sends the event.
    std::mutex m_;
    std::vector<Json> payloads_;
};

// A number after "progress:" wins, and the amounts in KB are the second choice: 1,024 of 4,096
// gives 25 once the commas are dropped. Results above 100 are cut to 100, and a total of 0 gives
// no value instead of a division by zero.
TEST(SteamCmdProgress, BothFormsOfTheLineAreRead) {
    struct Case {
        const char* line;
        std::optional<double> p;
    } cases[] = {
        {"Update state (0x61) downloading, progress: 45.23 (1234 / 2730)", 45.23},
        {"Downloading (1,024 of 4,096 KB)", 25.0},
        {"progress: abc (10 of 40 KB)", 25.0},
        {"progress:    ", std::nullopt},
        {"progress: (10 of 40 KB)", 25.0},  // "(10" is no number: the amounts are read instead
        {"Downloading update", std::nullopt},
        {"progress: 130", 100.0},
        {"(5 of 0 KB)", std::nullopt},
        {"x (50 of 40)", std::nullopt},  // no "KB"
        {"(50 of 40 KB)", 100.0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_steamcmd_progress(c.line), c.p) << c.line;
}

// Members are initialised in the order they are declared, and each uses earlier ones: the listener
// needs app, and ctx refers to reporter and flags. The listener exists before the reporter, so
// anything sent while the reporter is built would show up in heard.
struct CacheLines : ::testing::Test {
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    Heard heard{app, "auto_update_check_progress"};
    CheckProgressReporter reporter{app, "u", 2.0, "Starting SteamCMD cache check..."};
    CacheOutputFlags flags;
    CacheLineContext ctx{reporter, flags};
    // All lines of a test go through the same context, so flags and the last reported progress
    // build up from one call to the next.
    void line(const std::string& l, bool is_stderr = false) { parse_steamcmd_cache_line(ctx, l, is_stderr); }
};

TEST_F(CacheLines, StagesAndMarkersDriveTheProgress) {
    line("Downloading update");                                       // no progress form: 5
    line("Update state (0x61) downloading, progress: 99.5 (1 / 2)");  // capped at 95
    line("Update state (0x61) downloading, progress: 99.7 (1 / 2)");  // same message, moved < 0.5: dropped
    line("Validating installation");                                  // 96
    line("Update state (0x5) verifying install, progress: 50.0 (1 / 2)");  // 95 + 2
    line(" Update state (0x101) committed,");                              // 99, then the marker at 100
    // Six lines give six payloads although the third line is dropped, because the "committed" line
    // sends two: its stage at 99 and then the marker at 100.
    EXPECT_EQ(heard.steps(),
              (std::vector<std::string>{"Downloading update cache...@5", "Downloading update cache...@95",
                                        "Validating update cache...@96", "Validating update cache...@97",
                                        "Finalizing cache update...@99", "Cache update committed@100"}));
    EXPECT_TRUE(flags.success_seen);
    EXPECT_FALSE(flags.already_up_to_date || flags.error_state_0x6);
    for (const auto& p : heard.all()) {
        EXPECT_EQ(p["stage"], "checking_updates");
        EXPECT_EQ(p["is_active"], true);
        EXPECT_EQ(p["profile_uuid"], "u");
    }
}

// Ordinary progress goes through the reporter, which would drop the second of two equal messages.
// The 0x6 error bypasses it, so both copies arrive and last_message still holds the text sent
// before them.
TEST_F(CacheLines, TheErrorMarkerIsSentAtOnceAndLeavesTheReporterAlone) {
    line("Success! App '2430930' already up to date.");
    line("Error! App '2430930' state is 0x6 after update job.", true);
    line("Error! App '2430930' state is 0x6 after update job.", true);
    EXPECT_TRUE(flags.already_up_to_date);
    EXPECT_TRUE(flags.error_state_0x6);
    EXPECT_EQ(heard.steps(), (std::vector<std::string>{"Cache is already up to date@100",
                                                       "SteamCMD reported a cache validation error@100",
                                                       "SteamCMD reported a cache validation error@100"}));
    EXPECT_EQ(reporter.last_message, "Cache is already up to date");
    // The markers are case-sensitive.
    CacheOutputFlags other;
    // Shares the reporter but has flags of its own, so nothing set by the earlier lines can affect
    // the check below.
    CacheLineContext lower{reporter, other};
    parse_steamcmd_cache_line(lower, "success! app '2430930' fully installed", false);
    EXPECT_FALSE(other.success_seen);
}

TEST_F(CacheLines, TheReporterDropsOnlyRepeatsAndClamps) {
    report_check_progress(reporter, 10.0, "a");
    report_check_progress(reporter, 10.4, "a");
    report_check_progress(reporter, 10.5, "a");
    report_check_progress(reporter, 10.5, "b");
    report_check_progress(reporter, -5, "c");
    report_check_progress(reporter, 130, "c");
    // Sent without the reporter, and still clamped: 250 arrives as 100. This path also lets the
    // caller choose is_active.
    send_update_check_progress(app, "u", false, 250, "d");
    EXPECT_EQ(heard.steps(), (std::vector<std::string>{"a@10", "a@10.5", "b@10.5", "c@0", "c@100", "d@100"}));
    EXPECT_EQ(heard.all().back()["is_active"], false);
}

TEST(BuildIds, ManifestsAndNumbers) {
    TempDir dir{"manifests"};
    auto manifest = [&](const std::string& body) {
        const auto p = dir.path() / "appmanifest_2430930.acf";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the manifest is read. Truncating lets every call reuse the one file.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << body;
        return read_manifest_build_id(p);
    };
    EXPECT_EQ(*manifest("\"AppState\"\n{\n\t\"buildid\"\t\t\"101\"\r\n}\n"), "101");
    EXPECT_EQ(*manifest("\"buildid\"\n\t\"buildid\"\t\t\"7\"\n"), "7");  // the bare key is skipped
    EXPECT_EQ(*manifest("\"buildid\"\t\"\"\n\"buildid\" \"9\"\n"), "");  // an empty value still wins
    // The key is matched with its case, so "BuildID" is not found.
    EXPECT_EQ(manifest("\"BuildID\"\t\t\"101\"\n").error(), "Build ID not found in manifest");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check; the rest of the message depends on the system's error text.
    EXPECT_EQ(
        read_manifest_build_id(dir.path() / "none.acf").error().rfind("Failed to read manifest file: ", 0),
        0u);

    // Text that isn't a whole unsigned 64-bit number gives 0, so 0 can't be told apart from a
    // failure. A plus sign and leading zeros are accepted, while a leading space is not. The
    // largest value, 18446744073709551615, still fits and one more gives 0.
    EXPECT_EQ(build_id_number("101"), 101u);
    EXPECT_EQ(build_id_number("+0101"), 101u);
    EXPECT_EQ(build_id_number("abc"), 0u);
    EXPECT_EQ(build_id_number(""), 0u);
    EXPECT_EQ(build_id_number(" 1"), 0u);
    EXPECT_EQ(build_id_number("18446744073709551616"), 0u);  // overflow
    EXPECT_EQ(build_id_number("18446744073709551615"), 18446744073709551615u);
}

// For each argument name the first enabled entry is used: the disabled "1,2" is passed over and
// the later "999" is ignored. The value is split at commas, pieces are trimmed and empty ones
// dropped, and the passive mods follow the ordinary ones.
TEST(ModLists, TheFirstEnabledArgumentsGiveTrimmedIds) {
    std::vector<ModListArgument> args = {
        {"mods", false, "1,2"},
        {"mods", true, " 123, 456-dev ,, x "},
        {"mods", true, "999"},
        {"passivemods", true, "789"},
    };
    EXPECT_EQ(collect_mod_ids(args), (std::vector<std::string>{"123", "456-dev", "x", "789"}));
    // An enabled argument without a value adds nothing, and neither does a disabled one.
    EXPECT_TRUE(collect_mod_ids({{"mods", true, std::nullopt}, {"passivemods", false, "1"}}).empty());
    // The key is the part before the dash, so "456-dev" and "456" share one key; text without a
    // dash is its own key.
    EXPECT_EQ(mod_key("456-dev"), "456");
    EXPECT_EQ(mod_key("dev"), "dev");
    EXPECT_EQ(parse_mod_number("+12"), 12);
    // Both ends of the signed 64-bit range matter here: the smallest value is read, while one
    // above the largest is refused below.
    EXPECT_EQ(parse_mod_number("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(parse_mod_number("1 2") || parse_mod_number("") || parse_mod_number("-") ||
                 parse_mod_number("9223372036854775808"));
}

TEST(ModLists, OddAnswersFallBackFieldByField) {
    // Every entry of the list yields a mod, even the bare string, so a bad field costs only that
    // field. The text "9" is not converted to a number and leaves the id at 0, and a size of 1.5
    // is no integer and leaves the size unset.
    const Json body = Json::parse(R"({"data":[
        {"id":123,"name":"A","dateReleased":"2024-01-01T00:00:00Z","latestFiles":[{"fileSizeOnDisk":77}]},
        {"id":"9","name":5,"latestFiles":[{"fileSizeOnDisk":1.5}]},
        {"id":4294967296,"latestFiles":[]},
        "not an object"]})");
    const auto mods = fetched_mods(body);
    ASSERT_EQ(mods.size(), 4u);
    EXPECT_EQ(mods[0].id, 123);
    EXPECT_EQ(mods[0].file_size_on_disk, 77);
    EXPECT_EQ(mods[1].id, 0);
    EXPECT_EQ(mods[1].name, "Unknown");
    EXPECT_EQ(mods[1].date_released, "");
    EXPECT_FALSE(mods[1].file_size_on_disk);
    // 4294967296 is 2 to the power 32, so its low 32 bits are all zero.
    EXPECT_EQ(mods[2].id, 0);  // cut to 32 bits
    EXPECT_EQ(mods[3].name, "Unknown");
    // A "data" member that isn't an array, or a body that isn't an object, gives an empty list
    // instead of an error.
    EXPECT_TRUE(fetched_mods(Json::parse(R"({"data":{}})")).empty());
    EXPECT_TRUE(fetched_mods(Json::parse("[1]")).empty());
}

// Times are compared as instants: 14:00 at +02:00 equals 12:00 in UTC. Fractions count down to the
// nanosecond, and a lower-case "z" or a space in place of the "T" is accepted. Refused are a time
// without an offset, a day the month doesn't have, a dot without digits and trailing text.
TEST(Rfc3339, InstantsCompareWithTheirOffsets) {
    auto at = [](const char* t) { return parse_rfc3339(t); };
    ASSERT_TRUE(at("2024-05-01T12:00:00Z").ok());
    EXPECT_EQ(at("2024-05-01T12:00:00Z")->unix_seconds, 1714564800);
    EXPECT_EQ(*at("2024-05-01T14:00:00+02:00"), *at("2024-05-01T12:00:00z"));
    EXPECT_LT(*at("2024-05-01T12:00:00Z"), *at("2024-05-01T12:00:00.5Z"));
    EXPECT_LT(*at("2024-05-01T12:00:00.999999999Z"), *at("2024-05-01 12:00:01Z"));
    for (const char* bad : {"", "2024-05-01", "2024-05-01T12:00:00", "2024-02-30T00:00:00Z",
                            "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00Z ", "yesterday"})
        EXPECT_FALSE(at(bad).ok()) << bad;
}

// Names are matched exactly, so "Completed" is as unknown as "cancelled" and gets the general text
// with 0. "failed" also stands at 0 but has its own text, so the percentage alone doesn't identify
// a failure.
TEST(UpdateStages, TextsAndPercentages) {
    struct Case {
        const char* stage;
        const char* text;
        double p;
    } cases[] = {
        {"checking_updates", "Checking for updates...", 5},
        {"preparing_shutdown", "Preparing for shutdown...", 10},
        {"shutting_down", "Waiting for graceful shutdown to complete...", 25},
        {"updating_game", "Updating game files...", 50},
        {"updating_cache", "Updating cache...", 70},
        {"starting_server", "Starting server...", 85},
        {"completed", "Update completed", 100},
        {"failed", "Update failed", 0},
        {"cancelled", "Processing...", 0},
        {"Completed", "Processing...", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stage_user_text(c.stage), c.text) << c.stage;
        EXPECT_EQ(stage_progress_percentage(c.stage), c.p) << c.stage;
    }
}

struct ServiceStages : ::testing::Test {
    Db db;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    ipc::AppHandle app = ipc::make_app_handle(state);
    std::shared_ptr<AutoUpdateService> service;
    void SetUp() override {
        // The profile row has to go in before the service is built, because the connection is
        // moved into the service afterwards and db.conn must not be used again.
        exec(db.conn,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p', 'Island', '/srv', "
             "'tp')");
        // Three collaborators are null, so tests on this fixture can call only the methods that
        // don't need them.
        service =
            std::make_shared<AutoUpdateService>(app, std::make_shared<DbConn>(std::move(db.conn)), nullptr,
                                                MarkerManager(), nullptr, AsyncMutex::make(), nullptr);
    }
    // Reads through the service's own connection. The guard ends with this call, leaving the
    // connection free for the next service call; run() below does the same.
    std::string sql(const std::string& q) {
        auto g = service->db->lock();
        return query_rows(**g, q);
    }
    void run(const std::string& q) {
        auto g = service->db->lock();
        exec(**g, q);
    }
    // Adds the session to memory only; a test that needs a database row inserts it separately. The
    // session is stored under its profile's uuid, the key the tests later ask for.
    void add_session(const std::string& uuid, std::int64_t id, const std::string& stage) {
        AutoUpdateSession s;
        s.id = id;
        s.profile_uuid = uuid;
        s.tracking_id = "tp";
        s.update_type = "game";
        s.start_time = 1;
        s.is_active = true;
        s.current_stage = stage;
        (*service->active_sessions.lock())->emplace(uuid, s);
    }
};

TEST_F(ServiceStages, SetStageWritesTheRowAndPushesTheCallersMessage) {
    Heard heard(app, "auto_update_progress");
    EXPECT_FALSE(service->is_running());
    EXPECT_FALSE(service->get_next_check());

    // No session in memory: nothing is written and nothing is sent.
    ASSERT_TRUE(block_on(service->set_stage("p", "shutting_down", "x")).ok());
    EXPECT_TRUE(heard.all().empty());

    run("INSERT INTO auto_update_sessions (profile_uuid, tracking_id, update_type, start_time, "
        "current_stage) "
        "VALUES ('p', 'tp', 'game', 1, 'preparing_shutdown')");
    // The row was inserted without an id, so 42 exists only in memory. The row is updated all the
    // same, so it isn't looked up by this id, and the payload reports the one from memory.
    add_session("p", 42, "preparing_shutdown");
    ASSERT_TRUE(block_on(service->set_stage("p", "shutting_down", "Initiating graceful shutdown...")).ok());
    EXPECT_EQ(sql("SELECT current_stage FROM auto_update_sessions"), "shutting_down");
    ASSERT_EQ(heard.all().size(), 1u);
    const Json p = heard.all()[0];
    EXPECT_EQ(p["current_message"], "Initiating graceful shutdown...");
    // The caller's message replaces the stage's standard text in both fields, while the percentage
    // still comes from the stage: 25 for "shutting_down".
    EXPECT_EQ(p["stage_description"], "Initiating graceful shutdown...");
    EXPECT_EQ(p["progress_percentage"], 25.0);
    EXPECT_EQ(p["session"]["current_stage"], "shutting_down");
    EXPECT_EQ(p["session"]["id"], 42);

    // A row closed meanwhile changes nothing, yet the pages still hear of the stage.
    run("UPDATE auto_update_sessions SET is_active = 0, current_stage = 'cancelled'");
    ASSERT_TRUE(block_on(service->set_stage("p", "completed", "done")).ok());
    EXPECT_EQ(sql("SELECT current_stage FROM auto_update_sessions"), "cancelled");
    EXPECT_EQ(heard.all().back()["progress_percentage"], 100.0);

    // A failed write is the caller's failure; memory keeps the new stage and nothing is sent.
    run("DROP TABLE auto_update_sessions");
    EXPECT_FALSE(block_on(service->set_stage("p", "failed", "x")).ok());
    // Still two: one for "shutting_down" and one for "completed".
    EXPECT_EQ(heard.all().size(), 2u);
    EXPECT_EQ(service->update_stage_description("p")->session.current_stage, "failed");
}

TEST_F(ServiceStages, TheProgressQueryAndTheLabels) {
    EXPECT_FALSE(service->update_stage_description("p"));
    // This stage has no text of its own, so the query answers with the general one and 0.
    add_session("p", 42, "cancelled");
    auto progress = service->update_stage_description("p");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->current_message, "Processing...");
    EXPECT_EQ(progress->stage_description, "Processing...");
    EXPECT_EQ(progress->progress_percentage, 0.0);

    EXPECT_EQ(service->profile_label("p"), "[PROFILE: Island (p)] [TRACKING: tp]");
    EXPECT_EQ(service->session_log_label("p"), "[PROFILE: Island (p)] [TRACKING: tp] [SESSION: 42]");
    // The profile is looked up again for each label, so deleting it shows at once. The tracking
    // part disappears too, although the session in memory still has "tp"; only the session number
    // is taken from memory.
    run("DELETE FROM profiles");
    EXPECT_EQ(service->session_log_label("p"), "[PROFILE: unknown (p)] [SESSION: 42]");
    EXPECT_EQ(service->session_log_label("q"), "[PROFILE: unknown (q)]");
}

}  // namespace
}  // namespace vam::test
