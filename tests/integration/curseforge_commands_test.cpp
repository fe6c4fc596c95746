// The mod commands as the pages call them: a real database, the mod web service on loopback, a
// clock and pauses the test owns (so retries cost no time), and real mods folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/loopback_http.hpp"
#include "commands/curseforge_commands.hpp"
#include "database/mods.hpp"
#include "database/settings.hpp"
#include "server_status_support.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using commands::curseforge_commands::CurseForgeClient;
using test::LoopbackHttp;
using Ms = std::chrono::milliseconds;

// The test's time: pauses move it on at once and are recorded.
struct CurseForgeTestTime {
    // Milliseconds, read by the client's clock without the mutex, hence atomic; the mutex guards
    // the list of pauses.
    std::atomic<std::int64_t> now{1'700'000'000'000};
    std::mutex m;
    std::vector<std::int64_t> pauses;
    // Hands over the recorded pauses and leaves the list empty, so each call reports what was
    // added since the one before.
    std::vector<std::int64_t> taken() {
        std::lock_guard l(m);
        return std::exchange(pauses, {});
    }
};

// Stands in for the client's wait. The shared pointer is taken by value, so the coroutine's frame
// keeps the time alive. It adds the pause to the clock instead of sleeping: a pause of 1000 makes
// the next clock reading 1000 later, as a real wait would.
[[nodiscard]] awaitable<void> curseforge_test_pause(std::shared_ptr<CurseForgeTestTime> time, Ms d) {
    {
        std::lock_guard l(time->m);
        time->pauses.push_back(d.count());
    }
    time->now += d.count();
    co_return;
}

// A mod as the service describes it, with more than the commands keep: two authors of whom the
// first is used, and two logo addresses of which the thumbnail is used.
Json curseforge_test_mod(std::int64_t id, const std::string& name) {
    return {{"id", id},
            {"name", name},
            {"summary", "About " + name},
            {"downloadCount", 1234},
            {"dateCreated", "2023-01-02T03:04:05Z"},
            {"dateModified", "2023-06-01T00:00:00Z"},
            {"dateReleased", "2024-05-06T07:08:09Z"},
            {"authors", {{{"name", "Ann"}}, {{"name", "Bob"}}}},
            {"links", {{"websiteUrl", "https://example.org/" + std::to_string(id)}}},
            {"logo", {{"thumbnailUrl", "https://img/t.png"}, {"url", "https://img/full.png"}}},
            {"latestFiles", {{{"fileSizeOnDisk", 4096}}}}};
}

// The answer for a single mod has an object under "data"; the answers for a batch have an array
// there.
std::string curseforge_test_one(std::int64_t id, const std::string& name) {
    return Json{{"data", curseforge_test_mod(id, name)}}.dump();
}

class CurseForgeCommands : public testing::StatusFixture {
  protected:
    // The lambdas capture a copy of the shared time rather than the fixture, so they stay valid
    // for as long as the client holds them. The clock and the pause must share one time, or the
    // spacing would be reckoned against a clock that its own pauses do not move.
    void SetUp() override {
        StatusFixture::SetUp();
        state->manage(std::make_shared<HttpClient>());
        auto time = time_;
        client->clock = Clock::millis([time] { return time->now.load(); });
        client->pause = [time](Ms d) { return curseforge_test_pause(time, d); };
        state->manage(client);
        // The address is stored with a trailing slash while the tests expect paths such as
        // /v1/mods/123, so joining the two must not double the slash.
        set_setting(kCurseForgeBaseUrlSetting, stub.base() + "/");
    }
    // Returns void because the ASSERT macros need it. The guard holds the database until the
    // helper returns, and is gone before a test calls its next command.
    void set_setting(const std::string& key, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        auto r = database::update_setting(**g, key, value);
        ASSERT_TRUE(r.ok()) << r.error();
    }
    // Puts a row straight into the cache, bypassing the service. The date "old" cannot come from a
    // fetch, and the members not set here are later listed as null or as an empty thumbnail.
    void cache(const std::string& id, const std::string& name) {
        CachedModData m;
        m.mod_id = id;
        m.name = name;
        m.date_released = "old";
        m.last_updated = "old";
        auto g = db->lock();
        ASSERT_TRUE(database::store_mod_data(**g, m).ok());
    }
    std::string name_of(const std::string& id) {
        return sql("SELECT name FROM mod_storage WHERE mod_id = '" + id + "'");
    }
    // Moves the test's time on, so that the next request does not wait for the spacing.
    void later() {
        time_->now += 1000;
        // Drops what was recorded so far, so that the next reading holds just the pauses of the
        // step that follows.
        time_->taken();
    }

