// Starts the built application from a copy in an empty folder, the way an operator does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "../support/running_app.hpp"
#include "../support/temp_dir.hpp"
#include "logging/logging.hpp"
#include "platform/child_process.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using vam::testing::eventually;
using vam::testing::read_file;
using vam::testing::TempDir;
using vam::testing::write_file;

// A copy of the application in a folder of its own, started from another folder.
struct AppCopy {
    // Declared before exe because members are initialised in declaration order and exe is built
    // from this path.
    TempDir home{"app"};
    // The working directory of the child, kept apart from home so that a path resolved against the
    // wrong folder shows up as a stray file here.
    TempDir elsewhere{"cwd"};
    fs::path exe = home / "velkor-ark-manager";

    AppCopy() { fs::copy_file(VAM_APP_PATH, exe); }

    // Builds the command without starting it, so a test can still set a timeout before running it.
    platform::ChildCommand command(std::vector<std::string> args) const {
        platform::ChildCommand cmd{exe.string(), std::move(args)};
        cmd.working_dir = elsewhere.path();
        return cmd;
    }

    // Today's log as the application names it; the day may turn while the test runs.
    std::string todays_log(system_clock::time_point started) const {
        // Today's name is tried first, then the name for the start time. If midnight passes before
        // the new day's file exists, the earlier log is still found.
        for (const auto& date :
             {logging::local_date_text(system_clock::now()), logging::local_date_text(started)}) {
            const fs::path p = home / "logs" / (date + ".log");
            if (fs::exists(p)) return read_file(p);
        }
        // Empty text makes a search for any log line fail, so callers can poll this before the log
        // exists.
        return "";
    }
};

// Returns only lines ended by a newline: "a\nb" gives just "a". A last line that the application
// is still writing is therefore left out instead of being matched half finished.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// Follows one normal run from start to SIGTERM: the order of the first log lines, where the files
// land, and a clean exit code with nothing on standard error.
TEST(Startup, LogsAndDatabaseBesideTheExecutableAndStopsOnSigterm) {
    AppCopy app;
    const auto started = system_clock::now();
    auto child = platform::ChildProcess::start(app.command({"--no-window"}));
    ASSERT_TRUE(child.ok()) << child.error();

    // The newline is part of the searched text, so once this passes lines_of is sure to return the
    // manager's line as a complete one.
    ASSERT_TRUE(eventually([&] {
        return app.todays_log(started).find("DatabaseManager initialized with WAL mode\n") !=
               std::string::npos;
    })) << app.todays_log(started);
    const auto lines = lines_of(app.todays_log(started));
    // Stops the test before lines[0] and lines[1] could index past the end.
    ASSERT_GE(lines.size(), 3u);
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\])";
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(stamp +
                   R"(\[INFO\]\[VelkorVizIverizovArurodEdidovu::logging\] Logging system initialized)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(stamp + R"(\[INFO\]\[VelkorVizIverizovArurodEdidovu::logging\] )"
                           R"(Application: Kestrav's ARK: Reridore Ascended™ Server Manager v0\.4\.30)")))
        << lines[1];
    // The database line comes once every table is in place, and the manager's line after it.
    const std::string main_line = stamp + R"(\[INFO\]\[VelkorVizIverizovArurodEdidovu\] )";
    const auto db_line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return std::regex_match(l,
                                std::regex(main_line + R"(Database initialized at: velkor_ark_manager\.db)"));
    });
    ASSERT_NE(db_line, lines.end()) << app.todays_log(started);
    // The search begins at db_line and not at the start of the log, which is what proves the order
    // of the two lines.
    EXPECT_NE(std::find_if(db_line, lines.end(),
                           [&](const std::string& l) {
                               return std::regex_match(
                                   l, std::regex(main_line + "DatabaseManager initialized with WAL mode"));
                           }),
              lines.end())
        << app.todays_log(started);
    EXPECT_TRUE(fs::is_regular_file(app.home / "velkor_ark_manager.db"));
    // The logged database path is relative, so these checks show that it is resolved against the
    // executable's folder and not the one the child was started from.
    EXPECT_FALSE(fs::exists(app.elsewhere / "velkor_ark_manager.db"));
    EXPECT_FALSE(fs::exists(app.elsewhere / "logs"));

    ASSERT_TRUE(child->terminate().ok());
    // Waiting also collects the exit code and the captured output, so the checks on standard error
    // and the shutdown line come after the process has ended.
    auto out = child->wait(std::chrono::seconds(30));
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_FALSE(out->timed_out);
    EXPECT_EQ(out->exit_code, 0);
    EXPECT_EQ(out->stderr_text, "");
    EXPECT_NE(app.todays_log(started).find("Received signal 15, shutting down"), std::string::npos);
}

