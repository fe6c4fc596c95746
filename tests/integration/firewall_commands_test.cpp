// A profile's firewall rules against the network shell's stand-in run as a real child: the rule
// operations and their argument lists, the port detection from real installation files, the
// commands through the router on a real database, the start's check, and the profile deletion;
// and the rules of the application's own file server.
#include <gtest/gtest.h>

#include <future>

#include "../support/netsh_stand_in.hpp"
#include "../support/profile_test_support.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "commands/firewall_commands.hpp"
#include "database/firewall.hpp"
#include "platform/process.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fc = commands::firewall_commands;
namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An installation with its launch options and, when given, its staged GameUserSettings.ini.
class FwInstall {
  public:
    // The temporary folder is a member and exists before this body runs, so an install has its
    // launch options file from the start, with an empty argument list by default.
    explicit FwInstall(const json& arguments = json::object()) { write_arguments(arguments); }
    // Replaces the whole file, so a test can call it again to move the ports between two commands.
    // The map and the empty custom command lists stay the same; only the arguments vary.
    void write_arguments(const json& arguments) const {
        spit(commands::cmdline_config_path(path()),
             json{{"map_argument", "TheIsland_WP"},
                  {"arguments", arguments},
                  {"custom_arguments",
                   {{"question_mark_commands", json::array()}, {"dash_commands", json::array()}}}}
                 .dump());
    }
    // Without this call no staged file exists, and the port detection falls back to 27020 for
    // RCON.
    void stage_settings(const std::string& text) const {
        spit(utils::staging_configs_dir(path()) / "GameUserSettings.ini", text);
    }
    std::string path() const { return dir_.str(); }

  private:
    TempDir dir_{"fw-install"};
};

// The stand-in first on this process's PATH for the test's lifetime.
class FirewallStandInTest : public ::testing::Test {
  protected:
    FirewallStandInTest() {
        // The other stand-ins' folder goes on PATH once per process; it must outlive this test's PATH.
        use_tool_stand_ins();
        // Each ScopedEnv holds one variable for as long as it lives; keeping them in a member
        // stretches that over the whole test.
        for (const auto& [name, value] : netsh.env())
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    // The limit is set through a free function and would outlast the test that shortened it.
    // Resetting it here also covers tests that return early on a failed assertion.
    ~FirewallStandInTest() override { fc::set_netsh_time_limit(std::chrono::milliseconds(0)); }

    NetshStandIn netsh;

  private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Turns a status into text, so that one comparison covers success and the exact message, and a
// failing test prints the message.
std::string fw_error(const Status& s) {
    return s.ok() ? "ok" : s.error();
}

// The order the rules are made in: TCP before UDP, inbound before outbound within each. Tests pick
// rules by index, so 0 is inbound TCP, 1 outbound TCP, 2 inbound UDP and 3 outbound UDP.
const std::vector<std::string> kIslandBoth = {
    "ARK Server - Island - TCP", "ARK Server - Island - TCP - Outbound", "ARK Server - Island - UDP",
    "ARK Server - Island - UDP - Outbound"};

TEST(FirewallNames, ProtocolsPortsAndNames) {
    struct ProtocolCase {
        const char* text;
        std::vector<std::string> protocols;  // empty: refused
    };
    // Letter case is ignored but blanks are not trimmed: "Tcp" passes while "both " is refused.
    const ProtocolCase protocols[] = {
        {"tcp", {"TCP"}},
        {"Tcp", {"TCP"}},
        {"TCP", {"TCP"}},
        {"udp", {"UDP"}},
        {"Both", {"TCP", "UDP"}},
        {"BOTH", {"TCP", "UDP"}},
        {"both ", {}},
        {"", {}},
        {"icmp", {}},
    };
    for (const auto& c : protocols) {
        auto r = fc::expand_protocol(c.text);
        // A text that is wrongly accepted yields "ok" here and fails the comparison with the
        // message.
        if (c.protocols.empty())
            EXPECT_EQ(r.ok() ? "ok" : r.error(), "Invalid protocol. Must be TCP, UDP, or Both") << c.text;
        else
            EXPECT_EQ(r.ok() ? *r : std::vector<std::string>{}, c.protocols) << c.text;
    }
    EXPECT_EQ(fc::rule_names("ARK Server - Island", {"TCP", "UDP"}), kIslandBoth);

    // One leading plus is accepted and 0 counts as a number; the upper bound is 65535. A lone
    // sign, a minus, a leading blank or trailing letters give no value.
    const std::pair<const char*, std::optional<int>> ports[] = {
        {"7777", 7777},          {"+7790", 7790},         {"0", 0},
        {"65535", 65535},        {"65536", std::nullopt}, {"70000", std::nullopt},
        {"+", std::nullopt},     {"", std::nullopt},      {"-1", std::nullopt},
        {" 7777", std::nullopt}, {"77a", std::nullopt},
    };
    for (const auto& [text, want] : ports) {
        auto got = fc::read_port_number(text);
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, want) << text;
    }
    // The detection lists ports in game-port order, the rules in port order.
    EXPECT_TRUE(fc::same_ports("30000,30001,27020", "27020,30000,30001"));
    // The comparison goes by number, not by text: the plus sign and the blank after the comma make
    // no difference. A missing port does, as the next line shows.
    EXPECT_TRUE(fc::same_ports("7777,7778,27020", "+7777, 7778,27020"));
    EXPECT_FALSE(fc::same_ports("7777,7778,27020", "7777,7778"));
    EXPECT_FALSE(fc::same_ports("27020", ""));
    EXPECT_TRUE(fc::same_ports("", ""));
}

TEST_F(FirewallStandInTest, AddRunsOneCallPerRuleWithItsArgumentsAndStopsAtTheFirstFailure) {
    // The protocol is given in lower case, yet the rule names carry "TCP" and "UDP", as the
    // expansion returns them.
    ASSERT_EQ(fw_error(fc::add_firewall_rules("ARK Server - Island", "7777,7778,27020", "both", "C:\\srv")),
              "ok");
    EXPECT_EQ(netsh.rules(), kIslandBoth);
    const auto calls = netsh.calls();
    // Two protocols times two directions, one child process for each rule.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(
        calls[0],
        "advfirewall | firewall | add | rule | name=ARK Server - Island - TCP | dir=in | action=allow | "
        "protocol=TCP | localport=7777,7778,27020 | "
        "program=C:\\srv\\ShooterGame\\Binaries\\Win64\\ArkAscendedServer.exe | enable=yes");
    EXPECT_EQ(calls[3],
              "advfirewall | firewall | add | rule | name=ARK Server - Island - UDP - Outbound | dir=out | "
              "action=allow | protocol=UDP | localport=7777,7778,27020 | "
              "program=C:\\srv\\ShooterGame\\Binaries\\Win64\\ArkAscendedServer.exe | enable=yes");

