// A profile's firewall rules in the running application, called over its page server with the
// network shell's stand-in first on its PATH: the rules the dialog makes, the check every start of
// a fake game server makes (rebuilt on new ports, left alone otherwise, a refusal only a warning),
// and the rules a profile deletion takes with it; the file server's rules.
#include <gtest/gtest.h>

#include <thread>

#include "../fakes/ark_server/fake_ark_install.hpp"
#include "../support/database_fixture.hpp"
#include "../support/netsh_stand_in.hpp"
#include "database/profiles.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
// After the fixtures, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"

namespace vam::testing {
namespace {

namespace fs = std::filesystem;
namespace sm = commands::server_management;
using nlohmann::json;

class FirewallApp : public ::testing::Test {
  protected:
    void SetUp() override {
        server.write_control({{"startup_delay_ms", 50}});
        stage_rcon_port(server.port());
        {
            // This connection lives only inside the inner block, so it is gone before the
            // application opens the same file.
            auto conn = database::init_database(db_path.string());
            ASSERT_TRUE(conn.ok()) << conn.error();
            // The first tuple fixes the element type, which is why its name is spelled as
            // std::string; the second brace list is converted to it. Both profiles share one
            // install, but just the first carries the fixture's tracking_id, the one running_pid()
            // looks for.
            for (const auto& [uuid, name, tracking] : {std::tuple{kUuid, std::string("Island"), tracking_id},
                                                       {kOther, "Beach", database::new_tracking_id()}})
                test::exec(*conn, "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" +
                                      uuid + "', '" + name + "', '" + server.install_path() + "', '" +
                                      tracking + "')");
        }
        app.env = netsh.env();
        app.start({"--no-window", "--port", "0"});
        // Set once the start call has returned. TearDown also runs after a failed assertion in
        // SetUp, and this flag keeps it from terminating an application that was not started.
        started = true;
        ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    }
    void TearDown() override {
        if (HasFailure()) ADD_FAILURE() << app.out() << app.err();
        if (started) {
            EXPECT_TRUE(app.terminate().ok());
            app.wait_exit();
        }
        // The process is looked up afresh in each of up to five rounds, 50 ms apart, and the loop
        // ends as soon as none is found.
        for (int i = 0; i < 5; ++i) {
            auto pid = running_pid();
            if (!pid) break;
            platform::force_kill_process(*pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // The staged settings the next start copies into place, with this RCON port.
    void stage_rcon_port(int port) const {
        // Takes the live file as the template and swaps everything from the key up to the line's
        // end, so the new number may have another length than the old one. It needs the key and a
        // CRLF after it. The live file itself stays as it was.
        auto text = read_file(server.config_dir() / "WindowsServer" / "GameUserSettings.ini");
        const auto at = text.find("RCONPort=");
        text.replace(at, text.find("\r\n", at) - at, "RCONPort=" + std::to_string(port));
        write_file(utils::staging_configs_dir(server.install()) / "GameUserSettings.ini", text);
    }
    std::string call(const std::string& command, const json& args) {
        // Bodies are JSON text, so a command without a result gives "null" and an error message
        // keeps its quotes, as in ERR "Invalid port: 80a".
        auto [status, body] = app.invoke(command, args.dump());
        return status == 200 ? body : "ERR " + body;
    }
    json request(const std::string& uuid, const std::string& name, const std::string& protocol) const {
        return {{"request",
                 {{"profile_uuid", uuid},
                  {"profile_name", name},
                  {"install_path", server.install_path()},
                  {"enabled", true},
                  {"protocol", protocol}}}};
    }
    // Uses a connection of its own beside the running application's; the timeout lets it wait up
    // to 5 s for a lock. A failed open returns its error text, which then shows up in the
    // comparison.
    std::string sql(const std::string& query) const {
        auto conn = database::Connection::open(db_path.string());
        if (!conn.ok()) return conn.error();
        (void)conn->execute_batch("PRAGMA busy_timeout = 5000");
        return test::query_rows(*conn, query);
    }
    std::optional<std::uint32_t> running_pid() const {
        return sm::find_server_pid(tracking_id, sm::take_game_process_snapshot());
    }
    // Starts the server, waits for it to run, then stops it: the start's output and log lines are
    // complete once the server runs.
    void start_and_stop() {
        // The output keeps growing over the whole test, so a new start is recognised by a higher
        // count than before, not by the line being present.
        const auto before = occurrences(app.out(), "Run command regenerated with correct executable");
        // A failed ASSERT leaves only this helper, not the test that called it, and it requires
        // the void return type.
        ASSERT_EQ(call("start_server", {{"profileUuid", kUuid}}), "null");
        ASSERT_TRUE(eventually([&] { return running_pid().has_value(); }, std::chrono::seconds(60)));
        ASSERT_GT(occurrences(app.out(), "Run command regenerated with correct executable"), before);
        ASSERT_EQ(call("stop_server", {{"trackingId", tracking_id}}), "null");
        ASSERT_TRUE(eventually([&] { return !running_pid(); }, std::chrono::seconds(60)));
    }
    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    std::string log_text() const {
        std::string all;
        // Directory order is unspecified, so the joined text is good for counting lines but not
        // for judging their order across files.
        for (const auto& f : fs::directory_iterator(app.home / "logs")) all += read_file(f.path());
        return all;
    }
    std::size_t adds() const {
        std::size_t n = 0;
        for (const auto& c : netsh.calls()) n += c.find(" | add | ") != std::string::npos;
        return n;
    }

    const std::string kUuid = "fw-island";
    const std::string kOther = "fw-beach";
    const std::string tracking_id = database::new_tracking_id();
    test::NetshStandIn netsh;
    FakeArkServer server{"fw-app"};
    RunningApp app;
    // Built from app.home, so it must stay declared after app: members are initialised in
    // declaration order.
    fs::path db_path = app.home / database::kDatabaseFileName;
    bool started = false;
};

TEST_F(FirewallApp, TheDialogsRulesFollowEveryStartAndLeaveWithTheProfile) {
    server.write_launch_arguments({{"listen", true}, {"Port", "30000"}});
    // The trailing blank is enough for a refusal, and it comes before a netsh call or a database
    // row is made.
    EXPECT_EQ(call("create_or_update_firewall", request(kUuid, "Island", "both ")),
              "ERR \"Invalid protocol. Must be TCP, UDP, or Both\"");
    EXPECT_TRUE(netsh.calls().empty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM firewall_settings"), "0");

    ASSERT_EQ(call("create_or_update_firewall", request(kUuid, "Island", "Both")), "null");
    // The game port, the one after it, then the RCON port that SetUp staged.
    const std::string first_ports = "30000,30001," + std::to_string(server.port());
    EXPECT_EQ(netsh.rules(), (std::vector<std::string>{
                                 "ARK Server - Island - TCP", "ARK Server - Island - TCP - Outbound",
                                 "ARK Server - Island - UDP", "ARK Server - Island - UDP - Outbound"}));
    EXPECT_EQ(netsh.rule("ARK Server - Island - UDP - Outbound")->value("localport", ""), first_ports);

    // A new staged RCON port: the start rebuilds the rules on it.
    const ReservedPort reserved;
    const int rcon = reserved.port();
    stage_rcon_port(rcon);
    start_and_stop();
    // The current list is read back from the rules in port order, so this exact text needs the
    // first RCON port to sort after 30001.
    EXPECT_EQ(occurrences(app.out(),
                          "Firewall check for Island: profile_name_changed=false, ports_changed=true "
                          "(detected: '30000,30001," +
                              std::to_string(rcon) + "', current: '" + first_ports + "')"),
              1u);
    EXPECT_TRUE(
        eventually([&] { return occurrences(log_text(), "Firewall rules configured successfully") == 1u; }));
    EXPECT_EQ(netsh.rule("ARK Server - Island - TCP")->value("localport", ""),
              "30000,30001," + std::to_string(rcon));
    EXPECT_EQ(netsh.rules().size(), 4u);

    // Nothing changed: the rules are only switched on.
    netsh.forget_calls();
    start_and_stop();
    // The first start logged ports_changed=true and does not match here, hence one occurrence. The
    // success line below is counted over both starts, hence two.
    EXPECT_EQ(
        occurrences(app.out(), "Firewall check for Island: profile_name_changed=false, ports_changed=false"),
        1u);
    EXPECT_TRUE(
        eventually([&] { return occurrences(log_text(), "Firewall rules configured successfully") == 2u; }));
    EXPECT_EQ(adds(), 0u);

    // A refused rule does not stop the start.
    const ReservedPort another;
    stage_rcon_port(another.port());
    // The new port forces a rebuild. The refusal is narrowed to adding, so that removing the old
    // rule of the same name is not what fails.
    netsh.set("refuse", {"ARK Server - Island - TCP"});
    netsh.set("refuse_verb", "add");
    start_and_stop();
    EXPECT_EQ(occurrences(app.out(),
                          "Warning: Firewall management failed: Failed to create inbound firewall rule "
                          "for TCP: The requested operation requires elevation (Run as administrator)."),
              1u);

    // Another profile's rules leave with it; the first profile's row stays.
    netsh.set("refuse", json::array());
    ASSERT_EQ(call("create_or_update_firewall", request(kOther, "Beach", "UDP")), "null");
    EXPECT_TRUE(netsh.rule("ARK Server - Beach - UDP - Outbound"));
    ASSERT_EQ(call("delete_profile", {{"uuid", kOther}}), "null");
    // The first profile's rules are left out of this check; only names holding "Beach" matter.
    for (const auto& r : netsh.rules()) EXPECT_EQ(r.find("Beach"), std::string::npos) << r;
    EXPECT_EQ(sql("SELECT profile_uuid FROM firewall_settings"), kUuid);
}

// The file server's rules name the application's own executable, the process that serves the files.
TEST_F(FirewallApp, TheFileServersRulesNameTheApplication) {
    EXPECT_EQ(call("create_admin_list_firewall_rule", {{"port", "80a"}, {"protocol", "TCP"}}),
              "ERR \"Invalid port: 80a\"");
    EXPECT_TRUE(netsh.calls().empty());
    ASSERT_EQ(call("create_admin_list_firewall_rule", {{"port", "8080"}, {"protocol", "TCP"}}), "null");
    const auto rule = netsh.rule("ARK Server - File Hosting Server - TCP - Outbound");
    ASSERT_TRUE(rule);
    EXPECT_EQ(fs::path(rule->value("program", "")), app.exe);
    EXPECT_EQ(rule->value("localport", ""), "8080");
    // The same request a second time is an error, not a silent success, because the names are
    // already taken.
    EXPECT_EQ(call("create_admin_list_firewall_rule", {{"port", "8080"}, {"protocol", "TCP"}}),
              "ERR \"Firewall rules for 'ARK Server - File Hosting Server' already exist\"");
}

}  // namespace
}  // namespace vam::testing
