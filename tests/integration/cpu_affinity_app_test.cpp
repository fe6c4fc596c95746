// The CPU affinity commands of the running application over its page server: the cores stored and
// carried by run.cmd, and a profile's many-threaded server pinned by its pid and by its marker,
// each task's affinity read back from /proc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "../support/database_fixture.hpp"
#include "../support/eventually.hpp"
#include "../support/temp_dir.hpp"
// After the database support, whose helpers name gtest's `testing` before vam::testing exists.
#include "../support/running_app.hpp"
#include "../support/task_affinity.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using Reply = std::pair<long, std::string>;

TEST(CpuAffinityApp, StoresCoresAndPinsEveryThreadOfTheMarkedProcess) {
    testing::RunningApp app;
    TempDir installs{"affinity-app"};
    const fs::path install = installs / "Island";
    fs::create_directories(install);
    // The pid of the test makes the marker its own, so a search by marker does not meet the
    // process of another test run.
    const std::string tracking = "affapp" + std::to_string(::getpid());
    const fs::path db_path = app.home / database::kDatabaseFileName;
    {
        // The profile has to be in the database file before the application starts; the scope ends
        // this connection first.
        auto conn = database::init_database(db_path.string());
        ASSERT_TRUE(conn.ok()) << conn.error();
        exec(*conn,
             "INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('aff-1', 'Island', '" +
                 install.string() + "', '" + tracking + "')");
    }
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    // Opens the file anew on each call, so it shows what was really stored and not what the
    // application holds in memory. A failed open returns its error text, which then appears in the
    // failed comparison.
    auto stored = [&] {
        auto conn = database::init_database(db_path.string());
        return conn.ok() ? query_text(*conn, "SELECT IFNULL(cpu_affinity_cores, 'NULL') FROM profiles")
                         : conn.error();
    };

    // The order of the cores is kept as given, in the row as well as in the reply below.
    EXPECT_EQ(app.invoke("set_profile_cpu_affinity", R"({"profileUuid":"aff-1","cores":[3,1]})"),
              Reply(200, "null"));
    EXPECT_EQ(stored(), "3,1");
    EXPECT_EQ(app.invoke("get_profile_cpu_affinity", R"({"profileUuid":"aff-1"})"), Reply(200, "[3,1]"));
    // The mask in hexadecimal, one bit for each core: cores 3 and 1 give 8 + 2 = 10, which is A.
    EXPECT_THAT(slurp(utils::run_cmd_path(install)), ::testing::HasSubstr(" /affinity A \""));
    EXPECT_EQ(app.invoke("set_profile_cpu_affinity", R"({"profileUuid":"aff-1","cores":[-1]})").first, 400);
    EXPECT_EQ(app.invoke("set_profile_cpu_affinity", R"({"profileUuid":"aff-1","cores":[1,1]})"),
              Reply(400, "\"Core 1 is listed twice\""));
    // Neither refused list has replaced the stored cores.
    EXPECT_EQ(stored(), "3,1");

    // The profile's server: a process of four threads, the game's executable inside the
    // installation, carrying the profile's marker.
    const fs::path exe = utils::win64_dir(install) / "ArkAscendedServer.exe";
    fs::create_directories(exe.parent_path());
    fs::copy_file(std::string(VAM_FAKES_DIR) + "/thread_host", exe);
    // The marker is "-as" followed by the profile's tracking id, passed as an argument of the
    // process.
    platform::ChildCommand cmd(exe.string(), {"-as" + tracking});
    cmd.env = {{"THREAD_HOST_THREADS", "4"}};
    auto host = platform::ChildProcess::start(cmd);
    ASSERT_TRUE(host.ok()) << host.error();
    const auto pid = host->pid();
    // Waits until all four tasks appear in /proc; before that, the check after the pinning could
    // see fewer than four.
    ASSERT_TRUE(testing::eventually([&] { return testing::allowed_cpu_lists(pid).size() == 4; }));

    const std::string by_pid = R"({"pid":)" + std::to_string(pid) + R"(,"cores":[0]})";
    // The reply counts processes, not threads: 1, although four tasks are changed.
    EXPECT_EQ(app.invoke("apply_cpu_affinity_to_process", by_pid), Reply(200, "1"));
    EXPECT_THAT(testing::allowed_cpu_lists(pid), ::testing::ElementsAre("0", "0", "0", "0"));

    // The highest core number, counted from 0: 7 on a machine with eight cores online.
    const unsigned last = static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    // The command by marker carries no cores of its own and takes those of the profile, so they
    // are stored first.
    ASSERT_EQ(app.invoke("set_profile_cpu_affinity",
                         R"({"profileUuid":"aff-1","cores":[)" + std::to_string(last) + "]}"),
              Reply(200, "null"));
    const std::string by_marker = R"({"trackingId":")" + tracking + R"("})";
    EXPECT_EQ(app.invoke("apply_cpu_affinity_by_tracking_id", by_marker), Reply(200, "1"));
    EXPECT_THAT(testing::allowed_cpu_lists(pid), ::testing::Each(std::to_string(last)));

    // With the process gone, the same two requests that worked above have to be refused, each with
    // its own message.
    ASSERT_TRUE(host->kill_group().ok());
    EXPECT_EQ(app.invoke("apply_cpu_affinity_to_process", by_pid),
              Reply(400, "\"Process " + std::to_string(pid) + " is not a managed game server\""));
    EXPECT_EQ(app.invoke("apply_cpu_affinity_by_tracking_id", by_marker),
              Reply(400, "\"No process found with tracking ID: " + tracking + "\""));

    // The application has to end by itself on the request, with exit code 0.
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