    // A name of the profile's own choosing stays one argument, whatever it holds.
    netsh.forget_calls();
    ASSERT_EQ(fw_error(fc::add_firewall_rules("ARK Server - a\" dir=out & del", "1", "TCP", "p")), "ok");
    EXPECT_EQ(netsh.calls()[0].substr(0, 66),
              "advfirewall | firewall | add | rule | name=ARK Server - a\" dir=out");
    EXPECT_TRUE(netsh.rule("ARK Server - a\" dir=out & del - TCP"));

    netsh.save(json{{"rules", json::array()}, {"refuse", {"ARK Server - Coast - UDP"}}});
    EXPECT_EQ(
        fw_error(fc::add_firewall_rules("ARK Server - Coast", "7777", "Both", "p")),
        "Failed to create inbound firewall rule for UDP: The requested operation requires elevation (Run as "
        "administrator).");
    // The third of four adds failed: the two TCP rules before it are not rolled back, and the
    // outbound UDP rule after it is not made.
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound"));

    // A refused protocol runs nothing.
    netsh.forget_calls();
    EXPECT_EQ(fw_error(fc::add_firewall_rules("ARK Server - Coast", "7777", "both ", "p")),
              "Invalid protocol. Must be TCP, UDP, or Both");
    EXPECT_EQ(fw_error(fc::delete_firewall_rules("ARK Server - Coast", "")),
              "Invalid protocol. Must be TCP, UDP, or Both");
    EXPECT_THAT(netsh.calls(), IsEmpty());
}