    std::shared_ptr<CurseForgeTestTime> time_ = std::make_shared<CurseForgeTestTime>();
    std::shared_ptr<CurseForgeClient> client = std::make_shared<CurseForgeClient>();
    LoopbackHttp stub{404};
    const std::string key = "cf-secret-key-0123";
};

TEST_F(CurseForgeCommands, OneModIsFetchedOnceWithTheKeyAndThenServedFromTheCache) {
    EXPECT_EQ(error_of("fetch_mod_from_curseforge", {{"modId", "123"}}),
              "CurseForge API key not configured. Please set it in settings.");
    // The missing key is noticed before anything is sent.
    EXPECT_TRUE(stub.requests().empty());

    set_setting(kCurseForgeApiKeySetting, key);
    stub.set("/v1/mods/123", {200, curseforge_test_one(123, "Structures Plus"), "application/json"});
    const std::string expected =
        R"({"mod_id":"123","name":"Structures Plus","thumbnail_url":"https://img/t.png",)"
        R"("date_released":"2023-01-02T03:04:05Z","description":"About Structures Plus","download_count":1234,)"
        R"("author":"Ann","website_url":"https://example.org/123","last_updated":"2024-05-06T07:08:09Z",)"
        R"("file_size_on_disk":4096})";
    // The text is compared whole, which also fixes the order of the members. The size 4096 comes
    // from the first of the latest files, and last_updated from dateReleased, not from
    // dateModified.
    EXPECT_EQ(body_ok("fetch_mod_from_curseforge", {{"modId", "123"}}), expected);
    ASSERT_EQ(stub.requests().size(), 1u);
    const auto r = stub.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.at("x-api-key"), key);
    EXPECT_EQ(r.headers.at("user-agent"), "VelkorVizIverizovArurodEdidovu/0.4.30");
    EXPECT_EQ(r.headers.at("accept"), "application/json");
    EXPECT_EQ(r.headers.count("content-type"), 0u);

    // With the key emptied the same call still succeeds, so the cache must be looked at before the
    // key is asked for.
    set_setting(kCurseForgeApiKeySetting, "");
    EXPECT_EQ(body_ok("fetch_mod_from_curseforge", {{"modId", "123"}}), expected);
    EXPECT_EQ(body_ok("get_mod_data", {{"modId", "123"}}), expected);
    EXPECT_EQ(stub.requests().size(), 1u);
    EXPECT_EQ(error_of("get_mod_data", {{"modId", "999"}}), "Mod not found in cache");
    // An id is one path segment, whatever the page sent.
    set_setting(kCurseForgeApiKeySetting, key);
    later();
    (void)call("fetch_mod_from_curseforge", {{"modId", "../1?x"}});
    // The slash becomes %2F and the question mark %3F, so the id can neither climb to another path
    // nor start a query. The dots stay as they are. The call's own result does not matter here.
    EXPECT_EQ(stub.requests().back().path, "/v1/mods/..%2F1%3Fx");
}

