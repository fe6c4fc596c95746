// The CPU affinity and priority commands called by name through the router with the JSON a page
// sends, on a real database file, with run.cmd rebuilt in a temporary install folder, and pinning
// real processes: a many-threaded child, and the same program launched from the profile's run.cmd
// as a server would be. Each task's affinity is read back from /proc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../support/eventually.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/task_affinity.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "platform/child_process.hpp"
#include "platform/server_process.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using vam::testing::allowed_cpu_lists;
using vam::testing::eventually;
using vam::testing::task_count;

constexpr const char* kCpuCommandsModule = "commands::cpu_affinity_commands";

// A file that cannot be opened reads as an empty string rather than raising an error.
std::string cpu_read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// This counts the processors that are online. It takes no account of the affinity of this process,
// which may allow fewer of them.
unsigned cpu_machine_cores() {
    return static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN));
}

// The cores this process may run on, in ascending order: those the machine has whatever its count.
std::vector<unsigned> cpu_usable_cores() {
    // The set is read for the calling thread, which is what 0 means to sched_getaffinity. If the
    // call fails, the list stays empty, and the test that needs two cores then skips itself
    // instead of working with made-up numbers.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<unsigned> out;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return out;
    // The second bound keeps CPU_ISSET inside the fixed size of cpu_set_t on a machine with more
    // processors than it can describe.
    for (unsigned c = 0; c < cpu_machine_cores() && c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) out.push_back(c);
    return out;
}

// A process started from run.cmd is nobody's child here; it is ended when the test is.
struct CpuLaunchedServer {
    // Zero means that nothing was launched, and the destructor then leaves every process alone.
    std::uint32_t pid = 0;
    ~CpuLaunchedServer() {
        // The result is dropped because a destructor has no way to hand it on, and the process may
        // already have ended by itself.
        if (pid) (void)platform::force_kill_process(pid);
    }
};

// Each test gets one profile, p1, whose install folder lies in a temporary directory. The order of
// the members matters: install is built from installs.path(), so installs has to be declared
// before it.
struct CpuAffinityCommands : ::testing::Test {
    ProfileRouter router{false};
    TempDir installs;
    fs::path install = installs.path() / "Island";
    // The marker contains the process id of the test, so servers started by two test programs
    // running at once never carry the same one. Process 1234 uses "cpuaff1234".
    std::string tracking = "cpuaff" + std::to_string(::getpid());

    void SetUp() override {
        fs::create_directories(install);
        // The path and the marker are pasted into the SQL between single quotes, so neither may
        // contain a single quote.
        router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('p1', 'Island', '" +
                   install.string() + "', '" + tracking + "')");
        // The level is lowered to trace so that messages below info can reach the LogCapture
        // objects in the tests. TearDown sets it to info again, since the logger is looked up by
        // name and outlives the fixture.
        logging::module_logger(kCpuCommandsModule)->set_level(spdlog::level::trace);
    }
    void TearDown() override { logging::module_logger(kCpuCommandsModule)->set_level(spdlog::level::info); }

    std::string call(const std::string& name, const Json& payload = Json::object()) {
        return router.call(name, payload);
    }
    // The column name goes into the query as it stands. An SQL NULL comes back as the text "NULL",
    // which is what the tests compare with.
    std::string stored(const char* column) {
        return router.sql(std::string("SELECT ") + column + " FROM profiles WHERE uuid = 'p1'");
    }
    // The file is read again on each call, so a check made after a command sees what that command
    // wrote.
    std::string run_cmd() { return cpu_read_file(utils::run_cmd_path(install)); }

    // The many-threaded stand-in, run as `exe` (a copy of it) when given.
    platform::ChildProcess start_thread_host(std::vector<std::string> args, const fs::path& exe = {}) {
        const fs::path program = std::string(VAM_FAKES_DIR) + "/thread_host";
        // The copy is made only once. Several processes may run from the same path in one test,
        // and Linux refuses to write to an executable file that is in use.
        if (!exe.empty() && !fs::exists(exe)) {
            fs::create_directories(exe.parent_path());
            fs::copy_file(program, exe);
        }
        platform::ChildCommand cmd(exe.empty() ? program.string() : exe.string(), std::move(args));
        cmd.env = {{"THREAD_HOST_THREADS", "4"}};
        auto child = platform::ChildProcess::start(cmd);
        EXPECT_TRUE(child.ok()) << child.error();
        const auto pid = child->pid();
        // The program may still be creating its threads when start returns. Without this wait a
        // test could read the affinity of fewer than four tasks, and a check for exactly four
        // lists would fail by chance.
        EXPECT_TRUE(eventually([&] { return task_count(pid) == 4; }));
        return std::move(child).value();
    }
    // The profile's server as the status service finds it: the game's executable inside the
    // installation, with the profile's marker.
    fs::path server_exe() const {
        return utils::win64_dir(install) / commands::server_executable_name(install.string());
    }
    // The marker is the whole argument: with tracking "cpuaff1234" the server is started with
    // "-ascpuaff1234".
    platform::ChildProcess start_server() { return start_thread_host({"-as" + tracking}, server_exe()); }
};

