// The mod commands in the running application, over its page server the way the pages call them,
// with the mod web service on loopback. Only paths without retries: their pauses are real here.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "services/curseforge_api.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/app_calls.hpp"
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttp;

// The members span the whole life of one running program: the settings row goes into its database
// before it starts, and its output is kept for failure messages.
class CurseForgeApp : public ::testing::Test {
  protected:
    // The inner block ends the connection's life before the program starts and opens the same
    // file. The web service address has to be stored by then, so that the first call already goes
    // to loopback.
    void SetUp() override {
        {
            auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            test::exec(*conn, std::string("INSERT OR REPLACE INTO settings (key, value) VALUES ('") +
                                  kCurseForgeBaseUrlSetting + "', '" + stub.base() + "')");
        }
        // Port 0 lets the system choose a free port; the tests learn which from the address the
        // program prints.
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        // Output is added just for a failed test, and before the stop, so it shows the state the
        // failure left.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        app.wait_exit();
    }
    // Joins the log files into one string to search. With the error code, a folder that cannot be
    // opened gives an empty result instead of an exception.
    std::string logs() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(app.home / "logs", ec)) all += read_file(e.path());
        return all;
    }

    // Members are destroyed in reverse order: the calls, which refer to the program, go first, and
    // the web service outlives the program that may still be asking it.
    LoopbackHttp stub{404};
    RunningApp app;
    test::AppCalls calls{app};
};

TEST_F(CurseForgeApp, AModIsLookedUpOnceWithTheSealedKeyAndTheKeyIsNeverLogged) {
    EXPECT_EQ(calls.call("fetch_mod_from_curseforge", {{"modId", "123"}}),
              "ERR CurseForge API key not configured. Please set it in settings.");
    const std::string key = "app-secret-cf-key-42";
    EXPECT_EQ(calls.call("set_app_curseforge_api_key", {{"apiKey", key}}), "null");
    // SQLite answers 1 if the stored value equals the clear key, so 0 means that a row exists and
    // holds something else.
    EXPECT_EQ(calls.sql("SELECT value = '" + key + "' FROM settings WHERE key = 'curseforge_api_key'"), "0");

    // The three dates differ so that a mix-up shows: dateCreated must come back as date_released
    // and dateReleased as last_updated. The empty author list must give null.
    const Json mod = {{"id", 123},
                      {"name", "Structures"},
                      {"summary", "s"},
                      {"downloadCount", 5},
                      {"dateCreated", "2023-01-01T00:00:00Z"},
                      {"dateModified", "2023-02-01T00:00:00Z"},
                      {"dateReleased", "2024-03-01T00:00:00Z"},
                      {"authors", Json::array()},
                      {"links", {{"websiteUrl", "https://example.org/s"}}}};
    stub.set("/v1/mods/123", {200, Json{{"data", mod}}.dump()});
    const Json got = calls.call_json("fetch_mod_from_curseforge", {{"modId", "123"}});
    EXPECT_EQ(got["date_released"], "2023-01-01T00:00:00Z");
    EXPECT_EQ(got["last_updated"], "2024-03-01T00:00:00Z");
    EXPECT_TRUE(got["author"].is_null());
    // One request in all also proves that the refused call without a key sent nothing.
    ASSERT_EQ(stub.requests().size(), 1u);
    EXPECT_EQ(stub.requests()[0].headers.at("x-api-key"), key);
    EXPECT_EQ(calls.call_json("get_mod_data", {{"modId", "123"}}), got);
    EXPECT_EQ(calls.call("get_mod_data", {{"modId", "9"}}), "ERR Mod not found in cache");

    stub.set("/v1/mods/404", {404});
    EXPECT_EQ(calls.call("fetch_mod_from_curseforge", {{"modId", "404"}}),
              "ERR Mod not found on CurseForge. Please verify the mod ID is correct.");
    EXPECT_EQ(stub.count("/v1/mods/404"), 1u);
    EXPECT_EQ(calls.call_json("get_cached_mods").size(), 1u);
    // One request for 123 and one for 404: neither reading the cache nor missing in it asks the
    // service.
    EXPECT_EQ(stub.requests().size(), 2u);
    EXPECT_EQ(logs().find(key), std::string::npos);
    EXPECT_EQ(app.out().find(key), std::string::npos);
}

}  // namespace
}  // namespace vam::testing
