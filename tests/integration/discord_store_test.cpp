// The bot's settings row and permission rows on a real database file: the reader's defaults for
// damaged panel columns, the sealed token, the panel message id, and the reading of id lists.
#include <gtest/gtest.h>

#include "../support/database_fixture.hpp"
#include "database/discord.hpp"
#include "database/secret_store.hpp"

namespace vam::test {
namespace {

using namespace vam::database;

// One row carries the whole test: each UPDATE adds to the damage left by the one before. The panel
// columns therefore go first, because once `enabled` holds a bad value the row can no longer be
// loaded at all.
TEST(DiscordStore, ReadsTheSeedRowAndDefaultsDamagedPanelColumns) {
    Db db;
    auto s = load_discord_settings(db.conn);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->id, 1);
    EXPECT_FALSE(s->enabled);
    EXPECT_FALSE(s->bot_token);
    EXPECT_EQ(s->panel_update_interval_secs, 30);
    EXPECT_EQ(s->panel_mode, PanelMode::Channel);
    EXPECT_TRUE(s->show_eos_status && s->show_player_count && s->use_slash_commands);
    EXPECT_FALSE(s->sticky_panel || s->show_uptime || s->show_server_version);

    // Values of the wrong type in the panel columns read as their defaults, not as a failure.
    exec(db.conn,
         "UPDATE discord_settings SET panel_update_interval_secs = 'soon', sticky_panel = 'yes', "
         "show_eos_status = 'no', show_uptime = x'01', show_player_count = 2.5, show_server_version = 'x'");
    // A default is not a reading of the word: 'no' in `show_eos_status` still comes back true and
    // 'yes' in `sticky_panel` false. Likewise 2.5 gives true for `show_player_count` and the blob
    // x'01' false for `show_uptime`.
    s = load_discord_settings(db.conn);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->panel_update_interval_secs, 30);
    EXPECT_FALSE(s->sticky_panel || s->show_uptime || s->show_server_version);
    EXPECT_TRUE(s->show_eos_status && s->show_player_count);
    // A damaged column outside the panel fails the read.
    exec(db.conn, "UPDATE discord_settings SET enabled = 'maybe'");
    EXPECT_FALSE(load_discord_settings(db.conn).ok());

    // An empty table tells the reader from the writer: loading needs the row and reports an error,
    // while storing the message id is an update that may match nothing.
    exec(db.conn, "DELETE FROM discord_settings");
    EXPECT_EQ(load_discord_settings(db.conn).error(), "Query returned no rows");
    EXPECT_TRUE(store_panel_message_id(db.conn, "1").ok());  // no row: nothing to change
}

TEST(DiscordStore, SealsTheTokenAndReadsAnOlderClearOne) {
    Db db;
    UpdateDiscordSettingsRequest r;
    r.bot_token = "tok-secret";
    ASSERT_TRUE(update_discord_settings(db.conn, r).ok());
    // Read with plain SQL, past the loader, which would hand back the opened token and hide how it
    // is stored.
    const std::string stored = query_text(db.conn, "SELECT bot_token FROM discord_settings");
    EXPECT_TRUE(is_sealed(stored)) << stored;
    // The sealed mark alone would not prove this: the token must not appear anywhere in the stored
    // text, not even behind a prefix.
    EXPECT_EQ(stored.find("tok-secret"), std::string::npos);
    EXPECT_EQ(load_discord_settings(db.conn)->bot_token, "tok-secret");

    // Written past the update function, so it lands unsealed; the loader must pass such a value
    // through unchanged instead of failing to open it.
    exec(db.conn, "UPDATE discord_settings SET bot_token = 'clear-old'");
    EXPECT_EQ(load_discord_settings(db.conn)->bot_token, "clear-old");
}

// Each mode is stored and sent under its name; any other name, stored or sent, is the channel (the
// one mode that needs no thread), so nothing reads as the forum but "forum_thread" itself.
TEST(DiscordStore, PanelModesKeepTheirNamesAndAnyOtherNameIsTheChannel) {
    Db db;
    const std::pair<PanelMode, const char*> modes[] = {{PanelMode::Channel, "channel"},
                                                       {PanelMode::ForumThread, "forum_thread"}};
    // Ties the table above to the enum: a mode added to `EnumInfo` but not listed here fails the
    // test instead of going unchecked.
    ASSERT_EQ(std::size(modes), EnumInfo<PanelMode>::names().size());
    for (const auto& [mode, name] : modes) {
        UpdateDiscordSettingsRequest r;
        r.panel_mode = mode;
        ASSERT_TRUE(update_discord_settings(db.conn, r).ok()) << name;
        EXPECT_EQ(query_text(db.conn, "SELECT panel_mode FROM discord_settings"), name);
        auto s = load_discord_settings(db.conn);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s->panel_mode, mode) << name;
        EXPECT_EQ(to_json(*s)["panel_mode"], name);
        EXPECT_EQ(from_json<PanelMode>(Json(name)).value_or(PanelMode::Channel), mode) << name;
    }
    for (const char* other : {"Forum_Thread", "thread", ""}) {
        exec(db.conn, std::string("UPDATE discord_settings SET panel_mode = '") + other + "'");
        EXPECT_EQ(load_discord_settings(db.conn)->panel_mode, PanelMode::Channel) << other;
        // `ok()` is checked along with the value, so an unknown name counts as a successful
        // reading of the channel and not as a refusal. A JSON null, below, is no name at all and
        // is refused.
        auto sent = from_json<PanelMode>(Json(other));
        EXPECT_TRUE(sent.ok() && *sent == PanelMode::Channel) << other;
    }
    EXPECT_FALSE(from_json<PanelMode>(Json(nullptr)).ok());
}

