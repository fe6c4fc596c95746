// The update check of the update service on real peers: the SteamCMD stand-in as a real child in a
// real cache folder, a loopback stand-in for the mod web service that records every request, a real
// database file, and the command called over POST /ipc with its events read from /events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/db_manager.hpp"
#include "services/auto_update_service.hpp"
#include "services/steamcmd_runs.hpp"
#include "steamcmd_fixture.hpp"

namespace vam::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Names the one profile that most calls here work on. SetUp also builds the profile's tracking id
// from its first eight characters: "aa" plus "0b7e6c2a" plus 26 fixed characters gives 36.
constexpr const char* kAutoUpdateServiceUuid = "0b7e6c2a-5d1f-4c8e-9a3b-2f6d8e1c4a70";
// SetUp stores this as the API key. The mod tests then look for it in the request header and check
// that it appears in no captured log line or event frame, so it has to be text that would not turn
// up there by chance.
constexpr const char* kSecretKey = "cf-secret-7f3a9b2c";

// Joins the SteamCMD fixture with a loopback mod service and one stored profile. Tests call the
// service directly or through invoke, then compare the returned value with what was left behind:
// events, recorded requests, database rows and files.
struct AutoUpdateCheck : SteamCmdFixture {
    test::LoopbackHttp curseforge{200};
    fs::path install = home.path() / "servers" / "island";
    std::shared_ptr<AutoUpdateService> service;

    void SetUp() override {
        SteamCmdFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        service = make_auto_update_service();
        ASSERT_TRUE(service);
        service->cache_limits.tick = 20ms;
        service->cache_limits.silence = 20s;
        service->cache_limits.total = 60s;
        service->curseforge_limits.connect = 5s;
        service->curseforge_limits.total = 20s;
        // Every tracking id of its own, so no scan of another test's processes can see it.
        add_profile(kAutoUpdateServiceUuid, install.string(),
                    "aa" + std::string(kAutoUpdateServiceUuid).substr(0, 8) + "0123456789abcdef0123456789");
        // The service takes its address and key from the settings table, so requests go to the
        // loopback server, and a test can change either one later with another write.
        set_setting("curseforge_api_base_url", curseforge.base());
        set_setting("curseforge_api_key", kSecretKey);
    }

    // The id goes into the manifest as plain text, which lets a test install builds such as "0100"
    // or "abc" that are no ordinary numbers.
    void installed_build(const std::string& id) {
        write_file(install / "steamapps" / "appmanifest_2430930.acf",
                   "\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"buildid\"\t\t\"" + id + "\"\n}\n");
    }
    // Lies under the same ark_server folder that the runner passes to SteamCMD as
    // +force_install_dir, so this is the file that a refresh replaces.
    fs::path cache_manifest() const {
        return fs::path(cache) / "ark_server" / "steamapps" / "appmanifest_2430930.acf";
    }
    // Writes the lists through the command-line code rather than straight into the file, so the
    // check reads what the application itself would store. Without a passive list that argument is
    // left untouched. A failed assertion here leaves only this helper, not the calling test.
    void mods(const std::string& list, const std::optional<std::string>& passive = std::nullopt) {
        ASSERT_TRUE(commands::set_cmdline_argument(install.string(), "mods", list, true).ok());
        if (passive)
            ASSERT_TRUE(commands::set_cmdline_argument(install.string(), "passivemods", *passive, true).ok());
    }
    // The date is stored unchecked, so a test can plant an invalid one. The "Stored " prefix tells
    // a name kept in the database from the name in the service's answer.
    void stored_mod(const std::string& id, const std::string& last_updated) {
        exec(
            "INSERT OR REPLACE INTO mod_storage (mod_id, name, thumbnail_url, date_released, last_updated) "
            "VALUES (?1, ?2, '', '', ?3)",
            {id, "Stored " + id, last_updated});
    }
    // The guard g holds the database lock until the function returns, so the query cannot run in
    // the middle of the service's own use of the connection. Columns come back joined by a bar, as
    // in "Stored 111|2024-04-01T00:00:00Z|5".
    std::string sql(const std::string& q) {
        auto g = db->lock();
        return test::query_rows(**g, q);
    }
    // One call covers any number of requests: the batch test sets the answer once and gets it
    // three times.
    void answer_mods(const Json& data) {
        curseforge.set("/v1/mods", {200, json_write(Json{{"data", data}}), "application/json"});
    }

