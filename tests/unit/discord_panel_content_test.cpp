// The control panel's content composed from gathered inputs, the reading of Discord's failures by
// the upkeep, and the installation check on a real folder.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.hpp"
#include "services/discord/panel.hpp"

namespace vam::discord {
namespace {

// This is 2027-01-15 08:00:00 UTC, which the timestamp check below relies on. A fixed time keeps
// the composed content the same on every run.
const auto kPanelNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

// Player count, start time, version and update stage stay unset, so a case sees only the values it
// adds itself. A status of nullopt stands for a server without a status entry.
PanelServer panel_server(const std::string& name, std::optional<ServerStatus> status, bool installed = true) {
    PanelServer s;
    s.profile.uuid = "u-" + name;
    s.profile.name = name;
    s.profile.tracking_id = "t-" + name;
    s.status = status;
    s.installed = installed;
    return s;
}

DiscordSettings panel_flags(bool counts, bool uptime, bool versions) {
    DiscordSettings s;
    s.show_player_count = counts;
    s.show_uptime = uptime;
    s.show_server_version = versions;
    return s;
}

// Buttons and the select menu both carry a custom_id, so any row can be compared as a plain list,
// in the order it is shown.
std::vector<std::string> custom_ids(const Json& row) {
    std::vector<std::string> ids;
    for (const auto& c : row["components"]) ids.push_back(c["custom_id"]);
    return ids;
}

TEST(DiscordPanelContent, ServerTexts) {
    const std::uint64_t now = 1'800'000'000;
    struct Case {
        const char* what;
        PanelServer server;
        DiscordSettings flags;
        std::string want;
    };
    auto online = panel_server("a", ServerStatus::Online);
    online.players = 1;
    // Copied after the player count was set, so it has all three optional parts: count, uptime and
    // version.
    auto everything = online;
    // 90061 seconds are 86400 + 3600 + 60 + 1, one day, one hour, one minute and one second; the
    // text keeps the two largest units, "1d 1h".
    everything.process_start_time = now - 90061;
    everything.version = "83.21";
    // With the count flag on but no count known, the text drops the parentheses altogether instead
    // of showing zero players.
    auto no_count = panel_server("a", ServerStatus::Online);
    auto stopping = panel_server("a", ServerStatus::Stopping);
    // This stage has a short label and shows as "Shutting down"; "Processing..." below has none
    // and is shown as it is.
    stopping.update_stage = "Waiting for graceful shutdown to complete...";
    auto updating = panel_server("a", ServerStatus::Updating);
    updating.update_stage = "Processing...";
    // Zero seconds of uptime give no uptime line at all, not "0s".
    auto started_now = online;
    started_now.process_start_time = now;
    // Without a status entry the server reads as Offline, and its version still shows, because the
    // version line does not depend on the status.
    auto offline_versioned = panel_server("a", std::nullopt);
    offline_versioned.version = "1.0";
    const Case cases[] = {
        {"one player", online, panel_flags(true, false, false), "\U0001F7E2 Online (1 players)"},
        {"counts off", online, panel_flags(false, false, false), "\U0001F7E2 Online"},
        {"no count known", no_count, panel_flags(true, false, false), "\U0001F7E2 Online"},
        {"three lines", everything, panel_flags(true, true, true),
         "\U0001F7E2 Online (1 players)\n\u23F1\uFE0F 1d 1h\n\U0001F4E6 v83.21"},
        {"start time now", started_now, panel_flags(false, true, false), "\U0001F7E2 Online"},
        {"stage label", stopping, panel_flags(true, true, true), "\U0001F7E0 Stopping (Shutting down)"},
        {"stage unchanged", updating, panel_flags(true, false, false), "\U0001F504 Updating (Processing...)"},
        {"no entry, any status shows the version", offline_versioned, panel_flags(true, false, true),
         "\U0001F534 Offline\n\U0001F4E6 v1.0"},
        {"verifying", panel_server("a", ServerStatus::Verifying), panel_flags(true, true, true),
         "\U0001F50D Verifying"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_text(c.server, c.flags, now), c.want) << c.what;
}

// The cases sit on both sides of each change of unit. Values are rounded down (3599 s is 59m, not
// 1h), and from an hour on a second unit appears even when it is zero, as in "1h 0m".
TEST(DiscordPanelContent, UptimeSteps) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {59, "59s"},        {60, "1m"},       {3599, "59m"},   {3600, "1h 0m"},
        {86399, "23h 59m"}, {86400, "1d 0h"}, {90061, "1d 1h"}};
    for (const auto& [d, want] : cases) EXPECT_EQ(uptime_text(1000, 1000 + d), want) << d;
    EXPECT_EQ(uptime_text(1000, 1000), std::nullopt);
    // A start later than now, as after a clock set back, gives no text; subtracted as unsigned
    // seconds, 1000 - 2000 would wrap to an enormous uptime.
    EXPECT_EQ(uptime_text(2000, 1000), std::nullopt);
    EXPECT_EQ(uptime_text(std::nullopt, 1000), std::nullopt);
}

TEST(DiscordPanelContent, NameDescriptionAndFooter) {
    struct Case {
        const char* what;
        std::optional<std::string> nickname;
        bool settings_read;
        // nullopt leaves the services line out entirely, whereas Unknown is a status of its own
        // and gets a line with a link.
        std::optional<ComponentStatus> services;
        std::string name;
        std::string description_start;
        bool link;
    };
    const std::string hint(kPanelUsageHint);
    const Case cases[] = {
        {"nickname trimmed", " EU #1 ", true, std::nullopt, "ARK Server Control Panel - EU #1", hint, false},
        {"blank nickname", "   ", true, std::nullopt, "ARK Server Control Panel", hint, false},
        {"operational", std::nullopt, true, ComponentStatus::Operational, "ARK Server Control Panel",
         "\U0001F7E2 **Epic Online Services:** Operational\n\n" + hint, false},
        {"feed failure", std::nullopt, true, ComponentStatus::Unknown, "ARK Server Control Panel",
         "\u26AA **Epic Online Services:** Unknown ([more info](https://status.example))\n\n" + hint, true},
        {"settings unreadable", "x", false, ComponentStatus::MajorOutage, "ARK Server Control Panel",
         "\U0001F534 **Epic Online Services:** Major Outage ([more info](https://status.example))", true},
    };
    for (const auto& c : cases) {
        PanelInputs in;
        // Leaving the settings unset stands for a failed read. The nickname "x" of that case
        // therefore never reaches the inputs, and the author name is the plain one.
        if (c.settings_read) {
            in.settings = DiscordSettings{};
            in.settings->panel_nickname = c.nickname;
        }
        in.game_services = c.services;
        // The address is given in every case, so whether the link appears depends on the status
        // alone: Operational and no status have none.
        in.status_page_url = "https://status.example";
        const auto content = compose_control_panel(in, kPanelNow);
        EXPECT_EQ(content.embed["author"]["name"], c.name) << c.what;
        EXPECT_EQ(content.embed["author"]["icon_url"], kPanelLogoUrl) << c.what;
        const std::string description = content.embed["description"];
        // rfind with position 0 can match only at the start, so this tests the prefix. Text after
        // it is left open, which matters for the unreadable settings case, where just the services
        // line is pinned down.
        EXPECT_EQ(description.rfind(c.description_start, 0), 0u) << c.what << ": " << description;
        EXPECT_EQ(description.find("more info") != std::string::npos, c.link) << c.what;
        EXPECT_EQ(content.embed["footer"]["text"], kPanelFooter);
        EXPECT_EQ(content.embed["type"], "rich");
        // Only the part up to the seconds is compared, so a fraction or zone suffix may follow.
        EXPECT_EQ(content.embed["timestamp"].get<std::string>().rfind("2027-01-15T08:00:00", 0), 0u);
        EXPECT_FALSE(content.embed.contains("title"));
    }
}

TEST(DiscordPanelContent, ListingAndTheFirstTwentyFive) {
    PanelInputs in;
    in.settings = DiscordSettings{};
    // Five more than Discord takes as fields of an embed or options of a menu. Names count from
    // s00, so the 25th and last one kept is s24.
    for (int i = 0; i < 30; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "s%02d", i);
        in.servers.push_back(panel_server(name, std::nullopt));
    }
    // The listing and the menu are fed from separate lists, so both must be filled for both to be
    // cut.
    in.menu_servers = in.servers;
    auto content = compose_control_panel(in, kPanelNow);
    ASSERT_EQ(content.embed["fields"].size(), 25u);
    EXPECT_EQ(content.embed["fields"][24]["name"], "s24");
    EXPECT_EQ(content.embed["fields"][0]["inline"], true);
    // The menu row comes last, after the button rows, so back() finds it however many of those
    // there are.
    const Json& menu = content.components.back()["components"][0];
    EXPECT_EQ(menu["custom_id"], "profile_select");
    EXPECT_EQ(menu["placeholder"], "Select a server...");
    ASSERT_EQ(menu["options"].size(), 25u);
    // The option's value is the profile's uuid behind a "uuid:" prefix, not its name. Comparing
    // the whole object also shows that no other key is added.
    EXPECT_EQ(menu["options"][24], (Json{{"label", "s24"}, {"value", "uuid:u-s24"}}));