TEST(DiscordStore, StoresAndClearsThePanelMessageId) {
    Db db;
    // An old stamp is set first because a new one taken within the same second as the row's own
    // could not be told from it. Text in this format compares in time order.
    exec(db.conn, "UPDATE discord_settings SET updated_at = '2000-01-01 00:00:00'");
    // The leading space and zeros must survive: the id is kept as the text it came as, neither
    // trimmed nor turned into the number 42.
    ASSERT_TRUE(store_panel_message_id(db.conn, " 0042").ok());
    EXPECT_EQ(query_rows(db.conn,
                         "SELECT panel_message_id, updated_at > '2000-01-01 00:00:00' FROM discord_settings"),
              " 0042|1");
    ASSERT_TRUE(store_panel_message_id(db.conn, std::nullopt).ok());
    EXPECT_EQ(query_text(db.conn, "SELECT panel_message_id FROM discord_settings"), "NULL");
}

TEST(DiscordStore, ListsThePermissionRowsInIdOrder) {
    Db db;
    exec(db.conn,
         "UPDATE discord_button_permissions SET allowed_role_ids = '1,2' WHERE button_id = 'bulk_kill'");
    auto rows = list_discord_button_permissions(db.conn);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 6u);
    EXPECT_EQ((*rows)[0].button_id, "bulk_start");
    EXPECT_EQ((*rows)[3].allowed_role_ids, "1,2");
    EXPECT_EQ((*rows)[5].label, "Server Selection Dropdown");
    // One damaged row fails the whole list; the other five are not returned without it.
    exec(db.conn, "UPDATE discord_button_permissions SET enabled = 'x' WHERE id = 2");
    EXPECT_FALSE(list_discord_button_permissions(db.conn).ok());
}

TEST(DiscordStore, ReadsIdListsSkippingWhatIsNoId) {
    // In the first list 18446744073709551616 is 2^64, one more than 64 bits hold, and is dropped,
    // not clamped or wrapped. The second keeps the largest value, 2^64 - 1, trims the no-break and
    // ideographic spaces, and keeps both 9s: duplicates are not merged. In the third, " 1 2" is no
    // id because of the space inside it.
    const std::pair<std::optional<std::string>, std::vector<std::uint64_t>> cases[] = {
        {"  123 , ,abc,+45,-1,18446744073709551616,7", {123, 45, 7}},
        {"18446744073709551615,\u00a09\u3000,9", {18446744073709551615ull, 9, 9}},
        {"+,-,++1, 1 2,", {}},
        {"", {}},
        {std::nullopt, {}},
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(read_discord_id_list(text), ids) << text.value_or("NULL");

    // The reader keeps its place between calls. The second call steps over "x" by itself and
    // returns 6, and a reader at its end goes on answering nullopt, so a caller may ask again.
    DiscordIdListReader reader("5,x,6");
    EXPECT_EQ(next_allowed_role_id(reader), 5u);
    EXPECT_EQ(next_allowed_role_id(reader), 6u);
    EXPECT_EQ(next_allowed_role_id(reader), std::nullopt);
    EXPECT_EQ(next_allowed_role_id(reader), std::nullopt);
}

TEST(DiscordStore, ReadsStoredIdsStrictly) {
    // Unlike the list reader, this one trims nothing and refuses the text as a whole: " 123" and
    // "12a" give no id. Zero is no id either, and 2^64 must not wrap round to it.
    const std::pair<std::optional<std::string>, std::optional<std::uint64_t>> cases[] = {
        {"+123", 123},
        {"123", 123},
        {" 123", std::nullopt},
        {"12a", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(stored_discord_id(text), id) << text.value_or("NULL");
    // Zero stands for a thread that was never set, so it turns into an error here; another id,
    // such as 9, passes through.
    EXPECT_EQ(forum_thread_id_or_error(0).error(), "Forum thread ID not set");
    EXPECT_EQ(*forum_thread_id_or_error(9), 9u);
}

}  // namespace
}  // namespace vam::test