    // Calls the mod check on its own, which shows the error text that check_for_updates swallows
    // and turns into an empty list.
    Result<std::vector<ModUpdateInfo>> check_mods() {
        return block_on(service->check_mod_updates(kAutoUpdateServiceUuid));
    }
    // "message@percentage" of the check's events, and whether the last one closed the check.
    std::vector<std::string> check_steps() {
        std::vector<std::string> out;
        for (auto& p : pushed("auto_update_check_progress")) {
            char pct[32];
            // %g drops trailing zeros, so 25.0 becomes "25". An exclamation mark follows when
            // is_active is false, as in "Update check failed@100!".
            std::snprintf(pct, sizeof pct, "%g", p["progress_percentage"].get<double>());
            out.push_back(p["message"].get<std::string>() + "@" + pct + (p["is_active"] == false ? "!" : ""));
        }
        return out;
    }
    // Whether the pages' last check event (they arrive a moment after the call returns) says `message`.
    bool last_event_is(const std::string& message) {
        // Looks at the newest event only, so a message that was sent earlier and then followed by
        // another does not count. The empty test comes first because back() on an empty list is
        // undefined.
        return eventually([&] {
            auto p = pushed("auto_update_check_progress");
            return !p.empty() && p.back()["message"] == message;
        });
    }
    // Waits for at least this many events. A surplus passes here and shows up when the caller
    // compares the whole list.
    bool events_settled(std::size_t count) {
        return eventually([&] { return pushed("auto_update_check_progress").size() >= count; });
    }
};

// ---- The SteamCMD cache runner.

struct RunnerCase {
    // Also becomes the name of the generated test, so it has to be unique and made of letters,
    // digits and underscores only.
    const char* name;
    std::vector<std::string> scenario;  // empty: no SteamCMD in the cache
    // Compared as a prefix, so a case can leave out a variable tail such as the path after
    // "SteamCMD not found at: ".
    std::string error;                  // "" for success
    std::string last_event;
    // True for successful runs: the runner is one step of a larger check and leaves it open for
    // its caller to close. A failed run sends its last event as inactive.
    bool last_active;
};

// A case prints as its name, so the test's listing is the same from build to build.
void PrintTo(const RunnerCase& c, std::ostream* os) {
    *os << c.name;
}

// AutoUpdateCheck is already a test class, so only the parameter interface is mixed in. Deriving
// from TestWithParam as well would bring in a second Test base.
struct CacheRunner : AutoUpdateCheck, ::testing::WithParamInterface<RunnerCase> {};

TEST_P(CacheRunner, ExitCodeAndMarkersDecide) {
    const auto& c = GetParam();
    // With an empty scenario nothing is installed, and the service has to fail before it starts a
    // process.
    if (!c.scenario.empty()) install_steamcmd(c.scenario);
    auto r = block_on(service->update_steam_cache(kAutoUpdateServiceUuid, cache));
    // Success needs its own branch, since every string starts with an empty prefix and an error
    // would slip through. In the other branch error() is read only after a failure; an unexpected
    // success gives "" and fails the match.
    if (c.error.empty())
        EXPECT_TRUE(r.ok()) << r.error();
    else
        EXPECT_THAT(r.ok() ? "" : r.error(), StartsWith(c.error));
    // The same text can come twice, active and then not: wait for the pair.
    ASSERT_TRUE(eventually([&] {
        auto p = pushed("auto_update_check_progress");
        return !p.empty() && p.back()["message"] == c.last_event && p.back()["is_active"] == c.last_active;
    })) << ::testing::PrintToString(check_steps());
    const auto last = pushed("auto_update_check_progress").back();
    // Progress ends at 100 for failures too, so the bar never stays part-way; only the message and
    // is_active tell the outcomes apart.
    EXPECT_EQ(last["progress_percentage"], 100.0);
    if (c.scenario.empty()) {
        EXPECT_FALSE(fs::exists(steamcmd / "invocations.log"));
        return;
    }
    // Fatal, because the next check reads element 0.
    ASSERT_EQ(invocations().size(), 1u);
    // The arguments are compared as an ordered array. SteamCMD expects +force_install_dir before
    // +login, and +quit has to come last or the process would wait for more commands.
    EXPECT_EQ(invocations()[0],
              Json::parse(R"(["+force_install_dir",")" + (fs::path(cache) / "ark_server").string() +
                          R"(","+login","anonymous","+app_update","2430930","validate","+quit"])"));
    EXPECT_EQ(pushed("auto_update_check_progress").front()["message"], "Starting SteamCMD cache check...");
}