TEST_F(FirewallStandInTest, QueryAndExistenceReadTheShownRules) {
    const std::string base = "ARK Server - Island";
    // Finding nothing is a successful result that holds an empty optional, distinct from an error.
    EXPECT_EQ(fc::query_firewall_rule_ports(base, "Both").value(), std::nullopt);
    EXPECT_FALSE(fc::firewall_rules_exist(base, "Both").value());

    netsh.add_rule({{"name", base + " - UDP - Outbound"}, {"localport", "Any"}});
    // Only the outbound UDP rule exists; its "Any" is no port.
    EXPECT_TRUE(fc::firewall_rules_exist(base, "Both").value());
    // The same base name with TCP looks for the two TCP names alone, so the outbound UDP rule does
    // not count.
    EXPECT_FALSE(fc::firewall_rules_exist(base, "TCP").value());
    EXPECT_EQ(fc::query_firewall_rule_ports(base, "Both").value(), std::nullopt);

    netsh.add_rule({{"name", base + " - TCP"}, {"localport", "7777,7778"}});
    netsh.add_rule({{"name", base + " - TCP - Outbound"}, {"localport", "27020, 7777"}});
    netsh.add_rule({{"name", base + " - TCP"}, {"localport", "7778"}});
    // The ports of the matching rules are merged: "7777,7778", "27020, 7777" and "7778" give three
    // distinct numbers. They are sorted by value, since a text sort would put 27020 first.
    EXPECT_EQ(fc::query_firewall_rule_ports(base, "Both").value(), "7777,7778,27020");
    // The last of the four names was asked for as well, so the query does not stop at the first
    // rule that has ports.
    EXPECT_EQ(netsh.calls().back(),
              "advfirewall | firewall | show | rule | name=" + base + " - UDP - Outbound | verbose");

    // The rules made from a detected list give its ports sorted.
    ASSERT_EQ(fw_error(fc::add_firewall_rules("ARK Server - Coast", "30000,30001,27020", "UDP", "p")), "ok");
    EXPECT_EQ(fc::query_firewall_rule_ports("ARK Server - Coast", "UDP").value(), "27020,30000,30001");

    // The no-match line on standard error and output the tool garbles.
    netsh.set("nomatch_on_stderr", true);
    netsh.set("bad_utf8", true);
    // A no-match line on the error stream still means "missing", not a failed call.
    EXPECT_FALSE(fc::firewall_rules_exist("ARK Server - None", "Both").value());
    EXPECT_EQ(fc::query_firewall_rule_ports("ARK Server - Coast", "UDP").value(), "27020,30000,30001");
}

TEST_F(FirewallStandInTest, DeleteAndSwitchFailUnlessEveryRuleWasChangedOrMissing) {
    const std::string base = "ARK Server - Island";
    // Nothing exists: every name reports no match, on either stream.
    EXPECT_EQ(fw_error(fc::delete_firewall_rules(base, "Both")), "ok");
    netsh.set("nomatch_on_stderr", true);
    EXPECT_EQ(fw_error(fc::delete_firewall_rules(base, "Both")), "ok");
    EXPECT_EQ(fw_error(fc::set_firewall_rules_enabled(base, false, "Both")), "ok");
    // No calls have been forgotten yet, so the first one is the inbound TCP name of the first
    // deletion.
    EXPECT_EQ(netsh.calls()[0], "advfirewall | firewall | delete | rule | name=ARK Server - Island - TCP");

    ASSERT_EQ(fw_error(fc::add_firewall_rules(base, "7777", "Both", "p")), "ok");
    netsh.forget_calls();
    ASSERT_EQ(fw_error(fc::set_firewall_rules_enabled(base, false, "Both")), "ok");
    EXPECT_EQ(netsh.calls()[0],
              "advfirewall | firewall | set | rule | name=ARK Server - Island - TCP | new | enable=no");
    EXPECT_THAT(netsh.rules(), ElementsAre(kIslandBoth[0] + " [off]", kIslandBoth[1] + " [off]",
                                           kIslandBoth[2] + " [off]", kIslandBoth[3] + " [off]"));

    // One refused name of four is reported, though the other three changed.
    netsh.set("refuse", {kIslandBoth[1]});
    EXPECT_EQ(fw_error(fc::set_firewall_rules_enabled(base, true, "Both")),
              "Failed to set rule state " + kIslandBoth[1] +
                  ": The requested operation requires elevation (Run as administrator).");
    // The rule before the refused one was switched on, and the refused one stays off.
    EXPECT_EQ(netsh.rules()[0], kIslandBoth[0]);
    EXPECT_EQ(fw_error(fc::delete_firewall_rules(base, "Both")),
              "Failed to delete rule " + kIslandBoth[1] +
                  ": The requested operation requires elevation (Run as administrator).");
    // Unlike adding, deletion goes on past a failure: the rules before and after the refused name
    // are gone, and the refused one keeps its disabled state.
    EXPECT_THAT(netsh.rules(), ElementsAre(kIslandBoth[1] + " [off]"));
}

TEST_F(FirewallStandInTest, AToolThatHangsOrIsMissingIsAStartError) {
    // The limit is short to keep the test quick, and it reappears in the messages below as 300 ms.
    fc::set_netsh_time_limit(std::chrono::milliseconds(300));
    netsh.set("hang", true);
    EXPECT_EQ(fw_error(fc::delete_firewall_rules("ARK Server - X", "TCP")),
              "Failed to delete firewall rule ARK Server - X - TCP: netsh did not finish within 300 ms");
    // A query that times out is an error and not "no such rule"; a caller could otherwise take a
    // hanging tool for a missing rule.
    auto exists = fc::firewall_rules_exist("ARK Server - X", "TCP");
    EXPECT_EQ(exists.ok() ? "ok" : exists.error(),
              "Failed to execute netsh command: netsh did not finish within 300 ms");

    ScopedEnv no_tool("PATH", "/nonexistent");
    EXPECT_EQ(fw_error(fc::add_firewall_rules("ARK Server - X", "1", "UDP", "p")),
              std::string("Failed to create inbound firewall rule: ") + fc::kNoNetshText);
}