    // Online but not installed: listed, not offered; not installed and Offline or unknown: neither.
    in.servers = {panel_server("up", ServerStatus::Online, false),
                  panel_server("off", ServerStatus::Offline, false),
                  panel_server("none", std::nullopt, false)};
    in.menu_servers = in.servers;
    content = compose_control_panel(in, kPanelNow);
    ASSERT_EQ(content.embed["fields"].size(), 1u);
    EXPECT_EQ(content.embed["fields"][0]["name"], "up");
    // The two button rows are all that is left: with no server to offer, the menu row is dropped
    // rather than sent empty.
    EXPECT_EQ(content.components.size(), 2u) << content.components.dump();
}

// A control is hidden only by a stored false; one missing from the map is shown. In "kill off" the
// map names two controls, yet the other four still appear.
TEST(DiscordPanelContent, ControlsFollowThePermissions) {
    struct Case {
        const char* what;
        std::map<std::string, bool> enabled;
        bool menu_read;
        std::vector<std::vector<std::string>> rows;
    };
    // The order matters, since rows are compared as lists. A row that loses all its buttons
    // disappears, as Discord refuses an empty one, and the next row moves up.
    const std::vector<std::string> row1 = {"bulk_start", "bulk_stop_safe", "bulk_stop_graceful", "bulk_kill"};
    const Case cases[] = {
        {"no rows stored: all shown", {}, true, {row1, {"bulk_verify_update"}, {"profile_select"}}},
        {"kill off",
         {{"bulk_kill", false}, {"profile_select", true}},
         true,
         {{"bulk_start", "bulk_stop_safe", "bulk_stop_graceful"},
          {"bulk_verify_update"},
          {"profile_select"}}},
        {"row one all off",
         {{"bulk_start", false},
          {"bulk_stop_safe", false},
          {"bulk_stop_graceful", false},
          {"bulk_kill", false},
          {"profile_select", false}},
         true,
         {{"bulk_verify_update"}}},
        {"every control off",
         {{"bulk_start", false},
          {"bulk_stop_safe", false},
          {"bulk_stop_graceful", false},
          {"bulk_kill", false},
          {"bulk_verify_update", false},
          {"profile_select", false}},
         true,
         {}},
        {"menu read failed", {}, false, {row1, {"bulk_verify_update"}}},
    };
    for (const auto& c : cases) {
        PanelInputs in;
        in.servers = {panel_server("a", std::nullopt)};
        // Left unset, the menu list means its read failed. The menu is then missing although the
        // server itself is listed and its control is not switched off.
        if (c.menu_read) in.menu_servers = in.servers;
        in.enabled_controls = c.enabled;
        const auto content = compose_control_panel(in, kPanelNow);
        std::vector<std::vector<std::string>> rows;
        for (const auto& r : content.components) rows.push_back(custom_ids(r));
        EXPECT_EQ(rows, c.rows) << c.what;
    }
    // An empty menu list, unlike an unset one, is a read that found no servers; the result is the
    // same two button rows without a menu. The settings are unset here too, and the buttons do not
    // need them.
    PanelInputs none;
    none.menu_servers = std::vector<PanelServer>{};
    const auto content = compose_control_panel(none, kPanelNow);
    EXPECT_TRUE(content.embed["fields"].empty());
    EXPECT_EQ(content.components.size(), 2u);
    EXPECT_EQ(content.components[0]["components"][3],
              (Json{{"type", 2}, {"style", 4}, {"label", "Bulk Kill"}, {"custom_id", "bulk_kill"}}));
}