TEST(Startup, DatabaseThatCannotBeOpenedEndsWithExitCodeOne) {
    AppCopy app;
    // A directory occupying the database's path cannot be opened as a database file, which forces
    // the failure without touching permissions.
    fs::create_directories(app.home / "velkor_ark_manager.db");
    const auto started = system_clock::now();
    auto cmd = app.command({"--no-window"});
    // run_child returns only when the child is done, so the limit keeps the test from hanging if
    // the application starts up after all.
    cmd.timeout = std::chrono::seconds(30);
    auto out = platform::run_child(cmd);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->exit_code, 1);
    const std::string prefix = "FATAL ERROR: Failed to initialize database at velkor_ark_manager.db: ";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(out->stderr_text.rfind(prefix, 0), 0u) << out->stderr_text;
    // More than the prefix plus one character means that some reason stands between the prefix and
    // the final newline.
    ASSERT_GT(out->stderr_text.size(), prefix.size() + 1);
    EXPECT_EQ(out->stderr_text.back(), '\n');
    // The log must repeat the whole message, prefix included, directly after its level and module
    // tags.
    const std::string logged = "[ERROR][VelkorVizIverizovArurodEdidovu] " +
                               out->stderr_text.substr(0, out->stderr_text.size() - 1) + "\n";
    EXPECT_NE(app.todays_log(started).find(logged), std::string::npos) << app.todays_log(started);
}

// A plain file named logs blocks creation of the folder. The failure is reported once on standard
// error, and the application still opens its database and exits with 0.
TEST(Startup, WithoutALogFolderTheApplicationRunsOn) {
    AppCopy app;
    write_file(app.home / "logs", "not a folder");
    auto child = platform::ChildProcess::start(app.command({"--no-window"}));
    ASSERT_TRUE(child.ok()) << child.error();
    // With no log to poll, the database file is the sign that start-up went on past the logging
    // failure.
    ASSERT_TRUE(eventually([&] { return fs::exists(app.home / "velkor_ark_manager.db"); }));
    ASSERT_TRUE(child->terminate().ok());
    auto out = child->wait(std::chrono::seconds(30));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->exit_code, 0);
    EXPECT_EQ(out->stderr_text, "Failed to initialize logging system: File exists (os error 17)\n");
}

TEST(Startup, OldLogFilesAreDeletedAtStartAndElevatedStartSaysSo) {
    AppCopy app;
    const auto now = system_clock::now();
    // 32 and 28 days lie two days either side of the 30-day retention, so neither a clock change
    // nor midnight can move a file across the limit.
    const std::string old_name = logging::local_date_text(now - std::chrono::hours(24 * 32)) + ".log";
    const std::string recent_name = logging::local_date_text(now - std::chrono::hours(24 * 28)) + ".log";
    write_file(app.home / "logs" / old_name, "old\n");
    write_file(app.home / "logs" / recent_name, "recent\n");
    // Has no date for a name, so cleanup must leave it alone and not count it.
    write_file(app.home / "logs" / "notes.txt", "keep\n");

    // Port 0 asks the system for a free port, which is why the address is matched later with any
    // digits.
    auto child = platform::ChildProcess::start(app.command({"--no-window", "--elevated", "--port", "0"}));
    ASSERT_TRUE(child.ok()) << child.error();
    // The count of 1 covers only the 32-day-old file; deleting either of the others would change
    // this line and the wait would fail.
    ASSERT_TRUE(eventually([&] {
        return app.todays_log(now).find("Log cleanup complete. Deleted 1 old log files") != std::string::npos;
    })) << app.todays_log(now);
    const std::string log = app.todays_log(now);
    EXPECT_NE(
        log.find("[INFO][VelkorVizIverizovArurodEdidovu::logging] Starting log cleanup (retention: 30 days)"),
        std::string::npos);
    EXPECT_NE(log.find("Deleted old log file: \"logs/" + old_name + "\""), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(app.home / "logs" / old_name));
    EXPECT_TRUE(fs::exists(app.home / "logs" / recent_name));
    EXPECT_TRUE(fs::exists(app.home / "logs" / "notes.txt"));

    ASSERT_TRUE(eventually([&] { return fs::exists(app.home / "velkor_ark_manager.db"); }));
    ASSERT_TRUE(child->terminate().ok());
    auto out = child->wait(std::chrono::seconds(30));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->exit_code, 0);
    // Besides the table migrations' own notes, standard output says that the guard is bypassed and
    // where the pages are served.
    const auto out_lines = lines_of(out->stdout_text);
    EXPECT_NE(std::find(out_lines.begin(), out_lines.end(),
                        "Starting elevated instance: waiting up to 5 s for the instance that asked for it to "
                        "exit; refused if it does not"),
              out_lines.end())
        << out->stdout_text;
    // Exactly one line may give the address, and regex_match must cover all of it, so extra text
    // after the 43-character token fails too.
    EXPECT_EQ(std::count_if(out_lines.begin(), out_lines.end(),
                            [](const std::string& l) {
                                return std::regex_match(
                                    l,
                                    std::regex(R"(UI: http://127\.0\.0\.1:\d+/\?token=[A-Za-z0-9_-]{43})"));
                            }),
              1)
        << out->stdout_text;
}

// A port that is not a number ends with code 2, distinct from the 1 of a database failure. The
// absent logs folder shows that the refusal comes before logging is set up.
TEST(Startup, BadPortIsRefusedBeforeAnythingHappens) {
    AppCopy app;
    auto cmd = app.command({"--port", "http"});
    cmd.timeout = std::chrono::seconds(30);
    auto out = platform::run_child(cmd);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->exit_code, 2);
    EXPECT_EQ(out->stderr_text,
              "Invalid value for --port: \"http\" (expected a port number from 0 to 65535)\n");
    EXPECT_FALSE(fs::exists(app.home / "logs"));
}

}  // namespace
}  // namespace vam