TEST_F(CpuAffinityCommands, StoresCoresAsSentAndCarriesThemInRunCmd) {
    const auto usable = cpu_usable_cores();
    // With a single core, high and low would be the same number, and the command refuses a core
    // that is listed twice.
    if (usable.size() < 2) GTEST_SKIP() << "this process may run on one core only: no two cores to order";
    // The higher core first: stored in the order sent, not sorted.
    const unsigned high = usable.back(), low = usable.front();
    const std::string sent = std::to_string(high) + "," + std::to_string(low);
    char mask[32];
    // The switch takes the cores as a hexadecimal bit mask in capitals without 0x. Cores 7 and 0
    // are stored as "7,0" but give 0x80 | 0x01, so "81". The ull suffix keeps the shift in 64
    // bits, where a plain int could not hold core 32.
    std::snprintf(mask, sizeof mask, "%llX", (1ull << high) | (1ull << low));
    EXPECT_EQ(call("set_profile_cpu_affinity", {{"profileUuid", "p1"}, {"cores", {high, low}}}), "null");
    EXPECT_EQ(stored("cpu_affinity_cores"), sent);
    EXPECT_EQ(call("get_profile_cpu_affinity", {{"profileUuid", "p1"}}), "[" + sent + "]");
    // The space and quote after the mask make sure that it ends there: a mask of "811" would not
    // pass for "81".
    EXPECT_THAT(run_cmd(), ::testing::HasSubstr(" /affinity " + std::string(mask) + " \""));
    EXPECT_THAT(run_cmd(), ::testing::HasSubstr("-as" + tracking));

    // An empty list clears the setting. The column becomes NULL, not an empty text, and both read
    // commands report that as an empty array.
    EXPECT_EQ(call("set_profile_cpu_affinity", {{"profileUuid", "p1"}, {"cores", Json::array()}}), "null");
    EXPECT_EQ(stored("cpu_affinity_cores"), "NULL");
    EXPECT_EQ(call("get_profile_cpu_affinity", {{"profileUuid", "p1"}}), "[]");
    EXPECT_EQ(call("get_all_profiles_cpu_affinity"),
              R"([{"uuid":"p1","name":"Island","cpu_affinity_cores":[]}])");
    // The switch has to vanish altogether, so clearing the cores must rebuild run.cmd just as
    // storing them does.
    EXPECT_THAT(run_cmd(), ::testing::Not(::testing::HasSubstr("/affinity")));

    // An unknown profile reads as nothing stored; storing for it fails on the run.cmd it has not.
    EXPECT_EQ(call("get_profile_cpu_affinity", {{"profileUuid", "nobody"}}), "[]");
    EXPECT_EQ(call("get_profile_process_priority", {{"profileUuid", "nobody"}}), "null");
    EXPECT_EQ(
        router.error_of("set_profile_cpu_affinity", {{"profileUuid", "nobody"}, {"cores", Json::array({1})}}),
        "Profile with UUID nobody not found");
}

