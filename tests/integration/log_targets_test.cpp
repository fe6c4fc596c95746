// Every line of the configuration file commands names the module that wrote it, in the log of the
// running application.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "../support/running_app.hpp"
#include "logging/logging.hpp"
#include "model/json.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::RunningApp;
using testing::TempDir;

std::string todays_log(const RunningApp& app) {
    const fs::path p =
        app.home / "logs" / (logging::local_date_text(std::chrono::system_clock::now()) + ".log");
    return fs::exists(p) ? testing::read_file(p) : "";
}

TEST(LogTargets, ConfigFileCommandsLogUnderTheirModules) {
    RunningApp app;
    TempDir install{"install"};
    fs::create_directories(install / "ShooterGame");
    app.start({"--no-window", "--port", "0"});
    ASSERT_TRUE(app.wait_for_out("RCON connectivity service started\n")) << app.out() << app.err();

    const std::string path = Json(install.path().string()).dump();
    // Read first, as a page does: the read creates the staged files that an edit then changes.
    ASSERT_EQ(app.invoke("read_ini_files_raw", R"({"installPath":)" + path + "}").first, 200);
    const auto ini =
        app.invoke("update_ini_setting", R"({"installPath":)" + path +
                                             R"(,"fileType":"GameUserSettings",)"
                                             R"("section":"ServerSettings","key":"A","value":"1"})");
    ASSERT_EQ(ini.first, 200) << ini.second;
    const auto cmdline = app.invoke("read_cmdline_config", R"({"installPath":)" + path + "}");
    ASSERT_EQ(cmdline.first, 200) << cmdline.second;
    // The read logs at debug level only (pages repeat it); an edit logs what it changes.
    const auto map =
        app.invoke("update_map_argument", R"({"installPath":)" + path + R"(,"mapName":"TheIsland_WP"})");
    ASSERT_EQ(map.first, 200) << map.second;
    const auto run_cmd =
        app.invoke("generate_run_cmd_manual", R"({"installPath":)" + path + R"(,"profileName":"Island"})");
    ASSERT_EQ(run_cmd.first, 200) << run_cmd.second;
    ASSERT_EQ(app.invoke("check_run_cmd_exists", R"({"installPath":)" + path + "}").first, 200);

    const std::string log = todays_log(app);
    for (const char* expected :
         {"[INFO][VelkorVizIverizovArurodEdidovu::ini_commands] [INI] Updating INI setting",
          "[INFO][VelkorVizIverizovArurodEdidovu::ini_file] [INI] ",
          "[INFO][VelkorVizIverizovArurodEdidovu::cmdline_commands] [CMDLINE] Updating map argument",
          "[INFO][VelkorVizIverizovArurodEdidovu::run_cmd_commands] [RUN-CMD] Manually"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    // The bare target is main's own.
    const std::regex foreign(
        R"(\]\[VelkorVizIverizovArurodEdidovu\] \[(INI|CMDLINE|RUN-CMD|AtomicWrite|RUNTIME)\])");
    EXPECT_FALSE(std::regex_search(log, foreign)) << log;

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

// A call with a huge argument: the command has the whole value, the daily log only its first KiB
// and its size.
TEST(LogTargets, AHugeArgumentIsLoggedCutWithItsSize) {
    RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    const auto log_size = [&] { return todays_log(app).size(); };
    const auto before = log_size();
    const std::string name(10 * 1024 * 1024, 'n');
    const Json args = {{"trackingId", "0123456789abcdef0123456789abcdef"}, {"profileName", name}};
    ASSERT_EQ(app.invoke("register_server_status", args.dump()).first, 200);

    const std::string log = todays_log(app);
    EXPECT_NE(log.find("[SERVER-STATUS] [" + name.substr(0, 1024) +
                       "... (10485760 bytes) "
                       "(0123456789abcdef0123456789abcdef)] Registered for status tracking\n"),
              std::string::npos);
    EXPECT_LT(log_size() - before, 16u * 1024);
    const auto statuses = app.invoke("get_all_server_statuses");
    ASSERT_EQ(statuses.first, 200);
    EXPECT_EQ(Json::parse(statuses.second)["0123456789abcdef0123456789abcdef"]["profile_name"], name);

    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam
