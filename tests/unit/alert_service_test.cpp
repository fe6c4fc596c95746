// The Discord body in the operator's look, the built-in colours and the test-alert fill.
#include <gtest/gtest.h>

#include <regex>

#include "services/alert_service.hpp"

namespace vam {
namespace {

using database::DiscordAppearanceSettings;

DiscordAppearanceSettings custom(bool timestamp = false) {
    DiscordAppearanceSettings a;
    a.custom_appearance_enabled = true;
    a.format_mode = "embed";
    a.embed_include_timestamp = timestamp;
    return a;
}

Json embed_of(const DiscordAppearanceSettings& a, const std::string& type = "server_online") {
    return build_discord_payload(std::nullopt, "T", "M", type, a)["embeds"][0];
}

TEST(AlertPayload, EmbedWithNothingSetHasOnlyTheBasics) {
    auto a = custom(true);
    auto embed = embed_of(a);
    EXPECT_EQ(embed.size(), 4u) << embed.dump();
    EXPECT_EQ(embed["color"], 0x00FF00);
    EXPECT_TRUE(embed.contains("timestamp"));
    EXPECT_FALSE(embed.contains("footer"));
    a.embed_include_timestamp = false;
    EXPECT_EQ(json_write(build_discord_payload(std::string(""), "T", "M", "server_online", a)),
              R"({"embeds":[{"color":65280,"description":"M","title":"T"}]})");
}

TEST(AlertPayload, ColourChoice) {
    struct Case {
        std::optional<std::string> embed_settings;
        std::optional<std::string> embed_color;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {R"({"server_online":{"color":"##ff8800"}})", std::nullopt, 0xFF8800},
        {R"({"server_online":{"color":"+AbC"}})", std::nullopt, 0xABC},
        {R"({"server_online":{"color":"ffgg00"}})", R"({"server_online":"#123456"})", 0x123456},
        {R"({"server_online":{"color":"ffgg00"}})", std::nullopt, 0x00FF00},
        {std::nullopt, R"("#123456")", 0x00FF00},                      // not an object
        {std::nullopt, R"({"server_online":"-12"})", 0x00FF00},        // minus sign
        {std::nullopt, R"({"server_online":"1FFFFFFFF"})", 0x00FF00},  // beyond 32 bits
        {std::nullopt, R"({"server_online":"# 12"})", 0x00FF00},       // blank
        {std::nullopt, R"({"server_online":"#"})", 0x00FF00},          // nothing left
        {std::nullopt, R"({"server_offline":"#000001"})", 0x00FF00},   // another type's colour
    };
    for (const auto& c : cases) {
        auto a = custom();
        a.embed_settings = c.embed_settings;
        a.embed_color = c.embed_color;
        EXPECT_EQ(embed_of(a)["color"], c.expected)
            << c.embed_settings.value_or("-") << " / " << c.embed_color.value_or("-");
    }
}

TEST(AlertPayload, PerTypeValuesWinOverGlobalOnes) {
    auto a = custom(true);
    a.embed_author_name = "Global author";
    a.embed_author_url = "https://a";
    a.embed_footer_text = "Global footer";
    a.embed_thumbnail_url = "https://thumb";
    a.embed_fields = R"([{"name":"g","value":"v","inline":true}])";
    a.webhook_username = "Bot";
    a.webhook_avatar_url = "";
    a.embed_settings = R"({"server_online":{"author_name":"","include_timestamp":false,"fields":[],
                           "footer_icon_url":"https://icon","image_url":"https://img"},
                           "server_offline":{"author_icon_url":"https://ai","fields":null}})";
    auto body = build_discord_payload(std::string("hi"), "T", "M", "server_online", a);
    EXPECT_EQ(
        json_write(body),
        R"({"content":"hi","embeds":[{"color":65280,"description":"M","footer":{"icon_url":"https://icon",)"
        R"("text":"Global footer"},"image":{"url":"https://img"},"thumbnail":{"url":"https://thumb"},)"
        R"("title":"T"}],"username":"Bot"})");

    // Another type falls back to the global columns; a null per-type value counts as absent.
    auto offline = embed_of(a, "server_offline");
    EXPECT_EQ(json_write(offline["author"]),
              R"({"icon_url":"https://ai","name":"Global author","url":"https://a"})");
    EXPECT_EQ(json_write(offline["fields"]), R"([{"inline":true,"name":"g","value":"v"}])");
    EXPECT_TRUE(offline.contains("timestamp"));

    // One malformed entry (a field without "inline") disables every per-type setting.
    a.embed_settings =
        R"({"server_online":{"author_name":"X"},"server_offline":{"fields":[{"name":"n","value":"v"}]}})";
    EXPECT_EQ(embed_of(a)["author"]["name"], "Global author");
}

TEST(AlertPayload, PlainTextMode) {
    auto a = custom();
    a.format_mode = "plain_text";
    a.embed_author_name = "unused";
    EXPECT_EQ(json_write(build_discord_payload(std::string("extra"), "T", "M", "server_online", a)),
              "{\"content\":\"T\\nM\"}");
    a.plain_text_template = "{message} / {message}";
    a.webhook_username = "Bot";
    a.webhook_avatar_url = "https://av";
    EXPECT_EQ(json_write(build_discord_payload(std::nullopt, "T", "M", "server_online", a)),
              R"({"avatar_url":"https://av","content":"M / M","username":"Bot"})");
    // A per-type template wins, even an empty one; placeholders other than title and message stay.
    a.plain_text_settings =
        R"({"server_online":{"template":""},"server_offline":{"template":"{title} {reason}\n"}})";
    EXPECT_EQ(build_discord_payload(std::nullopt, "T", "M", "server_online", a)["content"], "");
    EXPECT_EQ(build_discord_payload(std::nullopt, "T", "M", "server_offline", a)["content"], "T {reason}\n");
    a.format_mode = "Plain_Text";  // any other mode is embed mode
    EXPECT_TRUE(build_discord_payload(std::nullopt, "T", "M", "server_online", a).contains("embeds"));
}

TEST(AlertPayload, BuiltInColoursAndStatusTexts) {
    const std::pair<const char*, std::uint32_t> colours[] = {
        {"server_online", 0x00FF00},
        {"server_offline", 0xFF0000},
        {"server_starting", 0xFFAA00},
        {"server_stopping", 0xFFAA00},
        {"server_updating", 0x0099FF},
        {"server_checking_updates", 0x0099FF},
        {"shutdown_cancelled", 0x0099FF},
        {"server_crash", 0x808080},
        {"", 0x808080},
        {"Server_Online", 0x808080},
    };
    for (const auto& [type, colour] : colours) EXPECT_EQ(alert_color(type), colour) << type;
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(429), "429 Too Many Requests");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

TEST(AlertPayload, TestAlertFill) {
    const std::string updating = "Your ARK server '{server_name}' is updating. {game_update} {mod_update}";
    EXPECT_EQ(
        render_test_alert(updating, "Island", "server_updating", std::nullopt),
        "Your ARK server 'Island' is updating. Game update in progress. Example mods: Mod1, Mod2 updating.");
    EXPECT_EQ(render_test_alert(updating, "Island", "SERVER_UPDATING", std::nullopt),
              "Your ARK server 'Island' is updating. No game update. No mod updates.");
    EXPECT_EQ(render_test_alert("[{server_name}|{server_name}]", "Island", "x", std::string("")), "[|]");
    EXPECT_EQ(render_test_alert("{server_name} {reason} {update_context}", "Island", "x", std::string("EU")),
              "EU {reason} {update_context}");
    // A name that itself holds a later placeholder has it filled too.
    const auto filled = render_test_alert("{server_name}", "At {timestamp}", "x", std::nullopt);
    EXPECT_TRUE(std::regex_match(filled, std::regex(R"(At \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << filled;
}

}  // namespace
}  // namespace vam