TEST(FirewallPortDetection, GamePortsThenTheStagedRconPort) {
    struct Case {
        const char* what;
        json arguments;
        // Without a value no settings file is written at all, which differs from a file that lacks
        // the key.
        std::optional<std::string> staged;
        std::string ports;
    };
    // A text value sets the game port and adds the next one: "7790" gives 7790 and 7791. False
    // falls back to 7777 and 7778, "abc" gives no game port, and 65535 has no successor to add.
    // RCON comes last and is 27020 unless the staged file names a valid port under the exact
    // section and key; a file that cannot be read as UTF-8 also ends in that fallback, not in an
    // error.
    const Case cases[] = {
        {"enabled Port, nothing staged", {{"Port", "7790"}}, std::nullopt, "7790,7791,27020"},
        {"a plus sign", {{"Port", "+7790"}}, std::nullopt, "7790,7791,27020"},
        {"disabled Port", {{"Port", false}}, std::nullopt, "7777,7778,27020"},
        {"no game port", {{"Port", "abc"}}, std::nullopt, "27020"},
        {"the last port", {{"Port", "65535"}}, std::nullopt, "65535,27020"},
        {"staged RCON port",
         {{"Port", "30000"}},
         "[ServerSettings]\r\nRCONPort = 27115\r\n",
         "30000,30001,27115"},
        {"key in other letter case",
         {{"Port", false}},
         "[ServerSettings]\nrconport=27115\n",
         "7777,7778,27020"},
        {"key under another section",
         {{"Port", false}},
         "[SessionSettings]\nRCONPort=27115\n",
         "7777,7778,27020"},
        {"section name is not trimmed",
         {{"Port", false}},
         "[ ServerSettings]\nRCONPort=27115\n",
         "7777,7778,27020"},
        {"RCON port no number", {{"Port", false}}, "[ServerSettings]\nRCONPort=70000\n", "7777,7778,27020"},
        {"staged file not UTF-8",
         {{"Port", false}},
         "[ServerSettings]\nSessionName=\xff\nRCONPort=27115\n",
         "7777,7778,27020"},
    };
    for (const auto& c : cases) {
        // A new install for each case keeps one case's staged file from reaching the next.
        FwInstall install(c.arguments);
        if (c.staged) install.stage_settings(*c.staged);
        auto ports = fc::detect_server_ports(install.path());
        EXPECT_EQ(ports.ok() ? *ports : "error: " + ports.error(), c.ports) << c.what;
    }
}

TEST(FirewallIniValue, ReadsTheTrimmedValueOfTheFirstMatchingLine) {
    TempDir dir("fw-ini");
    const auto file = dir / "Game.ini";
    // The file does not exist yet: that is a success without a value.
    EXPECT_EQ(fc::read_ini_key_value(file, "S", "K").value(), std::nullopt);
    spit(file, "K=outside\n[S]\n  noequals\n K = a = b \nK=second\n[T]\nK=t\n");
    // The line before the section and the one without an equals sign are passed over. " K = a = b
    // " is split at its first equals sign and trimmed on both sides, giving "a = b"; the later
    // K=second no longer counts.
    EXPECT_EQ(fc::read_ini_key_value(file, "S", "K").value(), "a = b");
    EXPECT_EQ(fc::read_ini_key_value(file, "T", "K").value(), "t");
    // Keys are compared with their letter case.
    EXPECT_EQ(fc::read_ini_key_value(file, "S", "k").value(), std::nullopt);
    spit(file, "[S]\nK=\xc3\n");
    // The byte 0xC3 opens a two-byte sequence that the line end breaks off, so the text is invalid
    // UTF-8. Here that is an error, which the port detection turns into its fallback.
    auto bad = fc::read_ini_key_value(file, "S", "K");
    EXPECT_EQ(bad.ok() ? "ok" : bad.error(),
              "Failed to read " + file.string() + ": stream did not contain valid UTF-8");
}

// The commands through the router on a database of their own, the profile deletion with the real
// rule remover.
class FirewallCommandsTest : public FirewallStandInTest {
  protected:
    FirewallCommandsTest() {
        // Profile deletion reaches the firewall through this registered remover, so it has to be
        // in place before a test calls delete_profile.
        router.state->manage<pc::FirewallRuleRemover>(std::make_shared<fc::ProfileFirewallRemover>());
    }

    // The profile's uuid is fixed, so a second request under another name is a rename of the same
    // profile and not a new one.
    json request(const std::string& name, const std::string& protocol, bool enabled) const {
        return {{"request",
                 {{"profile_uuid", "u1"},
                  {"profile_name", name},
                  {"install_path", install.path()},
                  {"enabled", enabled},
                  {"protocol", protocol}}}};
    }
    // Gives the stored row as text with "|" between the columns, and an empty string when nothing
    // is stored. The two time columns are left out because their values change from run to run.
    std::string row() {
        return router.sql(
            "SELECT profile_uuid, enabled, profile_name, protocol, rule_name FROM firewall_settings");
    }