// Neither the exit code nor the output decides alone. Code 7 is a success when the output says
// committed, but a network error without that marker. State 0x6 fails the run even with code 0,
// and changes the error text for codes 5 and 8. A plain zero counts only if the manifest exists
// afterwards.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CacheRunner,
    ::testing::Values(
        RunnerCase{"Success", {R"({"exit":0})"}, "", "Cache check complete", true},
        RunnerCase{"UpToDateWithOddCode",
                   {R"({"exit":6,"outcome":"up_to_date"})"},
                   "",
                   "Cache check complete",
                   true},
        RunnerCase{"CommittedWithOddCode",
                   {R"({"exit":7,"outcome":"committed"})"},
                   "",
                   "Cache check complete",
                   true},
        RunnerCase{
            "PlainZeroWithManifest", {R"({"exit":0,"outcome":"none"})"}, "", "Cache check complete", true},
        RunnerCase{"State0x6Code8",
                   {R"({"exit":8,"outcome":"0x6"})"},
                   "SteamCMD failed: Update validation error (state 0x6). This is often temporary.",
                   "SteamCMD cache validation failed",
                   false},
        RunnerCase{"State0x6OtherCode",
                   {R"({"exit":5,"outcome":"0x6"})"},
                   "SteamCMD failed with exit code 5 and error state 0x6",
                   "SteamCMD cache validation failed",
                   false},
        RunnerCase{"Code5",
                   {R"({"exit":5,"outcome":"none"})"},
                   "SteamCMD failed with exit code 5 - Invalid app ID or access denied",
                   "SteamCMD failed to update cache",
                   false},
        RunnerCase{"Code7",
                   {R"({"exit":7,"outcome":"none"})"},
                   "SteamCMD failed with exit code 7 - Network or Steam service error",
                   "SteamCMD failed to update cache",
                   false},
        RunnerCase{"Code8",
                   {R"({"exit":8,"outcome":"none"})"},
                   "SteamCMD failed with exit code 8 - Update validation error",
                   "SteamCMD failed to update cache",
                   false},
        RunnerCase{"OtherCode",
                   {R"({"exit":3,"outcome":"none"})"},
                   "SteamCMD failed with exit code 3",
                   "SteamCMD failed to update cache",
                   false},
        RunnerCase{"ZeroWith0x6",
                   {R"({"exit":0,"outcome":"0x6"})"},
                   "SteamCMD completed with exit code 0 but we detected error state 0x6 in output",
                   "SteamCMD reported a cache validation error",
                   false},
        RunnerCase{"ZeroWithoutManifest",
                   {R"({"exit":0,"write_manifest":false})"},
                   "SteamCMD completed but manifest file was not created",
                   "SteamCMD finished but cache manifest was missing",
                   false},
        RunnerCase{"EndedBySignal",
                   {R"({"signal":9})"},
                   "SteamCMD failed: ended by a signal",
                   "SteamCMD failed to update cache",
                   false},
        RunnerCase{"NotInstalled", {}, "SteamCMD not found at: ", "SteamCMD is not installed", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoUpdateCheck, DownloadLinesAreThrottledIntoProgress) {
    // 1,024 of 4,096 KB is 25 percent and 1,030 is about 25.1, so the second line is too small a
    // step for an event of its own. The J in the raw string delimiter is needed because the text
    // itself contains a closing bracket followed by a quote.
    install_steamcmd(
        {R"J({"stdout":"Downloading (1,024 of 4,096 KB)\nDownloading (1,030 of 4,096 KB)","download_lines":0,"verify_lines":0})J"});
    ASSERT_TRUE(block_on(service->update_steam_cache(kAutoUpdateServiceUuid, cache)).ok());
    // Events arrive after the call has returned, so the list is compared only once all five are
    // in.
    ASSERT_TRUE(events_settled(5));
    EXPECT_EQ(check_steps(),
              (std::vector<std::string>{"Starting SteamCMD cache check...@2",
                                        "Downloading update cache...@25", "Validating update cache...@96",
                                        "Cache download complete@100", "Cache check complete@100"}));
}

TEST_F(AutoUpdateCheck, SilenceKillsTheRunAndEverythingItLeftBehind) {
    service->cache_limits.silence = 2s;
    // In the second scenario the child itself exits with 0 but leaves a process running for two
    // minutes. The run still has to end as a timeout and take that process with it.
    for (const char* scenario : {R"({"silent_ms":120000})", R"({"exit":0,"grandchild_ms":120000})"}) {
        SCOPED_TRACE(scenario);
        // Clears the previous scenario's pids.log as well, so only processes of the current run
        // are examined.
        fs::remove_all(steamcmd);
        install_steamcmd({scenario});
        auto r = block_on(service->update_steam_cache(kAutoUpdateServiceUuid, cache));
        EXPECT_EQ(r.ok() ? "" : r.error(),
                  "SteamCMD update timed out due to inactivity (no output for 10 minutes)");
        EXPECT_TRUE(last_event_is("Cache download stalled (no output for 10 minutes)"));
        // Killed with its process group; a dead child waiting for its reaper counts as gone.
        EXPECT_TRUE(eventually([&] {
            std::ifstream in(steamcmd / "pids.log");
            for (long pid; in >> pid;) {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string text((std::istreambuf_iterator<char>(stat)), {});
                // The stat line reads "pid (name) state ...", and the name may itself hold spaces
                // or brackets. The state letter is therefore found two characters after the last
                // closing bracket. For a process that is gone the file cannot be opened, the text
                // is empty and the pid is passed over.
                const auto close = text.rfind(')');
                if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z')
                    return false;
            }
            return true;
        }));
    }
    // The overall limit holds a run that keeps talking.
    service->cache_limits.silence = 20s;
    // With silence back at 20 seconds, only this one-second limit can end the run.
    service->cache_limits.total = 1s;
    set_scenario({R"({"overrun_ms":60000})"});
    EXPECT_EQ(block_on(service->update_steam_cache(kAutoUpdateServiceUuid, cache)).error(),
              "SteamCMD update exceeded maximum time limit of 2 hours");
    EXPECT_TRUE(last_event_is("Cache download timed out (2 hour limit)"));
}

// ---- The game check.

TEST_F(AutoUpdateCheck, AFailedRefreshWithoutManifestEndsTheGamePart) {
    // The leftover cache build is 99 against an installed 100. If the old file were still read
    // after the failed refresh, the reply would carry both build ids instead of nulls.
    installed_build("100");
    write_file(cache_manifest(), "\"buildid\" \"99\"\n");  // deleted before the refresh
    install_steamcmd({R"({"exit":7,"outcome":"none","write_manifest":false})"});
    // Goes through the command, which answers 200 although the refresh failed. The caller learns
    // of the failure from the null ids and the events.
    auto [code, body] = invoke("check_for_updates", {{"profileUuid", kAutoUpdateServiceUuid}});
    ASSERT_EQ(code, 200) << body;
    EXPECT_EQ(Json::parse(body),
              Json::parse(R"({"has_game_update":false,"has_mod_updates":false,"updated_mods":[],
        "current_build_id":null,"new_build_id":null})"));
    EXPECT_FALSE(fs::exists(cache_manifest()));
    ASSERT_TRUE(eventually(
        [&] { return !check_steps().empty() && check_steps().back() == "Update check failed@100!"; }));
    // Read after the final event has arrived, so positions counted from the end are stable. The
    // failure comes as three closing events in a row: from the runner, from the refresh and from
    // the check as a whole.
    const auto steps = check_steps();
    EXPECT_EQ(steps.front(), "Checking Steam cache for updates...@0");
    EXPECT_EQ(steps[steps.size() - 2], "Failed to download update cache@100!");
    EXPECT_EQ(steps[steps.size() - 3], "SteamCMD failed to update cache@100!");
}

TEST_F(AutoUpdateCheck, BuildsCompareAsNumbers) {
    // "0100" and "100" differ as text but are the same build, and a cache older than the
    // installation is no update. The results for "abc" are the ones that reading it as 0 would
    // give: 0 to 1 is an update, 5 to 0 is not.
    struct Case {
        const char* installed;
        const char* cache;
        bool update;
    } cases[] = {{"100", "101", true},
                 {"0100", "100", false},
                 {"102", "101", false},
                 {"abc", "1", true},
                 {"5", "abc", false}};
    install_steamcmd();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " -> " + c.cache);
        installed_build(c.installed);
        set_scenario({std::string(R"({"buildid":")") + c.cache + "\"}"});
        Profile p;
        p.uuid = kAutoUpdateServiceUuid;
        p.install_path = install.string();
        auto r = block_on(service->check_game_update(p));
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->has_update, c.update);
        // The ids come back as the manifests spell them: "0100" stays "0100" although it is
        // compared as a number.
        EXPECT_EQ(r->current_build_id, c.installed);
        EXPECT_EQ(r->new_build_id, c.cache);
    }
    // Without the installation's manifest there is nothing to compare.
    fs::remove(install / "steamapps" / "appmanifest_2430930.acf");
    Profile p;
    p.uuid = kAutoUpdateServiceUuid;
    p.install_path = install.string();
    auto r = block_on(service->check_game_update(p));
    ASSERT_TRUE(r.ok());
    // The new build id stays empty as well, so a caller cannot take a lone cache build for an
    // update.
    EXPECT_FALSE(r->has_update || r->current_build_id || r->new_build_id);
    EXPECT_TRUE(eventually(
        [&] { return !check_steps().empty() && check_steps().back() == "Update check complete@100!"; }));
}