TEST_F(CpuAffinityCommands, RefusesACoreTheMachineLacksOrAListedTwiceBeforeStoring) {
    const unsigned n = cpu_machine_cores();
    // This is the common tail of the messages: "this machine has 8 cores (0 to 7)" on eight cores,
    // "this machine has 1 core (0 to 0)" on one.
    const std::string has = "this machine has " + std::to_string(n) + (n == 1 ? " core" : " cores") +
                            " (0 to " + std::to_string(n - 1) + ")";
    // A valid core is stored first, so that a refused call which had stored or cleared something
    // anyway would show up as a change from "0".
    ASSERT_EQ(call("set_profile_cpu_affinity", {{"profileUuid", "p1"}, {"cores", Json::array({0})}}), "null");
    const std::string run_cmd_before = run_cmd();
    // The first case is one past the last core. The second uses the largest 32-bit value, which
    // would wrap to 0 if a check added one to it. The last puts another core between the two equal
    // ones, so comparing neighbours only would not find the repeat.
    const struct {
        Json cores;
        std::string error;
    } cases[] = {
        {Json::array({n}), "Core " + std::to_string(n) + " does not exist: " + has},
        {{0, 4294967295u}, "Core 4294967295 does not exist: " + has},
        {{0, 0}, "Core 0 is listed twice"},
        {{n - 1, 0, n - 1}, "Core " + std::to_string(n - 1) + " is listed twice"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(router.error_of("set_profile_cpu_affinity", {{"profileUuid", "p1"}, {"cores", c.cores}}),
                  c.error)
            << c.cores.dump();
        EXPECT_EQ(stored("cpu_affinity_cores"), "0") << c.cores.dump();
    }
    EXPECT_EQ(run_cmd(), run_cmd_before);
}

TEST_F(CpuAffinityCommands, ReadsStoredTextStrictlyForOneProfileAndLenientlyForTheList) {
    // The text is split at the commas and each piece is trimmed. The blank middle piece is
    // skipped, so ' 1, ,2 ' gives 1 and 2 without an error.
    router.run("UPDATE profiles SET cpu_affinity_cores = ' 1, ,2 ' WHERE uuid = 'p1'");
    EXPECT_EQ(call("get_profile_cpu_affinity", {{"profileUuid", "p1"}}), "[1,2]");
    EXPECT_EQ(call("get_all_profiles_cpu_affinity"),
              R"([{"uuid":"p1","name":"Island","cpu_affinity_cores":[1,2]}])");

    // The same text now meets both readers: the single profile's command stops with an error at x,
    // while the list command drops x, logs it and keeps 1 and 2. One damaged row thus does not
    // cost the page its whole list.
    router.run("UPDATE profiles SET cpu_affinity_cores = '1,x,2' WHERE uuid = 'p1'");
    LogCapture log(kCpuCommandsModule);
    EXPECT_EQ(router.error_of("get_profile_cpu_affinity", {{"profileUuid", "p1"}}),
              "Invalid core index 'x': invalid digit found in string");
    EXPECT_TRUE(
        log.contains("[CPU-AFFINITY] [Island (p1)] Failed to get CPU affinity: Invalid core index 'x'"));
    EXPECT_EQ(call("get_all_profiles_cpu_affinity"),
              R"([{"uuid":"p1","name":"Island","cpu_affinity_cores":[1,2]}])");
    EXPECT_TRUE(log.contains(
        "[CPU-AFFINITY] Invalid core index 'x' in stored affinity list: invalid digit found in string"));
}

TEST_F(CpuAffinityCommands, RefusesArgumentsOfTheWrongTypeBeforeTouchingTheProfile) {
    // The payloads hold a negative core, no cores at all, and 4294967296, which is one more than
    // 32 bits can hold. Only the presence of an error is checked, not its wording.
    for (const Json& payload :
         {Json{{"profileUuid", "p1"}, {"cores", Json::array({-1})}}, Json{{"profileUuid", "p1"}},
          Json{{"profileUuid", "p1"}, {"cores", Json::array({4294967296LL})}}})
        EXPECT_NE(router.error_of("set_profile_cpu_affinity", payload), "") << payload.dump();
    EXPECT_NE(router.error_of("apply_cpu_affinity_to_process", {{"pid", -3}, {"cores", Json::array({0})}}),
              "");
    EXPECT_EQ(stored("cpu_affinity_cores"), "NULL");
}

TEST_F(CpuAffinityCommands, StoresThePriorityUnchangedAndRunCmdMapsIt) {
    // The order of the cases counts. The empty text follows "realtime" and the null follows
    // "high", so both must really overwrite an earlier value to leave NULL. "realtime" is stored
    // as sent, yet run.cmd starts the server with /normal.
    const struct {
        Json sent;
        std::string stored, switch_text;
    } cases[] = {{"Above Normal", "Above Normal", "/abovenormal"},
                 {"realtime", "realtime", "/normal"},
                 {"", "NULL", "/normal"},
                 {"high", "high", "/high"},
                 {nullptr, "NULL", "/normal"}};
    for (const auto& c : cases) {
        EXPECT_EQ(call("set_profile_process_priority", {{"profileUuid", "p1"}, {"priority", c.sent}}),
                  "null");
        EXPECT_EQ(stored("process_priority"), c.stored) << c.sent.dump();
        // A NULL column is answered as JSON null, any other value as a quoted JSON string.
        EXPECT_EQ(call("get_profile_process_priority", {{"profileUuid", "p1"}}),
                  c.stored == "NULL" ? "null" : Json(c.stored).dump());
        // The quote in front closes the argument before the switch, and /min must follow directly,
        // so the position of the switch is checked along with its name.
        EXPECT_THAT(run_cmd(), ::testing::HasSubstr("\" " + c.switch_text + " /min ")) << c.sent.dump();
    }
    // The platform's own mapping has to agree with the switches in run.cmd, including the fall
    // back from realtime to normal.
    EXPECT_EQ(platform::priority_class_from_text("Above Normal"), platform::PriorityClass::AboveNormal);
    EXPECT_EQ(platform::priority_class_from_text("realtime"), platform::PriorityClass::Normal);
}

TEST_F(CpuAffinityCommands, PinsEveryThreadOfARunningServer) {
    auto child = start_server();
    const auto pid = child.pid();
    // The answer is 1 although the process has four threads, so it is no count of the threads that
    // were pinned. Those are checked one by one in the next step.
    EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", Json::array({0})}}), "1");
    EXPECT_THAT(allowed_cpu_lists(pid), ::testing::ElementsAre("0", "0", "0", "0"));
    {
        LogCapture log(kCpuCommandsModule);
        // Pinning again to the same core still counts as a success and answers 1, even though the
        // mask is found to be right already.
        EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", Json::array({0})}}), "1");
        EXPECT_TRUE(log.contains("already has correct affinity mask 0x1"));
        EXPECT_TRUE(log.contains("[CPU-AFFINITY] Successfully applied affinity to 1 threads for PID " +
                                 std::to_string(pid)));
    }
    // Cores 64 and 65 have no bit in a 64-bit mask. As nothing is left after dropping them, this
    // is an error, whereas an empty list is no error and answers 0.
    EXPECT_EQ(router.error_of("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", {64, 65}}}),
              "No valid cores specified for single processor group");
    EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", Json::array()}}), "0");

    const unsigned cores = cpu_machine_cores();
    if (cores >= 2) {
        const unsigned last = cores - 1;
        EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", {last, 0}}}), "1");
        // The kernel writes neighbouring cores as a range: on two cores the list reads "0-1", on
        // eight it reads "0,7".
        const std::string both = last == 1 ? "0-1" : "0," + std::to_string(last);
        EXPECT_THAT(allowed_cpu_lists(pid), ::testing::Each(both));
    }
    // The first missing core must still have a bit in the mask, or the call would fail earlier
    // with the message about valid cores. On eight cores the mask is 0x100, which names no
    // existing processor, and Linux answers EINVAL, number 22.
    if (cores < 64) {
        // A core this machine does not have is refused by the system, as on Windows.
        EXPECT_THAT(
            router.error_of("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", Json::array({cores})}}),
            ::testing::StartsWith("SetProcessAffinityMask failed for PID " + std::to_string(pid) +
                                  ": Invalid argument (os error 22)"));
    }

    // The next check relies on the process being gone, so a failed kill ends the test here.
    ASSERT_TRUE(child.kill_group().ok());
    EXPECT_EQ(router.error_of("apply_cpu_affinity_to_process", {{"pid", pid}, {"cores", Json::array({0})}}),
              "Process " + std::to_string(pid) + " is not a managed game server");
}