// A key of nothing but blanks counts as configured, unlike an empty one, and no blank is trimmed
// on the way into the header.
TEST_F(CurseForgeCommands, AKeyOfBlanksOrWithBlanksGoesOutAsStored) {
    stub.set("/v1/mods/5", {200, curseforge_test_one(5, "Five"), "application/json"});
    stub.set("/v1/mods", {200, Json{{"data", Json::array({curseforge_test_mod(6, "Six")})}}.dump()});
    for (const std::string stored : {"   ", " \t ", "  padded key\t"}) {
        set_setting(kCurseForgeApiKeySetting, stored);
        later();
        // Without this the second and third rounds would find both mods in the cache and send no
        // request to look at.
        exec("DELETE FROM mod_storage");
        EXPECT_EQ(call_ok("fetch_mod_from_curseforge", {{"modId", "5"}})["name"], "Five");
        later();
        EXPECT_EQ(call_ok("fetch_mods_batch_cached", {{"modIds", Json::array({"6"})}}).size(), 1u);
        const auto requests = stub.requests();
        ASSERT_GE(requests.size(), 2u);
        // The raw lines, in their order, with the key's blanks where they were.
        const std::string key_line = "\r\nx-api-key: " + stored + "\r\nUser-Agent: ";
        // The web service keeps the requests of all rounds, so this round's are counted from the
        // end: the single fetch is last but one, the batch last.
        EXPECT_NE(requests[requests.size() - 2].head.find(key_line), std::string::npos)
            << requests[requests.size() - 2].head;
        EXPECT_NE(requests.back().head.find(key_line), std::string::npos) << requests.back().head;
        EXPECT_NE(
            requests.back().head.find("\r\nContent-Type: application/json\r\nAccept: application/json\r\n"),
            std::string::npos)
            << requests.back().head;
    }
}

