// The secret columns at rest: the alert settings' webhook addresses and key, and the CurseForge key
// among the settings, sealed in the file and clear to their readers, also for older databases.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/database_fixture.hpp"
#include "database/alerts.hpp"
#include "database/secret_store.hpp"
#include "database/settings.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using namespace vam::database;

// Checks that secret values are sealed in the database file while the functions that read them
// return clear text. Each test writes through the database functions or plain SQL, then compares
// two views: the raw columns fetched by SQL and the values the readers give back. Secrets carry
// the word MARKER, so a leak into a raw column is easy to find, and sealed text is known by its
// "enc:v1:" prefix. The key file next to the database is shared state: tests look for it to see
// whether a key was needed, or remove it to make reading fail.
struct SecretColumns : ::testing::Test {
    Db db;
    // Initialised from db.dir, so db has to stay declared before it.
    fs::path key_file = db.dir / std::string(kSecretKeyFileName);
    void SetUp() override {
        exec(db.conn, "INSERT INTO profiles (uuid, name, install_path) VALUES ('p1', 'Island', '/srv/i')");
    }
    // Fills the three secret fields with marked values and the event name and server prefix with
    // unmarked ones, which are expected to stay clear in the table.
    CreateAlertSettingsRequest request() {
        CreateAlertSettingsRequest r;
        r.profile_uuid = "p1";
        r.discord_webhook_url = "https://discord.example/hook/MARKER-d";
        r.ifttt_webhook_key = "MARKER-i";
        r.ifttt_event_name = "ark_event";
        r.make_webhook_url = "https://make.example/MARKER-m";
        r.server_prefix = "EU";
        return r;
    }
    // Reads the columns directly, past the functions that unseal them. The result joins the
    // columns with bars and shows NULL as a word.
    std::string stored_alert_row() {
        return query_rows(
            db.conn,
            "SELECT discord_webhook_url, ifttt_webhook_key, ifttt_event_name, make_webhook_url, "
            "server_prefix FROM alert_settings WHERE profile_uuid = 'p1'");
    }
};

// Wants the exact number of sealed values, so one column too many fails as well as one too few.
// The search resumes one past each hit, as it would otherwise find the same prefix for ever.
bool sealed_row(const std::string& row, int secrets) {
    int count = 0;
    for (std::size_t at = row.find("enc:v1:"); at != std::string::npos; at = row.find("enc:v1:", at + 1))
        ++count;
    return count == secrets && row.find("MARKER") == std::string::npos;
}

TEST_F(SecretColumns, AlertSettingsAreSealedAtRestAndClearToReaders) {
    auto created = insert_alert_settings(db.conn, request());
    ASSERT_TRUE(created.ok()) << created.error();
    EXPECT_EQ(created->discord_webhook_url, request().discord_webhook_url);
    EXPECT_EQ(created->ifttt_webhook_key, "MARKER-i");
    EXPECT_EQ(created->make_webhook_url, request().make_webhook_url);
    const std::string row = stored_alert_row();
    EXPECT_TRUE(sealed_row(row, 3)) << row;
    // The bars on both sides show that the event name fills its column unsealed.
    EXPECT_NE(row.find("|ark_event|"), std::string::npos) << row;
    EXPECT_TRUE(fs::exists(key_file));

    // make_webhook_url is left out on purpose: an update replaces the whole group, so an omitted
    // field becomes NULL and does not keep its earlier value.
    UpdateAlertSettingsRequest update;
    update.discord_webhook_url = "https://discord.example/hook/MARKER-new";
    update.ifttt_webhook_key = "";  // unset stays unset and clear
    update.enabled = false;
    auto updated = update_alert_settings(db.conn, "p1", update);
    ASSERT_TRUE(updated.ok()) << updated.error();
    EXPECT_EQ(updated->discord_webhook_url, "https://discord.example/hook/MARKER-new");
    EXPECT_EQ(updated->ifttt_webhook_key, "");
    EXPECT_EQ(updated->make_webhook_url, std::nullopt);
    const std::string after = stored_alert_row();
    EXPECT_TRUE(sealed_row(after, 1)) << after;
    // In column order the row reads: sealed webhook, empty key between the two bars, then NULL for
    // the event name, the make address and the server prefix.
    EXPECT_NE(after.find("||NULL|NULL|NULL"), std::string::npos) << after;
}

