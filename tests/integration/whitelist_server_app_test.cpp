// The admin-list file server of the running application: started at launch when the settings ask
// for it, on the port they name, and queried over the page server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "../support/database_fixture.hpp"
#include "../support/running_app.hpp"
#include "database/settings.hpp"
#include "services/http_client.hpp"

namespace vam::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The settings that start the file server at launch.
void enable_at_launch(testing::RunningApp& app) {
    auto conn = database::init_database((app.home / database::kDatabaseFileName).string());
    ASSERT_TRUE(conn.ok()) << conn.error();
    ASSERT_TRUE(database::set_setting_if_changed(*conn, "admin_list_server_enabled", "true").ok());
    // "+0": a plus sign is accepted, and 0 lets the system choose a free port.
    ASSERT_TRUE(database::set_setting_if_changed(*conn, "admin_list_server_port", "+0").ok());
}

// The port the launch-time start announced; empty until it has.
std::string auto_started_port(testing::RunningApp& app) {
    if (!app.wait_for_out("Admin List Server auto-started on port ")) return "";
    std::smatch m;
    const std::string out = app.out();
    if (!std::regex_search(out, m, std::regex("Admin List Server auto-started on port (\\d+)\n"))) return "";
    return m[1];
}

TEST(WhitelistServerApp, StartsAtLaunchWhenTheSettingsAskForIt) {
    testing::RunningApp app;
    ASSERT_NO_FATAL_FAILURE(enable_at_launch(app));
    testing::write_file(app.home / "file_hosting_global/pve/DynamicConfig.txt", "k=v");
    app.start({"--no-window", "--port", "0"});
    const std::string port = auto_started_port(app);
    ASSERT_FALSE(port.empty()) << app.out() << app.err();
    EXPECT_NE(port, "0");
    EXPECT_EQ(app.invoke("get_whitelist_server_status").second, "[true," + port + "]");
    auto got = HttpClient().get("http://127.0.0.1:" + port + "/global/pve/DynamicConfig.txt");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->body, "k=v");
    EXPECT_EQ(app.invoke("stop_whitelist_server_cmd").second, "\"Whitelist server stopped\"");
    // Other services print as they start, so the two lines need not be next to each other.
    EXPECT_TRUE(app.wait_for_out("Whitelist server stopped\n")) << app.out();
    const std::string out = app.out();
    EXPECT_LT(out.find("Whitelist server stop signal sent\n"), out.find("Whitelist server stopped\n")) << out;
    EXPECT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

// A stop signal while the server runs, with a client connected to it: the exit stops the server and
// waits for its threads, so none of them is still running while the process tears down.
TEST(WhitelistServerApp, AStopSignalEndsTheRunningServerBeforeTheProcessExits) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing::RunningApp app;
        ASSERT_NO_FATAL_FAILURE(enable_at_launch(app));
        app.start({"--no-window", "--port", "0"});
        const std::string port = auto_started_port(app);
        ASSERT_FALSE(port.empty()) << app.out() << app.err();
        asio::io_context io;
        asio::ip::tcp::socket idle(io);
        idle.connect({asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(std::stoi(port))});
        EXPECT_TRUE(app.terminate().ok());
        EXPECT_EQ(app.wait_exit(), 0) << app.err();
        EXPECT_THAT(app.out(), HasSubstr("Whitelist server stopped\n"));
        EXPECT_THAT(app.err(), Not(HasSubstr("Sanitizer")));
    }
}

}  // namespace
}  // namespace vam::test