TEST_F(AutoUpdateCheck, SwitchedOffPartsAreNotChecked) {
    installed_build("100");
    install_steamcmd();
    mods("123");
    // Everything that could yield an update is in place by now, so the empty result below can come
    // only from these two switches. There is no WHERE clause, so the change covers all rows.
    exec("UPDATE auto_update_settings SET game_updates_enabled = 0, mod_updates_enabled = 0");
    auto r = block_on(service->check_for_updates(kAutoUpdateServiceUuid));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, UpdateCheckResult{});
    EXPECT_TRUE(pushed("auto_update_check_progress").empty());
    EXPECT_FALSE(fs::exists(steamcmd / "invocations.log"));
    EXPECT_EQ(curseforge.requests().size(), 0u);
    // An unknown profile is an error, unlike a known one with both parts off, which gives a
    // successful empty result.
    EXPECT_EQ(block_on(service->check_for_updates("nobody")).error(), "Profile not found");
}

TEST_F(AutoUpdateCheck, ChecksAtOnceTakeTurnsOnTheCache) {
    installed_build("100");
    // The run lasts 1.5 seconds, long enough for the second request to arrive while the first is
    // still using the cache.
    install_steamcmd({R"({"sleep_ms":1500,"buildid":"101"})"});
    // Sized before the threads start. Each thread writes its own element, so no lock is needed,
    // and the joins come before the reading.
    std::vector<std::pair<long, std::string>> replies(2);
    std::thread first([&] {
        replies[0] = invoke("check_for_updates", {{"profileUuid", kAutoUpdateServiceUuid}});
    });
    std::thread second([&] {
        replies[1] = invoke("check_for_updates", {{"profileUuid", kAutoUpdateServiceUuid}});
    });
    first.join();
    second.join();
    for (const auto& [code, body] : replies) {
        ASSERT_EQ(code, 200) << body;
        EXPECT_EQ(Json::parse(body)["new_build_id"], "101");
    }
    // The second check waits and then makes its own run; it does not reuse the first one's result.
    EXPECT_EQ(invocations().size(), 2u);
    EXPECT_FALSE(fs::exists(steamcmd / "overlaps.log"));
}