TEST_F(SecretColumns, ClearValuesOfAnOlderDatabaseReadAndAreSealedOnTheNextWrite) {
    // Plain SQL puts unsealed values in place, which the readers must hand back as they are.
    exec(
        db.conn,
        "INSERT INTO alert_settings (profile_uuid, discord_webhook_url, ifttt_webhook_key, make_webhook_url) "
        "VALUES ('p1', 'https://old/MARKER-d', 'MARKER-i', NULL);"
        "UPDATE settings SET value = 'MARKER-cf' WHERE key = 'curseforge_api_key'");
    auto old = get_alert_settings(db.conn, "p1");
    ASSERT_TRUE(old.ok() && *old) << old.error();
    EXPECT_EQ((*old)->discord_webhook_url, "https://old/MARKER-d");
    auto key = read_setting(db.conn, "curseforge_api_key");
    ASSERT_TRUE(key.ok() && *key);
    EXPECT_EQ((*key)->value, "MARKER-cf");
    EXPECT_FALSE(fs::exists(key_file));  // reading needs no key

    // Writing back the very values just read is enough to seal them. Two are expected, since the
    // make address was NULL and stays so. This has to follow the key file check above, because
    // sealing needs a key.
    UpdateAlertSettingsRequest update;
    update.discord_webhook_url = (*old)->discord_webhook_url;
    update.ifttt_webhook_key = (*old)->ifttt_webhook_key;
    ASSERT_TRUE(update_alert_settings(db.conn, "p1", update).ok());
    EXPECT_TRUE(sealed_row(stored_alert_row(), 2)) << stored_alert_row();
    auto again = get_alert_settings(db.conn, "p1");
    ASSERT_TRUE(again.ok() && *again);
    EXPECT_EQ((*again)->ifttt_webhook_key, "MARKER-i");
}

TEST_F(SecretColumns, TheCurseForgeKeyIsSealedAndOtherSettingsAreNot) {
    ASSERT_TRUE(update_setting(db.conn, "curseforge_api_key", "MARKER-cf").ok());
    ASSERT_TRUE(update_setting(db.conn, "cache_directory", "/cache").ok());
    const std::string stored =
        query_text(db.conn, "SELECT value FROM settings WHERE key = 'curseforge_api_key'");
    EXPECT_EQ(stored.rfind("enc:v1:", 0), 0u) << stored;
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'cache_directory'"), "/cache");

    auto all = list_settings(db.conn);
    ASSERT_TRUE(all.ok()) << all.error();
    int seen = 0;
    // The comparison adds 1 or 0, so a missing row or a value still sealed leaves the count at 0.
    for (const auto& s : *all)
        if (s.key == "curseforge_api_key") seen += s.value == "MARKER-cf";
    EXPECT_EQ(seen, 1);
    // Compared in clear: the same key again writes nothing, so the sealed text stays as it was.
    ASSERT_TRUE(set_setting_if_changed(db.conn, "curseforge_api_key", "MARKER-cf").ok());
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'curseforge_api_key'"), stored);
    // A fresh row of the key is sealed as well.
    ASSERT_TRUE(delete_setting(db.conn, "curseforge_api_key").ok());
    // The returned record holds the clear value even though the column behind it is sealed.
    auto added = insert_setting(db.conn, "curseforge_api_key", "MARKER-2");
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added->value, "MARKER-2");
    EXPECT_EQ(query_text(db.conn, "SELECT value FROM settings WHERE key = 'curseforge_api_key'")
                  .rfind("enc:v1:", 0),
              0u);
}

TEST_F(SecretColumns, AMissingKeyFileIsAnErrorNeverAValue) {
    ASSERT_TRUE(insert_alert_settings(db.conn, request()).ok());
    ASSERT_TRUE(update_setting(db.conn, "curseforge_api_key", "MARKER-cf").ok());
    // The key goes only after both values have been sealed with it. From then on the readers must
    // report an error and not pass the sealed text off as a value.
    fs::remove(key_file);
    // Both tables must give this same message, with the path of the file.
    const std::string expected = "Failed to read secret: the key file is missing (" + key_file.string() + ")";
    auto alerts = get_alert_settings(db.conn, "p1");
    ASSERT_FALSE(alerts.ok());
    EXPECT_EQ(alerts.error(), expected);
    auto key = read_setting(db.conn, "curseforge_api_key");
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), expected);
}

}  // namespace
}  // namespace vam::test