TEST_F(CurseForgeCommands, StatusesAreRetriedOrRefusedAsTheyDeserve) {
    set_setting(kCurseForgeApiKeySetting, key);
    // A sound answer except for one null, to show that a missing site address makes the whole mod
    // unreadable rather than a mod without a site.
    Json null_site = Json::parse(curseforge_test_one(7, "Odd"));
    null_site["data"]["links"]["websiteUrl"] = nullptr;
    // One row of the table: what the service answers, how many requests it must then see, the
    // error for the page and the pauses between attempts.
    struct Case {
        // Given out in order, and the last one repeats: a single 503 serves all four attempts.
        std::vector<LoopbackHttp::Answer> answers;
        std::size_t requests;
        std::string error;  // empty: the mod arrives
        std::vector<std::int64_t> pauses;
        bool prefix = false;  // the error only begins so (the reader's own text follows)
    };
    // Only 429 and 503 are tried again here, after pauses that double: 1000, 2000, 4000, so four
    // requests at most. The other refusals and the unreadable answers end at the first request. A
    // case's place in the list decides its id: the third one gets 1002, which its successful
    // answer names, so moving it means changing that number too.
    const std::vector<Case> cases = {
        {{{404}}, 1, "Mod not found on CurseForge. Please verify the mod ID is correct.", {}},
        {{{503}},
         4,
         "CurseForge server error (503 Service Unavailable). Please try again later.",
         {1000, 2000, 4000}},
        {{{429}, {200, curseforge_test_one(1002, "Later")}}, 2, "", {1000}},
        {{{403}},
         1,
         "CurseForge API access forbidden (403). This usually means your API key has been temporarily "
         "rate-limited, Please wait a few minutes and try again or generate a new API key",
         {}},
        {{{401}},
         1,
         "CurseForge API key is invalid or expired. Please check your API key in settings or generate a new "
         "one at https://console.curseforge.com/",
         {}},
        {{{410}}, 1, "CurseForge API request failed with status: 410 Gone - ", {}},
        // An answer that echoes the key shows it masked.
        {{{400, "bad key " + key}},
         1,
         "CurseForge API request failed with status: 400 Bad Request - bad key ***",
         {}},
        {{{200, null_site.dump()}}, 1, "Failed to parse CurseForge response: ", {}, true},
        {{{200, "<html>"}}, 1, "Failed to parse CurseForge response: ", {}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = std::to_string(1000 + n++);
        SCOPED_TRACE(id);
        // Moves past the spacing from the case before, whose wait would otherwise appear among the
        // retry pauses.
        later();
        stub.answer("/v1/mods/" + id, c.answers);
        const auto reply = call("fetch_mod_from_curseforge", {{"modId", id}});
        EXPECT_EQ(stub.count("/v1/mods/" + id), c.requests);
        EXPECT_EQ(time_->taken(), c.pauses);
        if (c.error.empty()) {
            EXPECT_TRUE(reply.ok) << reply.body;
            // The row is found under the id that was asked for, since the answer carries the same
            // one.
            EXPECT_EQ(name_of(id), "Later");
            continue;
        }
        ASSERT_FALSE(reply.ok);
        const std::string text = Json::parse(reply.body).get<std::string>();
        EXPECT_EQ(c.prefix ? text.substr(0, c.error.size()) : text, c.error);
        // An empty name means no row: a failed fetch leaves nothing in the cache.
        EXPECT_EQ(name_of(id), "");
    }
}

TEST_F(CurseForgeCommands, RequestsKeepTheirSpacing) {
    set_setting(kCurseForgeApiKeySetting, key);
    stub.set("/v1/mods/1", {200, curseforge_test_one(1, "One")});
    stub.set("/v1/mods/2", {200, curseforge_test_one(2, "Two")});
    body_ok("fetch_mod_from_curseforge", {{"modId", "1"}});
    EXPECT_EQ(time_->taken(), std::vector<std::int64_t>{});  // the first request never waits
    time_->now += 100;
    body_ok("fetch_mod_from_curseforge", {{"modId", "2"}});
    // Requests are kept 250 ms apart. The clock has moved 100 since the first, so the second waits
    // for the remaining 150, not for a full interval.
    EXPECT_EQ(time_->taken(), std::vector<std::int64_t>{150});
}

TEST_F(CurseForgeCommands, TheKeyNeverTravelsInClearNorReachesALogLine) {
    test::LogCapture log("commands::curseforge_commands");
    set_setting(kCurseForgeApiKeySetting, key);
    // Plain HTTP to a host that is not loopback is refused before the key could go out, for single
    // and batch fetches alike.
    set_setting(kCurseForgeBaseUrlSetting, "http://example.org");
    EXPECT_EQ(error_of("fetch_mod_from_curseforge", {{"modId", "5"}}),
              "CurseForge API address must use HTTPS: http://example.org");
    EXPECT_EQ(error_of("fetch_mods_batch_cached", {{"modIds", Json::array({"5"})}}),
              "CurseForge API address must use HTTPS: http://example.org");

    // A key that would split the request is never sent: every attempt fails as without an answer.
    set_setting(kCurseForgeBaseUrlSetting, stub.base());
    const std::string broken = "line\r\nX-Injected: 1";
    set_setting(kCurseForgeApiKeySetting, broken);
    const std::string text = error_of("fetch_mod_from_curseforge", {{"modId", "5"}});
    EXPECT_EQ(text.rfind("Failed to fetch mod from CurseForge: ", 0), 0u) << text;
    // The pauses are those of a request that got no answer. No spacing pause comes first, so the
    // two calls refused for their address did not count as requests.
    EXPECT_EQ(time_->taken(), (std::vector<std::int64_t>{1000, 2000, 4000}));
    EXPECT_TRUE(stub.requests().empty());

    set_setting(kCurseForgeApiKeySetting, key);
    // The answer repeats the key in its body, which is the text most likely to be copied into a
    // log line.
    stub.set("/v1/mods/6", {500, "echo " + key});
    (void)call("fetch_mod_from_curseforge", {{"modId", "6"}});
    EXPECT_EQ(stub.count("/v1/mods/6"), 4u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("X-Injected"), std::string::npos) << line;
    }
    // Proves that the body was logged at all, with the key masked; otherwise the loop above would
    // also pass on a silent log.
    EXPECT_TRUE(log.contains("echo ***"));
}