// ---- The mod check.

TEST_F(AutoUpdateCheck, ReleasesNewerThanTheStoredOnesAreUpdates) {
    // Spaces are trimmed, "456-dev" counts as 456 and "abc" is dropped. The passive list follows
    // the active one, which puts 333 last in the request.
    mods("123, 456-dev, 789, 111, 222, abc", "333");
    stored_mod("123", "2024-01-01T00:00:00Z");       // older: an update
    stored_mod("456", "2024-01-01T00:00:00+00:00");  // one second older through its offset
    stored_mod("789", "2024-03-01T00:00:00Z");       // equal: none
    stored_mod("111", "not a date");                 // repaired, not reported
    stored_mod("abc", "2000-01-01T00:00:00Z");       // not a number: never requested
    stored_mod("333", "2024-01-01T00:00:00Z");       // not in the answer
    // 222 has no stored row: never reported, however new.
    answer_mods(Json::parse(R"([
        {"id":123,"name":"First","dateReleased":"2024-02-01T00:00:00Z","latestFiles":[{"fileSizeOnDisk":1024}]},
        {"id":456,"name":"Dev","dateReleased":"2024-01-01T01:00:01+01:00"},
        {"id":789,"name":"Same","dateReleased":"2024-03-01T00:00:00Z"},
        {"id":111,"name":"Fixed","dateReleased":"2024-04-01T00:00:00Z","latestFiles":[{"fileSizeOnDisk":5}]},
        {"id":222,"name":"Unstored","dateReleased":"2030-01-01T00:00:00Z"},
        {"odd":true}])"));
    auto r = check_mods();
    ASSERT_TRUE(r.ok()) << r.error();
    // Only 123 and 456 qualify. The entry without an id is skipped and does not spoil the rest of
    // the answer.
    ASSERT_EQ(r->size(), 2u);
    // The name, date and size are taken from the answer, not from the stored row. Without
    // latestFiles the size is nullopt, as for 456, and not 0.
    EXPECT_EQ((*r)[0], (ModUpdateInfo{123, "First", "", "2024-02-01T00:00:00Z", 1024}));
    EXPECT_EQ((*r)[1], (ModUpdateInfo{456, "Dev", "", "2024-01-01T01:00:01+01:00", std::nullopt}));
    // The repair fills in the date and the file size but keeps the stored name, "Stored 111" and
    // not "Fixed".
    EXPECT_EQ(sql("SELECT name, last_updated, file_size_on_disk FROM mod_storage WHERE mod_id = '111'"),
              "Stored 111|2024-04-01T00:00:00Z|5");

    ASSERT_EQ(curseforge.requests().size(), 1u);
    const auto request = curseforge.requests()[0];
    EXPECT_EQ(request.method, "POST");
    // The ids travel as numbers in list order. 222 is requested although it has no stored row; it
    // drops out only when the dates are compared.
    EXPECT_EQ(request.json(), Json::parse(R"({"modIds":[123,456,789,111,222,333]})"));
    EXPECT_EQ(request.headers.at("x-api-key"), kSecretKey);
    EXPECT_EQ(request.headers.at("user-agent"), "VelkorVizIverizovArurodEdidovu/0.4.30");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("accept"), "application/json");

    // The repaired row compares normally next time.
    EXPECT_EQ(check_mods()->size(), 2u);
}