    ProfileRouter router{false};
    FwInstall install{json{{"Port", "7777"}}};
};

TEST_F(FirewallCommandsTest, CreateRenameProtocolAndSwitchLeaveOneRuleSet) {
    // The protocol is checked first: a refusal leaves neither a call nor a row behind.
    EXPECT_EQ(router.error_of("create_or_update_firewall", request("Island", "both ", true)),
              "Invalid protocol. Must be TCP, UDP, or Both");
    EXPECT_THAT(netsh.calls(), IsEmpty());
    EXPECT_EQ(row(), "");

    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");
    EXPECT_EQ(netsh.rules(), kIslandBoth);
    EXPECT_EQ(netsh.rule(kIslandBoth[3])->value("localport", ""), "7777,7778,27020");
    EXPECT_EQ(row(), "u1|1|Island|Both|ARK Server - Island");

    // The same values again change no rule.
    netsh.forget_calls();
    // A request equal to the stored row returns early, without even a query to the tool.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");
    EXPECT_THAT(netsh.calls(), IsEmpty());

    // The rename has to remove the rules under the old name, or the Island set would still be
    // listed beside the new one.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Coast", "Both", true)), "null");
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound",
                            "ARK Server - Coast - UDP", "ARK Server - Coast - UDP - Outbound"));
    // Only the protocol changes: the UDP rules go too.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Coast", "TCP", true)), "null");
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound"));
    EXPECT_EQ(row(), "u1|1|Coast|TCP|ARK Server - Coast");

    // Switching off keeps the rules and disables them; the next switch-on then replaces them.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Coast", "TCP", false)), "null");
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP [off]", "ARK Server - Coast - TCP - Outbound [off]"));
    // Switching on again makes the set afresh, in place of the disabled one.
    install.write_arguments({{"Port", "30000"}});
    // The port was changed just before to tell the two outcomes apart: merely enabling the old
    // rules would leave 7777 in them, while a new set has 30000.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Coast", "TCP", true)), "null");
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound"));
    EXPECT_EQ(netsh.rule("ARK Server - Coast - TCP")->value("localport", ""), "30000,30001,27020");

    // A failed add keeps the row as it was.
    netsh.set("refuse", {"ARK Server - Bay - TCP"});
    EXPECT_EQ(
        router.error_of("create_or_update_firewall", request("Bay", "TCP", true)),
        "Failed to create inbound firewall rule for TCP: The requested operation requires elevation (Run as "
        "administrator).");
    // The stored row still names Coast, since it is not updated when the new rules cannot be made.
    EXPECT_EQ(row(), "u1|1|Coast|TCP|ARK Server - Coast");
}

TEST_F(FirewallCommandsTest, ADisabledNewProfileIsStoredWithoutAnyRule) {
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "UDP", false)), "null");
    EXPECT_THAT(netsh.calls(), IsEmpty());
    EXPECT_EQ(row(), "u1|0|Island|UDP|ARK Server - Island");
    // Both times are equal on the first write. In the pattern each underscore stands for one
    // character and the percent sign for a fraction of any length, so the text must end in the UTC
    // offset +00:00. Each test that holds gives 1.
    const auto times = router.sql(
        "SELECT created_at = updated_at, created_at LIKE '____-__-__T__:__:%+00:00' FROM firewall_settings");
    EXPECT_EQ(times, "1|1");

    // The ordered type keeps the keys as they arrived; the plain json type would sort them and
    // hide a changed order.
    const auto got =
        nlohmann::ordered_json::parse(router.call("get_firewall_settings", {{"profileUuid", "u1"}}));
    std::vector<std::string> keys;
    for (const auto& [k, v] : got.items()) keys.push_back(k);
    EXPECT_THAT(keys, ElementsAre("profile_uuid", "enabled", "profile_name", "protocol", "rule_name",
                                  "created_at", "updated_at"));
    EXPECT_EQ(got["enabled"], false);
    // An unknown profile is answered with null, not with an error.
    EXPECT_EQ(router.call("get_firewall_settings", {{"profileUuid", "nobody"}}), "null");
}