// Labels go by the exact text: one added "!" is enough for the stage to come back unchanged.
TEST(DiscordPanelContent, UpdateStageLabels) {
    EXPECT_EQ(update_stage_label("Checking for updates..."), "Checking");
    EXPECT_EQ(update_stage_label("Preparing for shutdown..."), "Prep shutdown");
    EXPECT_EQ(update_stage_label("Update failed"), "Failed");
    EXPECT_EQ(update_stage_label("Update failed!"), "Update failed!");
}

// The HTTP status alone does not decide. The refused connection ends in "(HTTP 404)" just like a
// missing message does, yet it must read as Other, or a transport failure would pass for a deleted
// panel.
TEST(DiscordPanelUpkeepRules, FailuresAreReadFromStatusAndCode) {
    const std::pair<std::string, RestFailure> cases[] = {
        {"Unknown Message (Discord code 10008, HTTP 404)", RestFailure::MessageGone},
        {"404: Not Found (HTTP 404)", RestFailure::MessageGone},
        {"Missing Access (Discord code 50001, HTTP 403)", RestFailure::MissingAccess},
        {"Missing Permissions (Discord code 50013, HTTP 403)", RestFailure::MissingAccess},
        {"Invalid Form Body (Discord code 50035, HTTP 400)", RestFailure::Rejected},
        {"Bad Request (HTTP 400)", RestFailure::Rejected},
        // The transport's texts carry numbers that are no status: never a lost or rejected message.
        {"Discord request failed: timed out after 4000 ms", RestFailure::Other},
        {"Discord request failed: connection to port 404 refused (HTTP 404)", RestFailure::Other},
        {"Internal Server Error (HTTP 500)", RestFailure::Other},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(classify_rest_failure(text), want) << text;

    // This check is looser than the classification above: the words "Missing Access" without a
    // code are enough, and so is the code without the words.
    EXPECT_TRUE(is_missing_access_error("Missing Access"));
    EXPECT_TRUE(is_missing_access_error("code 50013"));
    EXPECT_FALSE(is_missing_access_error("Unknown Message (Discord code 10008, HTTP 404)"));

    // Shorter intervals allow more retries, between 2 and 6 in these cases: 30 s gives 4 and 60 s
    // gives 2, about two minutes either way. Zero and negative intervals get the same 4 as 30 s.
    const std::pair<std::int64_t, std::uint32_t> limits[] = {{10, 6},  {30, 4}, {45, 3}, {60, 2},
                                                             {600, 2}, {1, 6},  {0, 4},  {-5, 4}};
    for (const auto& [interval, want] : limits) EXPECT_EQ(panel_retry_limit(interval), want) << interval;
}

TEST(DiscordPanelUpkeepRules, PanelRecognition) {
    const Json panel = {{"id", "5"},
                        {"author", {{"id", "77"}}},
                        {"embeds", Json::array({{{"author", {{"name", "ARK Server Control Panel - EU"}}}}})}};
    // The message's author id arrives as a string and is matched against a number. With nullopt
    // the author is not checked and the embed's author name decides alone.
    EXPECT_TRUE(is_panel_message(panel, 77));
    EXPECT_TRUE(is_panel_message(panel, std::nullopt));
    EXPECT_FALSE(is_panel_message(panel, 78));
    Json lower = panel;
    // The name is compared with its case, and only its beginning has to fit, since the panel above
    // carries " - EU" after it.
    lower["embeds"][0]["author"]["name"] = "ark Server Control Panel";
    EXPECT_FALSE(is_panel_message(lower, std::nullopt));
    // A message without embeds is simply no panel, so ordinary messages can be passed in
    // unfiltered.
    EXPECT_FALSE(is_panel_message(Json{{"id", "5"}, {"content", "hi"}}, std::nullopt));
}

TEST(DiscordPanelContent, ServerExecutableCheck) {
    test::TempDir dir;
    EXPECT_FALSE(server_exe_path(""));
    // An existing but empty folder does not count as an installation; the executable itself has to
    // be there.
    EXPECT_FALSE(server_exe_path(dir.path().string()));
    const auto bin = dir.path() / "ShooterGame" / "Binaries" / "Win64";
    // The folders must exist first, because opening an ofstream creates the file but not its
    // parents.
    std::filesystem::create_directories(bin);
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the check looks for it.
    std::ofstream(bin / "ArkAscendedServer.exe") << "x";
    EXPECT_TRUE(server_exe_path(dir.path().string()));
}

}  // namespace
}  // namespace vam::discord
