/*
 * Checks how an RCON endpoint is worked out from an installation folder: port and password come
 * from GameUserSettings.ini, the host from the MULTIHOME argument in CommandLineArgs.json. Text
 * rules are tried directly on the scanner, then the fixture writes real files into a temporary
 * folder and reads them through read_rcon_config. The cache test puts ConfigCache on top of the
 * same read, with a clock the test moves by hand. An empty password is an error, whereas an
 * unusable host falls back to 127.0.0.1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_endpoint.hpp"
#include "utils/rcon_text.hpp"

namespace vam {
namespace {

TEST(RconEndpoint, PortLineRules) {
    // 27020 is what the scan reports when the last port line cannot be read or there is none. A
    // plus sign is accepted, a blank after the equals sign is not, 65536 overflows 16 bits, and 0
    // passes as a port.
    struct Case {
        const char* text;
        std::uint16_t port;
    } cases[] = {
        {"RCONPort=27015\nRCONPort=abc\n", 27020},  // the last port line wins, even unreadable
        {"RCONPort=+27015", 27015},
        {"RCONPort= 27015", 27020},
        {"RCONPort=65536", 27020},
        {"RCONPort=0", 0},
        {"rconport=27015", 27020},
        {"RCONPort = 27015", 27020},
        {"[Other]\r\n  RCONPort=1234  \r\n", 1234},  // any section, line trimmed
        {"\xEF\xBB\xBFRCONPort=1234\n", 27020},      // a byte-order mark hides the first key
        {"", 27020},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_game_user_settings(c.text).port, c.port) << c.text;
}

TEST(RconEndpoint, PasswordLineRules) {
    // The value starts after the first equals sign, so later ones and quotes stay part of the
    // password.
    EXPECT_EQ(scan_game_user_settings("ServerAdminPassword=a\nServerAdminPassword=b=c \"q\"\n").password,
              "b=c \"q\"");
    EXPECT_EQ(scan_game_user_settings("   ServerAdminPassword=two words   \r\n").password, "two words");
    EXPECT_EQ(scan_game_user_settings("ServerAdminPassword=\n").password, "");
    // Unicode white space (no-break space) counts as white space around a line.
    EXPECT_EQ(scan_game_user_settings("\xC2\xA0ServerAdminPassword=pw\xE3\x80\x80").password, "pw");
}

TEST(RconEndpoint, Ipv4Validation) {
    // Each part is read as a number from 0 to 255, so leading zeros and a plus sign pass. Blanks
    // are refused here; the MULTIHOME cases below show that they are removed from the value
    // beforehand.
    for (const char* ok : {"10.0.0.5", "010.0.0.1", "+1.2.3.4", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(is_valid_ipv4(ok)) << ok;
    for (const char* bad : {"10.0.0.256", "10.0.0", "1.2.3.4.5", "-1.2.3.4", " 1.2.3.4", "host.example", "",
                            "1..2.3", "1.2.3.4 "})
        EXPECT_FALSE(is_valid_ipv4(bad)) << bad;
}

class EndpointFiles : public ::testing::Test {
  protected:
    void settings(const std::string& text) {
        testing::write_file(dir_ / "ShooterGame/Saved/Config/WindowsServer/GameUserSettings.ini", text);
    }
    void cmdline(const std::string& json) {
        testing::write_file(dir_ / "ShooterGame/Saved/Config/CommandLineArgs.json", json);
    }
    std::string install() const { return dir_.str(); }
    testing::TempDir dir_{"rcon-endpoint"};
};

TEST_F(EndpointFiles, ReadErrors) {
    // No file has been written yet, and each test has its own folder, so this read meets a missing
    // file.
    auto missing = read_rcon_config(install());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "GameUserSettings.ini not found at: " + game_user_settings_path(install()));

    // The length is passed because the text holds zero bytes; without it the string would end at
    // the first one.
    settings(std::string("\xFF\xFER\0C\0O\0N\0", 10));  // UTF-16
    auto utf16 = read_rcon_config(install());
    ASSERT_FALSE(utf16.ok());
    EXPECT_EQ(utf16.error().rfind("Failed to read GameUserSettings.ini: ", 0), 0u) << utf16.error();

    settings("[ServerSettings]\nServerAdminPassword=\nRCONPort=1\n");
    // The scanner reports an empty password as plain empty text; at this level it counts as not
    // found.
    auto nopw = read_rcon_config(install());
    ASSERT_FALSE(nopw.ok());
    EXPECT_EQ(nopw.error(), "ServerAdminPassword not found in GameUserSettings.ini");
}

TEST_F(EndpointFiles, MultihomeFromCommandLineFile) {
    settings("[ServerSettings]\nServerAdminPassword=pw\nRCONPort=28000\n");
    struct Case {
        const char* json;
        const char* host;
    } cases[] = {
        {R"({"arguments":[{"name":"MULTIHOME","enabled":true,"value":"  10.0.0.5  "}]})", "10.0.0.5"},
        {R"({"arguments":[{"name":"MULTIHOME","enabled":true,"value":"10.0.0.256"}]})", "127.0.0.1"},
        {R"({"arguments":[{"name":"MULTIHOME","enabled":true,"value":"myhost"}]})", "127.0.0.1"},
        {R"({"arguments":[{"name":"MULTIHOME","enabled":true,"value":""}]})", "127.0.0.1"},
        {R"({"arguments":[{"name":"MULTIHOME","enabled":"yes","value":"10.0.0.5"}]})", "127.0.0.1"},
        // The first argument of that name decides, even when disabled.
        {R"({"arguments":[{"name":"MULTIHOME","enabled":false,"value":"10.0.0.5"},
                          {"name":"MULTIHOME","enabled":true,"value":"10.0.0.6"}]})",
         "127.0.0.1"},
        {R"({"arguments":[7,{"name":"multihome","enabled":true,"value":"10.0.0.5"},
                          {"name":"MULTIHOME","enabled":true,"value":"10.0.0.7"}]})",
         "10.0.0.7"},
        {R"({"arguments":{"MULTIHOME":"10.1.2.3"}})", "10.1.2.3"},  // older layout
        {R"({"arguments":[]})", "127.0.0.1"},
        {"not json", "127.0.0.1"},
    };
    // The settings stay the same and only the command-line file changes, so a different host can
    // come only from the MULTIHOME rules.
    for (const auto& c : cases) {
        cmdline(c.json);
        auto cfg = read_rcon_config(install());
        ASSERT_TRUE(cfg.ok()) << cfg.error();
        EXPECT_EQ(cfg->host, c.host) << c.json;
        EXPECT_EQ(cfg->port, 28000);
        EXPECT_EQ(cfg->key(), std::string(c.host) + ":28000");
    }
}

TEST_F(EndpointFiles, CacheKeepsEndpointsForSixtySeconds) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The lambda captures now by reference, so each += below moves the cache's time without
    // sleeping.
    ConfigCache cache([&] { return now; });

    auto failed = cache.get_rcon_config(install());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), read_rcon_config(install()).error());

    settings("ServerAdminPassword=one\nRCONPort=1000\n");  // a failed read is not remembered
    ASSERT_EQ(cache.get_rcon_config(install())->password, "one");

    settings("ServerAdminPassword=two\nRCONPort=2000\n");
    now += std::chrono::seconds(59);
    // At 59 seconds the stored entry still answers although the file says 2000. One second later
    // the file is read again: an entry ends at exactly 60 seconds, and the hit at 59 did not
    // extend it.
    EXPECT_EQ(cache.get_rcon_config(install())->port, 1000);
    now += std::chrono::seconds(1);
    EXPECT_EQ(cache.get_rcon_config(install())->port, 2000);

    // An expired entry whose re-read fails is not handed out; the error is.
    std::filesystem::remove(game_user_settings_path(install()));
    now += std::chrono::seconds(60);
    EXPECT_FALSE(cache.get_rcon_config(install()).ok());
    // The path is a key byte for byte: a trailing separator is another entry.
    EXPECT_FALSE(cache.get_rcon_config(install() + "/").ok());
}

TEST(RconText, TrimSplitAndNumbers) {
    EXPECT_EQ(rcon_text::trim("\t a b \xE2\x80\x89"), "a b");
    EXPECT_EQ(rcon_text::trim("\xE2\x80\x8B x"), "\xE2\x80\x8B x");  // zero-width space is no white space
    // The empty line between two breaks is kept, which makes four lines, but a final break adds
    // none.
    auto lines = rcon_text::split_lines("a\r\nb\n\nc");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(rcon_text::split_lines("x\n").size(), 1u);
    // The largest 32-bit value parses, and one more fails instead of wrapping to 0.
    EXPECT_EQ(rcon_text::parse_u32("4294967295"), 4294967295u);
    EXPECT_FALSE(rcon_text::parse_u32("4294967296"));
    EXPECT_FALSE(rcon_text::parse_u32("+"));
    EXPECT_FALSE(rcon_text::parse_u32("1 "));
}

}  // namespace
}  // namespace vam
