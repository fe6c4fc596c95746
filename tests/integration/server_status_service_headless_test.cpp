// A run without a window has no page to register the servers: the application registers every
#include <gtest/gtest.h>

#include <sstream>

// stored profile itself shortly after start and watches them.
#include "../fakes/ark_server/fake_ark_install.hpp"
#include "database/schema.hpp"
#include "logging/logging.hpp"
#include "platform/child_process.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;

// Runs the built application as a child process and judges it from outside, by its log file while
// it runs and by its standard output once it has ended.
TEST(StatusHeadless, StoredProfilesAreRegisteredAndDetectedWithoutAPage) {
    testing::FakeArkServer server;
    server.start();
    auto lines_hold = [&](const std::string& text) {
        for (const auto& l : server.log_lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    // The fake server is given up to 20 seconds to write its join line before the application
    // starts, so that the first detection can find it Online and not merely Starting.
    testing::eventually([&] { return lines_hold("advertising for join"); }, std::chrono::seconds(20));

    const testing::TempDir dir("headless");
    const fs::path& home = dir.path();
    // The executable is copied into the temporary folder, which is also its working directory. The
    // database is placed there and the log is read from there.
    const fs::path exe = home / "velkor-ark-manager";
    fs::copy_file(VAM_APP_PATH, exe);
    {
        // The block closes the connection before the application opens the same database. The
        // profile carries the fake's default tracking id and folder, which is what lets detection
        // match the running process to it.
        auto conn = database::init_database((home / "velkor_ark_manager.db").string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        ASSERT_TRUE(
            conn->execute(
                    "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES (?1, ?2, ?3, ?4)",
                    std::string("aaaaaaaa-0000-4000-8000-000000000001"), std::string("Island"),
                    server.install_path(), testing::default_tracking_id())
                .ok());
    }
    platform::ChildCommand cmd{exe.string(), {"--no-window"}};
    cmd.working_dir = home;
    auto app = platform::ChildProcess::start(cmd);
    ASSERT_TRUE(app.ok()) << app.error();

    const auto started = std::chrono::system_clock::now();
    auto todays_log = [&] {
        // Each poll opens the file afresh. While the log does not exist yet the text is simply
        // empty, so the wait goes on instead of failing.
        std::ifstream in(home / "logs" / (logging::local_date_text(started) + ".log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_TRUE(testing::eventually([&] {
        return todays_log().find("Registered 1 stored profile(s) for status tracking") != std::string::npos;
    })) << todays_log();
    // The first detection runs 0.5 s after the registration; finding the server online, it hands it
    // to the resource monitor, which logs it.
    EXPECT_TRUE(testing::eventually([&] {
        return todays_log().find("Adding server to resource monitoring: Island") != std::string::npos;
    })) << todays_log();
    // The application runs until it is told to stop, and its output is available from wait, so the
    // checks on standard output come after the termination.
    ASSERT_TRUE(app->terminate().ok());
    auto out = app->wait(std::chrono::seconds(30));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_NE(out->stdout_text.find("Registered profile 'Island' with server status service"),
              std::string::npos)
        << out->stdout_text;
    EXPECT_NE(out->stdout_text.find("Server Island is already online during registration, adding to resource "
                                    "monitoring"),
              std::string::npos)
        << out->stdout_text;
}

}  // namespace
}  // namespace vam