TEST_F(CpuAffinityCommands, PinsNoProcessButTheDatabasesServers) {
    TempDir elsewhere("cpu-elsewhere");
    // The copy keeps the file name and a Win64 parent folder, so only its place outside the
    // installation tells it apart from the real server.
    const fs::path outside = elsewhere.path() / "Win64" / server_exe().filename();
    // A genuine server runs during all the refusals, so none of them can be explained by the
    // profile having no server. It is pinned at the end to show that it was accepted all along.
    auto server = start_server();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        fs::path exe;  // empty: the stand-in under its own name
    };
    // Each case breaks one condition and keeps the others. The marker with an x appended begins
    // with the profile's own marker, so comparing only the beginning would wrongly accept it.
    const Case cases[] = {
        {"a program of another name with the marker", {"-as" + tracking}, {}},
        {"the server's program without a marker", {"-log"}, server_exe()},
        {"the server's program with another profile's marker", {"-as" + tracking + "x"}, server_exe()},
        {"the server's program with the marker outside the installation", {"-as" + tracking}, outside},
    };
    for (const auto& c : cases) {
        auto other = start_thread_host(c.args, c.exe);
        const std::string pid = std::to_string(other.pid());
        EXPECT_EQ(router.error_of("apply_cpu_affinity_to_process",
                                  {{"pid", other.pid()}, {"cores", Json::array({0})}}),
                  "Process " + pid + " is not a managed game server")
            << c.what;
        // The error alone would not prove that the process was left alone, so the affinity of its
        // threads is read as well.
        EXPECT_THAT(allowed_cpu_lists(other.pid()), ::testing::Not(::testing::Contains("0"))) << c.what;
        ASSERT_TRUE(other.kill_group().ok());
    }
    // The test program itself is an ordinary process that belongs to no profile, and pinning it
    // would also slow down the tests that follow.
    const auto self = static_cast<std::uint32_t>(::getpid());
    EXPECT_EQ(router.error_of("apply_cpu_affinity_to_process", {{"pid", self}, {"cores", Json::array({0})}}),
              "Process " + std::to_string(self) + " is not a managed game server");
    // The marker in another letter case is still the profile's, as the status service reads it.
    auto upper = start_thread_host({"-AS" + tracking}, server_exe());
    EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", upper.pid()}, {"cores", Json::array({0})}}),
              "1");
    EXPECT_EQ(call("apply_cpu_affinity_to_process", {{"pid", server.pid()}, {"cores", Json::array({0})}}),
              "1");
}