TEST_F(FirewallCommandsTest, SwitchAndRemoveWorkOnTheStoredRules) {
    // Switching needs a stored row and fails without one, whereas removing a profile that has no
    // row succeeds at the end of this test.
    EXPECT_EQ(
        router.error_of("set_firewall_enabled_for_profile", {{"profileUuid", "u1"}, {"enabled", false}}),
        "Firewall settings not found for this profile");
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");

    ASSERT_EQ(router.call("set_firewall_enabled_for_profile", {{"profileUuid", "u1"}, {"enabled", false}}),
              "null");
    EXPECT_EQ(netsh.rules()[2], kIslandBoth[2] + " [off]");
    // The switch updates the enabled column along with the rules; the other columns stay.
    EXPECT_EQ(row(), "u1|0|Island|Both|ARK Server - Island");

    netsh.set("refuse", {kIslandBoth[2]});
    EXPECT_EQ(router.error_of("remove_firewall_for_profile", {{"profileUuid", "u1"}}),
              "Failed to delete rule " + kIslandBoth[2] +
                  ": The requested operation requires elevation (Run as administrator).");
    // The row outlives a failed removal, so the rule that is left can still be found and removed
    // by a second try. The other three rules are already gone.
    EXPECT_EQ(row(), "u1|0|Island|Both|ARK Server - Island");
    EXPECT_THAT(netsh.rules(), ElementsAre(kIslandBoth[2] + " [off]"));

    netsh.set("refuse", json::array());
    // The second try meets one existing rule and three missing ones, and missing ones are no
    // failure, so the row goes too.
    ASSERT_EQ(router.call("remove_firewall_for_profile", {{"profileUuid", "u1"}}), "null");
    EXPECT_EQ(row(), "");
    EXPECT_THAT(netsh.rules(), IsEmpty());
    // Nothing stored: nothing to do.
    EXPECT_EQ(router.call("remove_firewall_for_profile", {{"profileUuid", "u1"}}), "null");
}

TEST_F(FirewallCommandsTest, RowsWhoseRulesWereNeverMadeAreRemovedWithoutTheTool) {
    // Stored switched off: no rule was made, and the tool finds none to delete.
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", false)), "null");
    ASSERT_EQ(router.call("remove_firewall_for_profile", {{"profileUuid", "u1"}}), "null");
    EXPECT_EQ(row(), "");

    // Without netsh at all no rule of a row can exist: both kinds of row go, the tool never asked.
    router.run(
        "INSERT INTO firewall_settings VALUES ('u1', 0, 'Island', 'UDP', 'ARK Server - Island', 'c', 'u');"
        "INSERT INTO firewall_settings VALUES ('u2', 1, 'Coast', 'TCP', 'ARK Server - Coast', 'c', 'u');");
    netsh.forget_calls();
    TempDir no_tools("fw-no-netsh");
    ScopedEnv path("PATH", no_tools.str());
    for (const char* uuid : {"u1", "u2"}) {
        EXPECT_EQ(router.call("remove_firewall_for_profile", {{"profileUuid", uuid}}), "null") << uuid;
    }
    EXPECT_EQ(row(), "");
    EXPECT_THAT(netsh.calls(), IsEmpty());
}

TEST_F(FirewallCommandsTest, ReadingCommands) {
    router.run(
        "INSERT INTO firewall_settings VALUES ('b', 1, 'beta', 'TCP', 'ARK Server - beta', 'c', 'u');"
        "INSERT INTO firewall_settings VALUES ('z', 0, 'Zulu', 'UDP', 'ARK Server - Zulu', 'c', 'u');"
        "INSERT INTO firewall_settings VALUES ('a', 1, 'Alpha', 'Both', 'ARK Server - Alpha', 'c', 'u');");
    std::vector<std::string> names;
    for (const auto& s : json::parse(router.call("list_firewall_settings", json::object())))
        names.push_back(s["profile_name"]);
    // The names sort by character code and not alphabetically: capitals come before small letters,
    // so Zulu precedes beta. The rows were inserted in another order.
    EXPECT_THAT(names, ElementsAre("Alpha", "Zulu", "beta"));

    EXPECT_EQ(
        router.call("get_firewall_rule_ports", {{"ruleName", "ARK Server - Nobody"}, {"protocol", "Both"}}),
        "null");
    ASSERT_EQ(fw_error(fc::add_firewall_rules("ARK Server - Alpha", "7777,7778,27020", "TCP", "p")), "ok");
    // The protocol's letter case does not matter here either: "tcp" finds the rules whose names
    // end in "TCP" or "TCP - Outbound".
    EXPECT_EQ(
        router.call("get_firewall_rule_ports", {{"ruleName", "ARK Server - Alpha"}, {"protocol", "tcp"}}),
        "\"7777,7778,27020\"");
    // No Port argument at all leads to the same default ports as a disabled one.
    FwInstall defaults(json::object());
    EXPECT_EQ(router.call("get_detected_server_ports", {{"installPath", defaults.path()}}),
              "\"7777,7778,27020\"");
}

TEST_F(FirewallCommandsTest, DeletingAProfileRemovesItsRules) {
    // The profile's uuid must equal the one in request(), as that is how the firewall row is tied
    // to the profile.
    router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('u1', 'Island', '" +
               install.path() + "', 't1')");
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");
    ASSERT_EQ(router.call("delete_profile", {{"uuid", "u1"}}), "null");
    EXPECT_THAT(netsh.rules(), IsEmpty());
    EXPECT_EQ(row(), "");
}

