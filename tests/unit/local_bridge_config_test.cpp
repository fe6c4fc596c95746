// The plugin's config.json: its exact layout, what reads as no configuration, the token form, and
// the choice made before a server starts.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "../support/temp_dir.hpp"
#include "services/local_bridge_config.hpp"

namespace vam {
namespace {

using testing::TempDir;

std::filesystem::path config_file(const TempDir& d) {
    return helper_plugin_dir(d.path()) / "config.json";
}

TEST(LocalBridgeConfig, SaveCreatesTheFolderChainAndWritesTheExactLayout) {
    TempDir d("bridge-cfg");
    EXPECT_EQ(helper_plugin_dir(d.path()), d.path() / "ShooterGame" / "Binaries" / "Win64" / "ArkApi" /
                                               "Plugins" / "VelkorServerManagerHelper");
    EXPECT_FALSE(load_bridge_plugin_config(d.path()).has_value());
    ASSERT_TRUE(save_bridge_plugin_config(d.path(), {"u-1", "tok", std::string("debug")}).ok());
    EXPECT_EQ(testing::read_file(config_file(d)),
              "{\n  \"server_uuid\": \"u-1\",\n  \"token\": \"tok\",\n  \"log_level\": \"debug\"\n}");
    ASSERT_TRUE(save_bridge_plugin_config(d.path(), {"u-1", "tok", std::nullopt}).ok());
    EXPECT_EQ(testing::read_file(config_file(d)), "{\n  \"server_uuid\": \"u-1\",\n  \"token\": \"tok\"\n}");
    EXPECT_EQ(plugin_config_public_json(PluginConfig{"u-1", "tok", std::string("info")}).dump(),
              R"({"server_uuid":"u-1","log_level":"info"})");
}

TEST(LocalBridgeConfig, LoadAcceptsAnyOrderAndNullLevelButNothingMalformed) {
    struct Case {
        const char* text;
        bool loads;
    } cases[] = {
        {R"({"token":"t","other":1,"server_uuid":"u","log_level":null})", true},
        {R"({"server_uuid":"u"})", false},                          // no token
        {R"({"server_uuid":"u","token":5})", false},                // token not a text
        {R"({"server_uuid":"u","token":"t","token":"x"})", false},  // repeated member
        {"not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir d("bridge-cfg");
        testing::write_file(config_file(d), c.text);
        auto loaded = load_bridge_plugin_config(d.path());
        EXPECT_EQ(loaded.has_value(), c.loads);
        if (loaded) EXPECT_EQ(*loaded, (PluginConfig{"u", "t", std::nullopt}));
    }
}

TEST(LocalBridgeConfig, TokensAreFreshUuidsWithTheClock) {
    auto a = new_bridge_token(), b = new_bridge_token();
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::regex_match(
        a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}_[1-9][0-9]{18}")))
        << a;
    auto renewed = regenerate_plugin_config("new", PluginConfig{"old", a, std::string("trace")});
    EXPECT_EQ(renewed.server_uuid, "new");
    EXPECT_EQ(renewed.log_level, std::optional<std::string>("trace"));
    EXPECT_NE(renewed.token, a);
}

TEST(LocalBridgeConfig, StartDecision) {
    const std::string uuid = "u-1";
    struct Case {
        const char* name;
        std::optional<std::string> file;
        BridgeStartConfig expected;
    } cases[] = {
        {"no config", std::nullopt, BridgeStartConfig::Created},
        {"other server", R"({"server_uuid":"u-2","token":"01234567890123456789"})",
         BridgeStartConfig::Created},
        {"placeholder", R"({"server_uuid":"u-1","token":"SETUP_NOW_please_replace"})",
         BridgeStartConfig::Regenerated},
        {"19 bytes", R"({"server_uuid":"u-1","token":"0123456789012345678"})",
         BridgeStartConfig::Regenerated},
        {"20 bytes", R"({"server_uuid":"u-1","token":"01234567890123456789"})", BridgeStartConfig::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d("bridge-start");
        EXPECT_EQ(decide_bridge_start_config(d.path(), uuid).choice, BridgeStartConfig::NotInstalled);
        testing::write_file(helper_plugin_dir(d.path()) / "VelkorServerManagerHelper.dll", "MZ");
        if (c.file) testing::write_file(config_file(d), *c.file);
        auto decision = decide_bridge_start_config(d.path(), uuid);
        EXPECT_EQ(decision.choice, c.expected);
        ASSERT_TRUE(decision.config.has_value());
        EXPECT_EQ(decision.config->server_uuid, uuid);
        if (c.expected == BridgeStartConfig::Kept) EXPECT_EQ(decision.config->token, "01234567890123456789");
    }
}

TEST(LocalBridgeConfig, RemoveDeletesOnlyThePresentFile) {
    TempDir d("bridge-rm");
    EXPECT_TRUE(remove_bridge_plugin_config(d.path()).ok());
    ASSERT_TRUE(save_bridge_plugin_config(d.path(), new_plugin_config("u")).ok());
    EXPECT_TRUE(remove_bridge_plugin_config(d.path()).ok());
    EXPECT_FALSE(std::filesystem::exists(config_file(d)));
    EXPECT_TRUE(std::filesystem::exists(helper_plugin_dir(d.path())));
}

}  // namespace
}  // namespace vam