TEST_F(CpuAffinityCommands, PinsTheServerThatCarriesTheProfilesMarker) {
    // A profile without cores answers 0 whether a server runs or not.
    EXPECT_EQ(call("apply_cpu_affinity_by_tracking_id", {{"trackingId", tracking}}), "0");
    // An unknown tracking id gives the same 0 as a profile without cores, not an error.
    EXPECT_EQ(call("apply_cpu_affinity_by_tracking_id", {{"trackingId", "no-such-profile"}}), "0");

    const unsigned last = cpu_machine_cores() - 1;
    ASSERT_EQ(call("set_profile_cpu_affinity", {{"profileUuid", "p1"}, {"cores", Json::array({last})}}),
              "null");
    ASSERT_EQ(call("set_profile_process_priority", {{"profileUuid", "p1"}, {"priority", "Below Normal"}}),
              "null");
    // With cores stored, a server that is not running becomes an error. The stored cores are
    // therefore looked at before the process is searched for.
    EXPECT_EQ(router.error_of("apply_cpu_affinity_by_tracking_id", {{"trackingId", tracking}}),
              "No process found with tracking ID: " + tracking);

    // The server's executable is the many-threaded stand-in, launched from the rebuilt run.cmd.
    const fs::path exe = utils::win64_dir(install) / commands::server_executable_name(install.string());
    fs::create_directories(exe.parent_path());
    fs::copy_file(std::string(VAM_FAKES_DIR) + "/thread_host", exe);
    // This is declared before the launch so that a failed ASSERT further down, which returns at
    // once, still ends the server through the destructor.
    CpuLaunchedServer server;
    auto launched = platform::launch_run_cmd(utils::run_cmd_path(install), install);
    ASSERT_TRUE(launched.ok()) << launched.error();
    server.pid = *launched;
    ASSERT_TRUE(eventually([&] { return task_count(server.pid) == 4; }));
    errno = 0;
    // "Below Normal" becomes a nice value of 10 on the launched process.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, server.pid), 10);
    // No apply command has succeeded yet, so the pinning seen here comes from the switch in
    // run.cmd alone.
    EXPECT_THAT(allowed_cpu_lists(server.pid), ::testing::Each(std::to_string(last)));

    // The column is changed directly, which leaves run.cmd with its old mask. The command must
    // take the cores from the database to arrive at core 0.
    router.run("UPDATE profiles SET cpu_affinity_cores = '0' WHERE uuid = 'p1'");
    LogCapture log(kCpuCommandsModule);
    EXPECT_EQ(call("apply_cpu_affinity_by_tracking_id", {{"trackingId", tracking}}), "1");
    EXPECT_TRUE(log.contains("[CPU-AFFINITY] Found process PID " + std::to_string(server.pid) +
                             " for tracking ID " + tracking));
    EXPECT_THAT(allowed_cpu_lists(server.pid), ::testing::Each("0"));
}

TEST_F(CpuAffinityCommands, ReportsTheMachinesLayout) {
    const auto cores = std::to_string(cpu_machine_cores());
    EXPECT_EQ(call("get_cpu_core_count"), cores);
    // Up to 64 cores form a single group, listed as its number and its core count: [[0,8]] on
    // eight cores. Larger machines are not checked.
    if (cpu_machine_cores() <= 64) EXPECT_EQ(call("get_processor_groups"), "[[0," + cores + "]]");
}

}  // namespace
}  // namespace vam::test