TEST_F(FirewallCommandsTest, AHangingToolHoldsUpOnlyItsOwnProfile) {
    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");
    // Long enough for the commands below to finish while the removal still waits for the tool.
    fc::set_netsh_time_limit(std::chrono::seconds(5));
    netsh.set("hang", true);
    // Clears the calls of the creation above, so the first call seen afterwards comes from the
    // hanging removal.
    netsh.forget_calls();
    // The explicit async policy forces a thread of its own; a deferred task would not run until
    // get(). If the assertion below returns early, the future's destructor still waits for the
    // task.
    auto hung = std::async(std::launch::async, [&] {
        return router.error_of("remove_firewall_for_profile", {{"profileUuid", "u1"}});
    });
    // From here on the removal is known to have reached the tool, so the commands below really run
    // during the hang.
    ASSERT_TRUE(testing::eventually([&] { return !netsh.calls().empty(); }));
    // The shared connection is free meanwhile: reads, and another profile's row, go through.
    EXPECT_EQ(router.call("get_firewall_settings", {{"profileUuid", "nobody"}}), "null");
    // A disabled request for a new profile is stored without a call to the tool; an enabled one
    // would hang as well.
    json other = request("Coast", "TCP", false);
    other["request"]["profile_uuid"] = "u2";
    EXPECT_EQ(router.call("create_or_update_firewall", other), "null");
    EXPECT_NE(router.call("list_firewall_settings", json::object()), "");
    // A wait of zero only asks for the state: the removal was still pending after the other
    // commands had returned, so they did not queue behind it.
    EXPECT_EQ(hung.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(hung.get(),
              "Failed to delete firewall rule " + kIslandBoth[0] + ": netsh did not finish within 5 s");
    // The timed-out removal keeps its row, which is listed ahead of the one for u2.
    EXPECT_EQ(row().substr(0, 2), "u1");
}

// The check a start makes, on the row the commands wrote.
class FirewallStartCheckTest : public FirewallCommandsTest {
  protected:
    // The check prints its findings to standard output and returns a status. Joining both lets one
    // comparison cover the printed line, its line break and the result; without a stored row
    // nothing is printed and just "ok" is left.
    std::string reconcile(const std::string& name) {
        std::string result;
        const auto out = stdout_of([&] {
            result = fw_error(fc::reconcile_firewall_rules("u1", name, install.path(), *router.shared));
        });
        return out + result;
    }
};

TEST_F(FirewallStartCheckTest, RebuildsOnANewNameOrPortSetAndOtherwiseSwitchesOn) {
    // No row: nothing runs.
    EXPECT_EQ(reconcile("Island"), "ok");
    EXPECT_THAT(netsh.calls(), IsEmpty());

    ASSERT_EQ(router.call("create_or_update_firewall", request("Island", "Both", true)), "null");
    netsh.forget_calls();
    EXPECT_EQ(reconcile("Island"),
              "Firewall check for Island: profile_name_changed=false, ports_changed=false (detected: "
              "'7777,7778,27020', current: '7777,7778,27020')\nok");
    // The tool has been called here, for reading the ports and switching the rules on, so the test
    // looks for additions instead of an empty list.
    for (const auto& c : netsh.calls()) EXPECT_EQ(c.find("| add |"), std::string::npos) << c;

    install.write_arguments({{"Port", "30000"}});
    install.stage_settings("[ServerSettings]\nRCONPort=27115\n");
    // Both sources of ports changed: the launch options moved the game ports to 30000 and 30001,
    // and the staged file moved RCON from 27020 to 27115.
    EXPECT_EQ(reconcile("Island"),
              "Firewall check for Island: profile_name_changed=false, ports_changed=true (detected: "
              "'30000,30001,27115', current: '7777,7778,27020')\nok");
    EXPECT_EQ(netsh.rules(), kIslandBoth);
    EXPECT_EQ(netsh.rule(kIslandBoth[0])->value("localport", ""), "30000,30001,27115");

    // The same set in the rules' order is no change.
    EXPECT_EQ(reconcile("Island"),
              "Firewall check for Island: profile_name_changed=false, ports_changed=false (detected: "
              "'30000,30001,27115', current: '27115,30000,30001')\nok");

    const auto renamed = reconcile("Coast");
    EXPECT_NE(renamed.find("profile_name_changed=true"), std::string::npos) << renamed;
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound",
                            "ARK Server - Coast - UDP", "ARK Server - Coast - UDP - Outbound"));
    // The check also stores the new name and rule name, or the next start would see a rename
    // again.
    EXPECT_EQ(row(), "u1|1|Coast|Both|ARK Server - Coast");

    // Rules switched off behind the system's back are switched on.
    ASSERT_EQ(fw_error(fc::set_firewall_rules_enabled("ARK Server - Coast", false, "Both")), "ok");
    const auto switched = reconcile("Coast");
    EXPECT_NE(switched.find("ports_changed=false"), std::string::npos) << switched;
    EXPECT_THAT(netsh.rules(),
                ElementsAre("ARK Server - Coast - TCP", "ARK Server - Coast - TCP - Outbound",
                            "ARK Server - Coast - UDP", "ARK Server - Coast - UDP - Outbound"));

    netsh.set("refuse", {"ARK Server - Bay - TCP"});
    // The leading line break shows that the failure came after the printed check line. The rename
    // is not stored, so the row keeps Coast.
    EXPECT_NE(reconcile("Bay").find("\nFailed to create inbound firewall rule for TCP: "), std::string::npos);
    EXPECT_EQ(row(), "u1|1|Coast|Both|ARK Server - Coast");
}

