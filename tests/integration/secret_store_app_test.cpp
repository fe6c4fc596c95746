// The stored secrets of the running application, driven over its page server the way the pages
// drive it: sealed in the database file, clear to the pages, absent from the log folder, and a
// plain error once the key file is gone.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "../support/running_app.hpp"
#include "database/secret_store.hpp"
#include "model/json.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// Each secret planted here contains this one odd string, bare, inside a web address, or after old-
// or cf-. A single substring search over the logs and output therefore finds a leak of whichever
// secret it was.
constexpr const char* kMarker = "MARKER7Q";

// The members depend on their order: app must be built first, because the two paths below are
// worked out from app.home.
struct SecretApp : ::testing::Test {
    testing::RunningApp app;
    fs::path db_path = app.home / database::kDatabaseFileName;
    fs::path key_file = app.home / std::string(database::kSecretKeyFileName);
    bool started = false;

    void SetUp() override {
        {
            // The inner block ends the connection's life before the application starts, so the
            // application meets a database file that already holds the clear row and has no other
            // user.
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            // A row and a key written before secrets were sealed.
            exec(*conn,
                 "INSERT INTO profiles (uuid, name, install_path) VALUES ('p1', 'Island', '/srv/i'), "
                 "('p2', 'Old', '/srv/o');"
                 "INSERT INTO alert_settings (profile_uuid, ifttt_webhook_key, ifttt_event_name) "
                 "VALUES ('p2', 'old-" +
                     std::string(kMarker) + "', 'ev');");
        }
        app.start({"--no-window", "--port", "0"});
        // A failed assertion above leaves SetUp early, yet gtest still runs TearDown. The flag
        // keeps TearDown from terminating an application that was not started. It is set before
        // the address check, so a process that came up without an address is still ended.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (!started) return;
        // The output is attached before the shutdown checks, so a failed test shows what the
        // application said.
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0);
    }
    // Gives the raw JSON text on status 200. Otherwise the status must be 400 or more and the body
    // a JSON string, which comes back with "ERR " in front, so a test can compare success and
    // failure in the same way.
    std::string call(const std::string& command, const Json& args = Json::object()) {
        auto [status, body] = app.invoke(command, json_write(args));
        if (status == 200) return body;
        EXPECT_GE(status, 400) << command << ": " << body;
        return "ERR " + Json::parse(body).get<std::string>();
    }
    // Reads the file past the application, so the result shows what is really stored. The
    // application uses the same file, hence the wait of up to 5000 ms for a lock. A failed open
    // returns its error text, which then shows up in the caller's comparison.
    std::string sql(const std::string& query) {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return query_rows(*conn, query);
    }
};

TEST_F(SecretApp, SealedAtRestClearToThePagesNeverLogged) {
    // Loopback port 9 refuses: the test alert fails at once, with its error text on the way.
    const std::string hook = "http://127.0.0.1:9/api/webhooks/1/" + std::string(kMarker);
    const Json request = {{"profile_uuid", "p1"},         {"discord_webhook_url", hook},
                          {"ifttt_webhook_key", kMarker}, {"ifttt_event_name", "ev"},
                          {"make_webhook_url", nullptr},  {"enabled", true},
                          {"server_prefix", nullptr}};
    const Json created = Json::parse(call("create_alert_settings", {{"request", request}}));
    EXPECT_EQ(created["discord_webhook_url"], hook);
    const std::string stored =
        sql("SELECT discord_webhook_url, ifttt_webhook_key FROM alert_settings WHERE profile_uuid = 'p1'");
    // rfind with position 0 can match only at the very start, so a result of 0 means the value
    // begins with the prefix. The second column follows a bar in the row text, which the next
    // check relies on.
    EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
    EXPECT_NE(stored.find("|enc:v1:"), std::string::npos) << stored;
    // The whole mode is compared, so a single right for group or others fails the test.
    EXPECT_EQ(fs::status(key_file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const Json got = Json::parse(call("get_alert_settings_by_profile", {{"profileUuid", "p1"}}));
    EXPECT_EQ(got["discord_webhook_url"], hook);
    EXPECT_EQ(got["ifttt_webhook_key"], kMarker);
    (void)call("test_alert_webhook",
               {{"profileUuid", "p1"}, {"profileName", "Island"}, {"alertType", "server_online"}});

    // The older clear row reads as it was and is sealed by its next save.
    Json old = Json::parse(call("get_alert_settings_by_profile", {{"profileUuid", "p2"}}));
    EXPECT_EQ(old["ifttt_webhook_key"], "old-" + std::string(kMarker));
    // What remains after these erasures goes back as the save request. The profile is named by the
    // separate profileUuid argument instead.
    old.erase("id");
    old.erase("profile_uuid");
    old.erase("created_at");
    old.erase("updated_at");
    EXPECT_EQ(Json::parse(call("update_alert_settings",
                               {{"profileUuid", "p2"}, {"request", old}}))["ifttt_webhook_key"],
              "old-" + std::string(kMarker));
    // The saved value is the same as before, so the prefix shows that a save seals the key even
    // when its text has not changed.
    EXPECT_EQ(
        sql("SELECT ifttt_webhook_key FROM alert_settings WHERE profile_uuid = 'p2'").rfind("enc:v1:", 0),
        0u);

    EXPECT_EQ(call("set_app_curseforge_api_key", {{"apiKey", "cf-" + std::string(kMarker)}}), "null");
    EXPECT_EQ(call("get_app_curseforge_api_key"), "\"cf-" + std::string(kMarker) + "\"");
    // The listing of all settings takes another command than the single read, and must open the
    // sealed value as well.
    EXPECT_NE(call("get_all_app_settings").find("\"cf-" + std::string(kMarker) + "\""), std::string::npos);
    EXPECT_EQ(sql("SELECT value FROM settings WHERE key = 'curseforge_api_key'").rfind("enc:v1:", 0), 0u);

    // The application keeps running while the file goes. Both reads below must then fail, so a key
    // remembered from the earlier calls would not pass.
    fs::remove(key_file);
    const std::string missing = "the key file is missing (" + key_file.string() + ")";
    EXPECT_EQ(call("get_alert_settings_by_profile", {{"profileUuid", "p1"}}),
              "ERR Failed to get alert settings: Failed to read secret: " + missing);
    const std::string key_error = call("get_app_curseforge_api_key");
    EXPECT_NE(key_error.find(missing), std::string::npos) << key_error;

    std::string logged;
    for (const auto& entry : fs::recursive_directory_iterator(app.home / "logs"))
        if (entry.is_regular_file()) logged += slurp(entry.path());
    // This proves that the log files were found and read. Without it, an empty text would satisfy
    // the search for the marker below.
    EXPECT_NE(logged.find("Creating alert settings"), std::string::npos);
    EXPECT_EQ(logged.find(kMarker), std::string::npos) << logged;
    EXPECT_EQ(app.out().find(kMarker), std::string::npos);
    EXPECT_EQ(app.err().find(kMarker), std::string::npos);
}

}  // namespace
}  // namespace vam::test
