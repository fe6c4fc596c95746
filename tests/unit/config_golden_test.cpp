// The files this subsystem generates, compared byte for byte with golden files in
// tests/data/config: run.cmd in its three forms, the fallback tracking id of a fixed path, the
// default CommandLineArgs.json and the default staged INI files.
#include <gtest/gtest.h>

#include "../support/config_test_support.hpp"
#include "commands/cmdline_commands.hpp"
#include "commands/run_cmd_commands.hpp"
#include "utils/ini_file.hpp"
#include "utils/siphash.hpp"

namespace vam::test {
namespace {

using namespace vam::commands;

constexpr const char* kExe = "C:\\Servers\\Island\\ShooterGame\\Binaries\\Win64\\ArkAscendedServer.exe";
constexpr const char* kArgs =
    "TheIsland_WP?listen?Port=7777 -WinLiveMaxPlayers=70 -as0123456789abcdef0123456789abcdef";

TEST(ConfigGolden, RunCmdForms) {
    struct Case {
        const char* golden;
        const char* priority;
        std::vector<std::uint32_t> cores;
    } cases[] = {
        {"run_no_affinity.cmd", "/normal", {}},
        {"run_affinity_f.cmd", "/high", {0, 1, 2, 3}},
        {"run_wide_affinity.cmd", "/belownormal", {1, 64, 1}},
    };
    for (const auto& c : cases) {
        auto text = run_cmd_text("Island Server", c.priority, kExe, kArgs, c.cores);
        ASSERT_TRUE(text.ok()) << text.error();
        EXPECT_EQ(*text, golden(c.golden, *text)) << c.golden;
        EXPECT_NE(text->back(), '\n');
    }
}

TEST(ConfigGolden, FallbackTrackingId) {
    const std::string id = fallback_tracking_id("C:\\Servers\\Island");
    EXPECT_EQ(id + "\n", golden("fallback_tracking_id.txt", id + "\n"));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.substr(0, 16), std::string(16, '0'));
    EXPECT_EQ(fallback_tracking_id("C:\\Servers\\Island"), id);
    EXPECT_NE(fallback_tracking_id("C:\\Servers\\Island\\"), id);
    EXPECT_NE(fallback_tracking_id("c:\\servers\\island"), id);
}

// The hash itself, against the reference vectors of the SipHash paper's code (key 00..0f, message
// 00..n-1); SipHash-1-3 shares all of its code but the round counts.
TEST(ConfigGolden, SipHashReferenceVectors) {
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    std::string msg;
    EXPECT_EQ(siphash24(msg, k0, k1), 0x726fdb47dd0e0e31ULL);
    for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
    EXPECT_EQ(siphash24(msg, k0, k1), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(siphash24(msg.substr(0, 8), k0, k1), 0x93f5f5799a932462ULL);
}

TEST(ConfigGolden, DefaultCommandLineArgs) {
    auto text = write_user_command_line_config(default_user_command_line_config());
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, golden("CommandLineArgs.default.json", *text));
}

TEST(ConfigGolden, DefaultStagedIniFiles) {
    const auto game = utils::default_ini_content(true);
    EXPECT_EQ(game, golden("Game.default.ini", game));
    EXPECT_EQ(game.size(), 56u);

    // The admin password is new at each creation: 16 lower-case hex digits, the 13th always 4.
    const auto gus = utils::default_ini_content(false);
    const std::string key = "ServerAdminPassword=";
    const auto at = gus.find(key);
    ASSERT_NE(at, std::string::npos);
    const auto password = gus.substr(at + key.size(), 16);
    EXPECT_EQ(password.find_first_not_of("0123456789abcdef"), std::string::npos) << password;
    EXPECT_EQ(password[12], '4');
    EXPECT_EQ(gus[at + key.size() + 16], '\n');
    const auto masked = replace_all(gus, password, "{password}");
    EXPECT_EQ(masked, golden("GameUserSettings.default.ini", masked));
    EXPECT_NE(utils::default_ini_content(false), gus);
}

}  // namespace
}  // namespace vam::test