// The file server's rules: the firewall is their only record.
TEST_F(FirewallStandInTest, FileHostingRulesNameThisProgramAndReportEveryFailure) {
    ProfileRouter router{false};
    const std::string tcp = std::string(fc::FILE_HOSTING_RULE_NAME) + " - TCP";
    // Stricter than the plain number reader, which takes "0" and "+80"; a list of ports is refused
    // too.
    for (const char* port : {"80a", "0", "65536", "+80", "", "80,81"})
        EXPECT_EQ(router.error_of("create_admin_list_firewall_rule", {{"port", port}, {"protocol", "TCP"}}),
                  std::string("Invalid port: ") + port);
    EXPECT_THAT(netsh.calls(), IsEmpty());

    ASSERT_EQ(router.call("create_admin_list_firewall_rule", {{"port", "8080"}, {"protocol", "TCP"}}),
              "null");
    EXPECT_THAT(netsh.rules(), ElementsAre(tcp, tcp + " - Outbound"));
    // The commands run inside the test process here, so the program in the rules is the test's own
    // executable.
    const auto program = platform::current_exe_path().value().string();
    EXPECT_EQ(netsh.rule(tcp)->value("program", ""), program);
    // The UDP names are still free, but the existing TCP rules are enough to refuse the whole
    // request.
    EXPECT_EQ(router.error_of("create_admin_list_firewall_rule", {{"port", "8080"}, {"protocol", "Both"}}),
              "Firewall rules for 'ARK Server - File Hosting Server' already exist");

    // Two rules of one name give two records; keys in their order, "Any" program as null.
    netsh.add_rule({{"name", tcp}, {"enabled", false}, {"localport", "9090"}, {"direction", "out"}});
    const auto listed =
        nlohmann::ordered_json::parse(router.call("get_existing_firewall_rules", {{"ruleNamePattern", tcp}}));
    ASSERT_EQ(listed.size(), 2u);
    const nlohmann::ordered_json want_first =
        nlohmann::ordered_json{{"name", tcp},        {"enabled", true},
                               {"direction", "In"},  {"action", "Allow"},
                               {"protocol", "TCP"},  {"local_port", "8080"},
                               {"program", program}, {"profile", "Domain,Private,Public"}};
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(listed[0].dump(), want_first.dump());
    EXPECT_EQ(listed[1]["enabled"], false);
    EXPECT_EQ(listed[1]["program"], nullptr);
    EXPECT_EQ(listed[1]["local_port"], "9090");
    EXPECT_EQ(router.call("get_existing_firewall_rules", {{"ruleNamePattern", "ARK Server - Nothing"}}),
              "[]");

    ASSERT_EQ(router.call("set_admin_list_firewall_enabled", {{"port", "8080"}, {"enabled", false}}), "null");
    // One name switches both rules that carry it, the added one on port 9090 included.
    for (const auto& r : netsh.rules()) EXPECT_NE(r.find("[off]"), std::string::npos) << r;

    // The UDP names made by nobody are missing, no failure; a refused name is reported.
    netsh.set("refuse", {tcp});
    EXPECT_EQ(router.error_of("remove_admin_list_firewall_rule", {{"port", "8080"}}),
              "Failed to delete rule " + tcp +
                  ": The requested operation requires elevation (Run as administrator).");
    // The refused name covers two rules and both stay, while the outbound rule is gone.
    EXPECT_THAT(netsh.rules(), ElementsAre(tcp + " [off]", tcp + " [off]"));
    netsh.set("refuse", json::array());
    EXPECT_EQ(router.call("remove_admin_list_firewall_rule", {{"port", "8080"}}), "null");
    // The request named port 8080, yet the rule on 9090 is gone as well: rules are removed by
    // name, not by port.
    EXPECT_THAT(netsh.rules(), IsEmpty());
}

}  // namespace
}  // namespace vam::test