// Cached mods are answered from the database and the rest are asked for in chunks of fifty. In the
// first call the repeated id 8 gets an entry each time, hence three results for two mods.
TEST_F(CurseForgeCommands, BatchesAskOnlyForWhatTheCacheLacksFiftyAtATime) {
    for (const char* id : {"5", "6", "8"}) cache(id, std::string("cached ") + id);
    // Everything cached: no key needed, nothing sent.
    EXPECT_EQ(call_ok("fetch_mods_batch_cached", {{"modIds", Json::array({"8", "5", "8"})}}).size(), 3u);
    EXPECT_EQ(call_ok("fetch_mods_batch_cached", {{"modIds", Json::array()}}), Json::array());
    EXPECT_TRUE(stub.requests().empty());

    set_setting(kCurseForgeApiKeySetting, key);
    Json ids = {"5"};
    for (int i = 1000; i < 1060; ++i) ids.push_back(std::to_string(i));
    // Odd ids among good ones: "abc", the empty one and the number one above the largest 64-bit
    // integer are left out without an error, "6" is cached, and "+7" is read as 7.
    for (const char* odd : {"abc", "6", "+7", "", "9223372036854775808"}) ids.push_back(odd);
    for (int i = 1060; i < 1120; ++i) ids.push_back(std::to_string(i));
    ids.push_back("8");
    // One answer for each chunk, in order. They return far fewer mods than were asked for, and
    // that is no failure: the absent ones are just not in the result.
    stub.answer("/v1/mods", std::vector<LoopbackHttp::Answer>{
                                {200, Json{{"data", {curseforge_test_mod(1000, "First")}}}.dump()},
                                {200, Json{{"data", {curseforge_test_mod(7, "Seven")}}}.dump()},
                                {200, Json{{"data", Json::array()}}.dump()}});
    const Json got = call_ok("fetch_mods_batch_cached", {{"modIds", ids}});
    std::vector<std::string> names;
    for (const auto& m : got) names.push_back(m["name"]);
    // Cached mods come first, in the order asked, then the fetched ones in the order they arrived.
    // So 8, the last id given, stands before 1000.
    EXPECT_EQ(names, (std::vector<std::string>{"cached 5", "cached 6", "cached 8", "First", "Seven"}));

    const auto requests = stub.requests_to("/v1/mods");
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::size_t> sizes;
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.headers.at("content-type"), "application/json");
        // The body is written compactly, with no blank between its parts.
        EXPECT_EQ(r.body.find(' '), std::string::npos);
        sizes.push_back(r.json()["modIds"].size());
    }
    // Asked for are 60 ids, then 7, then 60 more: 121, sent as 50, 50 and 21. The cached and
    // unreadable ids take no place in a chunk.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 21}));
    EXPECT_EQ(requests[1].json()["modIds"][10], 7);  // after 1050..1059, without its sign
    // Ids travel as numbers, though the page gives them as strings.
    EXPECT_EQ(requests[0].body.substr(0, 21), R"({"modIds":[1000,1001,)");
    // The row is stored under the plain number and not under "+7".
    EXPECT_EQ(name_of("7"), "Seven");
}

// Capitals sort before small letters, so "Zeta" comes ahead of "alpha" although it was stored
// second. Members without a value are written as null rather than left out.
TEST_F(CurseForgeCommands, TheCacheListsByNameAndWritesEveryMember) {
    cache("2", "alpha");
    cache("1", "Zeta");
    EXPECT_EQ(
        body_ok("get_cached_mods", Json::object()),
        R"([{"mod_id":"1","name":"Zeta","thumbnail_url":"","date_released":"old","description":null,)"
        R"("download_count":null,"author":null,"website_url":null,"last_updated":"old",)"
        R"("file_size_on_disk":null},{"mod_id":"2","name":"alpha","thumbnail_url":"","date_released":"old",)"
        R"("description":null,"download_count":null,"author":null,"website_url":null,"last_updated":"old",)"
        R"("file_size_on_disk":null}])");
}