TEST_F(AutoUpdateCheck, ManyModsGoInBatchesOfFifty) {
    std::string list;
    // Produces 1001 to 1120, with a comma before each id except the first.
    for (int i = 1; i <= 120; ++i) list += (i > 1 ? "," : "") + std::to_string(1000 + i);
    mods(list);
    // An empty data array is a valid answer: mods that the service does not return are no error.
    answer_mods(Json::array());
    ASSERT_TRUE(check_mods().ok());
    const auto requests = curseforge.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::size_t> sizes;
    for (const auto& rq : requests) sizes.push_back(rq.json()["modIds"].size());
    // 120 ids split into 50, 50 and 20. The second batch therefore starts at 1051, and index 19 of
    // the third is the last id, 1120.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_EQ(requests[0].json()["modIds"][0], 1001);
    EXPECT_EQ(requests[1].json()["modIds"][0], 1051);
    EXPECT_EQ(requests[2].json()["modIds"][19], 1120);
}

TEST_F(AutoUpdateCheck, ServiceFailuresEndTheModCheckWithoutTheKey) {
    mods("123");
    stored_mod("123", "2024-01-01T00:00:00Z");
    test::LogCapture log("services::auto_update_service");
    struct Case {
        test::LoopbackHttp::Answer answer;
        std::string error_start;
        std::string logged;
    } cases[] = {
        {{403, "{}"},
         "CurseForge API error: 403 Forbidden",
         "[AUTO-UPDATE] CurseForge batch API error: 403 Forbidden"},
        {{429, "{}"}, "CurseForge API error: 429 Too Many Requests", "CurseForge batch API error: 429"},
        {{500, "{}"}, "CurseForge API error: 500 Internal Server Error", "CurseForge batch API error: 500"},
        {{200, "<html>not json</html>", "text/html"},
         "Failed to parse response: ",
         "Failed to parse batch response: "},
        {{test::LoopbackHttp::kNever}, "Failed to batch fetch mods: ", "Failed to batch fetch mods: "},
    };
    // Bounds the last case, whose answer never comes, to about one second.
    service->curseforge_limits.total = 1s;
    // The server keeps its requests across all cases, so each case is measured against a running
    // total instead of 1.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error_start);
        curseforge.set("/v1/mods", c.answer);
        auto r = check_mods();
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.error(), StartsWith(c.error_start));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(curseforge.requests().size(), ++sent);  // one attempt, no retry
    }
    // The check as a whole goes on with no mod updates.
    curseforge.set("/v1/mods", {403, "{}"});
    // The same 403 that failed the direct call is absorbed here. A mod service failure must not
    // cost the user the rest of the check.
    auto whole = block_on(service->check_for_updates(kAutoUpdateServiceUuid));
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole->updated_mods.empty());
    EXPECT_FALSE(whole->has_mod_updates);

    // Runs after all the failures, so it covers the text logged and sent for each of them, where
    // request details could most easily leak.
    for (const auto& line : log.lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr(kSecretKey)));
    for (const auto& f : events->frames()) EXPECT_THAT(f, ::testing::Not(HasSubstr(kSecretKey)));
}

TEST_F(AutoUpdateCheck, AnEmptyKeyStopsBeforeAnyRequest) {
    test::LogCapture log("services::auto_update_service");
    set_setting("curseforge_api_key", "");
    // The empty mod list is handled before the key is looked at, so a user without mods never sees
    // a key error.
    EXPECT_TRUE(check_mods()->empty());  // no mods: the key is not needed
    mods("123");
    EXPECT_EQ(check_mods().error(), "CurseForge API key not configured");
    // A missing row has to behave just like an empty value.
    exec("DELETE FROM settings WHERE key = 'curseforge_api_key'");
    EXPECT_EQ(check_mods().error(), "CurseForge API key not configured");
    EXPECT_TRUE(log.contains("[AUTO-UPDATE] CurseForge API key not configured"));
    // Covers all three calls above: none of them may reach the service.
    EXPECT_EQ(curseforge.requests().size(), 0u);
}

}  // namespace
}  // namespace vam::testing