TEST_F(CurseForgeCommands, ARefreshRemovesEveryRowBeforeItFetches) {
    Json ids = Json::array();
    for (int i = 1; i <= 60; ++i) {
        ids.push_back(std::to_string(i));
        cache(std::to_string(i), "old");
    }
    cache("abc", "old");
    ids.push_back("abc");
    EXPECT_EQ(error_of("refresh_all_mods_data", {{"modIds", ids}}),
              "CurseForge API key not configured. Please set it in settings.");
    // All 61 rows are still there: the key is checked before anything is removed.
    EXPECT_EQ(sql("SELECT count(*) FROM mod_storage"), "61");

    set_setting(kCurseForgeApiKeySetting, key);
    Json first = Json::array();
    for (int i = 1; i <= 50; ++i) first.push_back(curseforge_test_mod(i, "new"));
    // The 60 numeric ids make two chunks. The first succeeds with 50 mods; the second gets 500 on
    // every attempt.
    stub.answer("/v1/mods", std::vector<LoopbackHttp::Answer>{{200, Json{{"data", first}}.dump()}, {500}});
    EXPECT_EQ(error_of("refresh_all_mods_data", {{"modIds", ids}}),
              "CurseForge server error (500 Internal Server Error). Please try again later.");
    // One request for the first chunk and four for the second, the first try and three retries.
    EXPECT_EQ(stub.count("/v1/mods"), 5u);
    // The failed second chunk's mods have no row left, not their old one.
    EXPECT_EQ(sql("SELECT name, count(*) FROM mod_storage GROUP BY name ORDER BY name"), "new|50");
    // An id that is not a number loses its row as well, though it can never be fetched again.
    EXPECT_EQ(name_of("abc"), "");

    // One mod: a failed fetch keeps the old row, a good one replaces it.
    cache("55", "old");
    later();
    stub.answer("/v1/mods/55",
                std::vector<LoopbackHttp::Answer>{{404}, {200, curseforge_test_one(55, "fresh")}});
    // Unlike fetch_mod_from_curseforge, this asks the service even though the mod is cached.
    EXPECT_EQ(error_of("refresh_mod_data", {{"modId", "55"}}),
              "Mod not found on CurseForge. Please verify the mod ID is correct.");
    EXPECT_EQ(name_of("55"), "old");
    EXPECT_EQ(call_ok("refresh_mod_data", {{"modId", "55"}})["name"], "fresh");
    EXPECT_EQ(name_of("55"), "fresh");

    // No id here can be asked for, so the result is an empty list and not the error that the
    // service still gives for a batch.
    EXPECT_EQ(call_ok("refresh_all_mods_data", {{"modIds", Json::array({"x", "y"})}}), Json::array());
}

// ---- Mod files

class CurseForgeModFiles : public CurseForgeCommands {
  protected:
    // Lays out names around mod 123. The folders 123_a and 123_b belong to it; 1234_x and 12_z
    // have ids that merely share digits with it, and 123 lacks the underscore.
    void SetUp() override {
        CurseForgeCommands::SetUp();
        mods = commands::curseforge_commands::mods_folder(install.str());
        for (const char* d : {"123_a/sub", "123_b", "1234_x", "123", "12_z"})
            fs::create_directories(mods / d);
        // Content one level down, so the folder goes only if it is removed with everything in it.
        write("123_a/sub/file.pak");
        // A plain file whose name fits the pattern; it must stay, because just folders and links
        // to them are removed.
        write("123_x");
        fs::create_directories(outside.path() / "kept");
        write_at(outside.path() / "kept" / "data.bin");
        // The name matches but the target lies outside the mods folder: the link has to go without
        // its target being emptied.
        fs::create_directory_symlink(outside.path() / "kept", mods / "123_l");
        register_and_settle(tracking, "Island", install.str());
    }
    void write(const std::string& rel) { write_at(mods / rel); }
    static void write_at(const fs::path& p) { std::ofstream(p) << "x"; }
    // A process from this install together with a finished startup log gives the Online status
    // that the refusals quote.
    void run_server() {
        procs->set({testing::server_process(
            9, tracking, install.str() + "/ShooterGame/Binaries/Win64/ArkAscendedServer.exe")});
        set_log_state(utils::StartupLogState::Complete);
    }
    Json args(const std::string& id) const {
        return {{"installPath", install.str()}, {"modId", id}, {"trackingId", tracking}};
    }
    // Sorted, because a directory is read in no particular order and the tests compare whole
    // lists.
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(mods)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    testing::TempDir install{"cf-install"};
    testing::TempDir outside{"cf-outside"};
    // Set in SetUp, since the path is worked out from the install folder.
    fs::path mods;
    const std::string tracking = "0123456789abcdef0123456789abcdef";
};

TEST_F(CurseForgeModFiles, OnlyAStoppedServerLosesTheMatchingFolders) {
    const auto all = left();
    run_server();
    EXPECT_EQ(error_of("delete_mod_files", args("123")),
              "Server must be offline to delete mod files. Current status: Online.");
    // Even an empty list is refused while the server runs: the status is checked before the ids
    // are looked at.
    EXPECT_EQ(error_of("delete_multiple_mod_files",
                       {{"installPath", install.str()}, {"modIds", Json::array()}, {"trackingId", tracking}}),
              "Server must be offline to delete mod files. Current status: Online.");
    EXPECT_EQ(left(), all);
    // A tracking id that is not registered gives no status, and that blocks deletion just as a
    // running server does.
    const std::string unknown =
        error_of("delete_mod_files", {{"installPath", install.str()},
                                      {"modId", "123"},
                                      {"trackingId", "ffffffffffffffffffffffffffffffff"}});
    EXPECT_EQ(
        unknown.rfind("Server status unavailable. Please stop the server before deleting mod files. (", 0),
        0u)
        << unknown;

    // With no process left the server counts as offline, and deletion may go ahead.
    procs->set({});
    EXPECT_EQ(body_ok("delete_mod_files", args("123")), "true");
    // Gone are 123_a, 123_b and the link 123_l. The order is by character: "4" sorts before the
    // underscore, so 1234_x precedes 123_x.
    EXPECT_EQ(left(), (std::vector<std::string>{"123", "1234_x", "123_x", "12_z"}));
    EXPECT_TRUE(fs::exists(outside.path() / "kept" / "data.bin"));
    // Nothing matches any more, which is reported as false and not as an error.
    EXPECT_EQ(body_ok("delete_mod_files", args("123")), "false");
    // An id becomes part of a folder name, so anything but digits is refused, the empty id and a
    // trailing blank included.
    for (const char* id : {"", "../kept", "12_", "123 ", "*"})
        EXPECT_EQ(error_of("delete_mod_files", args(id)),
                  std::string("Invalid mod ID: only digits are allowed: ") + id);
    // The first id is valid and has a folder, yet 12_z survives: the whole list is checked before
    // the first removal.
    EXPECT_EQ(error_of("delete_multiple_mod_files", {{"installPath", install.str()},
                                                     {"modIds", Json::array({"12", "../kept"})},
                                                     {"trackingId", tracking}}),
              "Invalid mod ID: only digits are allowed: ../kept");
    EXPECT_EQ(left(), (std::vector<std::string>{"123", "1234_x", "123_x", "12_z"}));
    EXPECT_TRUE(fs::exists(outside.path() / "kept" / "data.bin"));

    // The answer names the ids for which something was removed, in the order given; 9 had no
    // folder and is left out.
    EXPECT_EQ(body_ok("delete_multiple_mod_files", {{"installPath", install.str()},
                                                    {"modIds", Json::array({"12", "9", "1234"})},
                                                    {"trackingId", tracking}}),
              R"(["12","1234"])");
    // A missing folder tree is treated like one without matches: false for a single mod, an empty
    // list for several.
    fs::remove_all(install.path() / "ShooterGame");
    EXPECT_EQ(body_ok("delete_mod_files", args("123")), "false");
    EXPECT_EQ(
        body_ok("delete_multiple_mod_files",
                {{"installPath", install.str()}, {"modIds", Json::array({"123"})}, {"trackingId", tracking}}),
        "[]");
}

}  // namespace
}  // namespace vam
