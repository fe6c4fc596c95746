// Installing a server through the shared server cache, as the pages do it: POST /ipc and the events
// on /events, with the SteamCMD and robocopy stand-ins as real children.
#include <gmock/gmock.h>

#include <thread>

#include "commands/run_cmd_commands/support.hpp"
#include "model/error_text.hpp"
#include "steamcmd_fixture.hpp"
#include "utils/install_paths.hpp"

namespace vam::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class SteamCmdInstall : public SteamCmdFixture {
  protected:
    // The download step fills this folder and the copy step reads from it, so a file a test puts
    // here beforehand is copied into the installation as well.
    fs::path server_cache = home.path() / "cache" / "ark_server";

    Json args_for(const fs::path& install) {
        return Json{{"cacheDirectory", cache}, {"installPath", install.string()}};
    }
    // Filtering by install path keeps the events of two simultaneous installations apart.
    std::vector<Json> progress_of(const fs::path& install) {
        return pushed_for("installation_progress", "installPath", install.string());
    }
};

// Follows one installation from download to start script. Messages with a computed percentage
// depend on the tool's output and are only checked for their range, while the fixed ones are
// compared exactly and in order.
TEST_F(SteamCmdInstall, DownloadsCopiesValidatesAndWritesTheStartScript) {
    install_steamcmd();
    // A fourth file in the cache besides the executable, the manifest and version.txt.
    write_file(server_cache / "ShooterGame" / "Content" / "pak.pak", std::string(2000, 'p'));
    const fs::path install = home.path() / "servers" / "island";
    add_profile("p-1", install.string(), "0123456789abcdef0123456789abcdef");

    EXPECT_EQ(invoke("install_ark_server", args_for(install)).second, "null");

    // The reply can overtake the events. They are pushed in order, so once "Complete" is the last
    // one, everything before it has arrived too.
    ASSERT_TRUE(eventually([&] {
        auto p = progress_of(install);
        return !p.empty() && p.back()["step"] == "Complete";
    }));
    std::vector<std::string> fixed;
    std::vector<double> copying;
    for (const auto& e : progress_of(install)) {
        const std::string step = e["step"], message = e["message"];
        // Recognises texts such as "Downloading server files... 50.0%", which end in a percent
        // sign, and those that carry details in brackets after the percentage.
        const bool computed = message.back() == '%' || message.find("% (") != std::string::npos;
        if (step == "Downloading Server Files" && computed) {
            // The download owns the range up to 70, the value of the fixed message that closes it;
            // going beyond would make the bar jump back.
            EXPECT_LE(e["progress"].get<double>(), 70.0);
            continue;
        }
        // A reverse search limited to position 0 is a test for a prefix.
        if (message.rfind("Copying files... ", 0) == 0) {
            copying.push_back(e["progress"].get<double>());
            continue;
        }
        if (step == "Verifying Installation" && computed) {
            // Validation moves between 95, where the copy ended, and 99, where the start script is
            // announced.
            EXPECT_GE(e["progress"].get<double>(), 95.0);
            EXPECT_LE(e["progress"].get<double>(), 99.0);
            continue;
        }
        fixed.push_back(step + "|" + e["progress"].dump() + "|" + message);
    }
    // Compares count and order, so an additional, missing or swapped message fails the test.
    EXPECT_THAT(fixed, ::testing::ElementsAre(
                           "Downloading Server Files|0|Starting download to cache...",
                           "Downloading Server Files|70|Server files downloaded successfully!",
                           "Installing Server|75|Copying server files from cache...",
                           "Installing Server|95|File copy complete",
                           "Verifying Installation|95|Verifying installation integrity with SteamCMD...",
                           "Finalizing|99|Creating server startup script...",
                           "Complete|100|Installation completed successfully!"));
    // The copy covers 75 to 95. With four files each adds 20 / 4 = 5, which gives 80, 85, 90 and
    // 95; another file in the cache would change these numbers.
    EXPECT_THAT(copying, ::testing::ElementsAre(80.0, 85.0, 90.0, 95.0));

    const auto runs = invocations();
    // One run downloads into the cache and one validates the installed copy.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], Json::parse(R"(["+force_install_dir",")" + server_cache.string() +
                                   R"(","+login","anonymous","+app_update","2430930","validate","+quit"])"));
    // Element 1 is the folder that follows +force_install_dir, here the server's own folder
    // instead of the cache.
    EXPECT_EQ(runs[1][1], install.string());
    const std::string stamp = read_file(server_cache / "version.txt");
    // The expression has to match the whole text, so an empty stamp or a trailing newline fails.
    EXPECT_THAT(stamp, ::testing::MatchesRegex("[0-9]+"));
    EXPECT_EQ(read_file(install / "version.txt"), stamp);
    EXPECT_TRUE(fs::exists(install / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe"));
    // The request carries no tracking id: it is found through the profile whose install path
    // matches.
    EXPECT_THAT(read_file(utils::run_cmd_path(install)), HasSubstr("0123456789abcdef0123456789abcdef"));
    auto logs = pushed_for("steamcmd_log_line", "installPath", install.string());
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back()["line"], "Verification complete - installation integrity confirmed");

    // A path no profile has gets the fallback id; a start script already there is kept.
    const fs::path other = home.path() / "servers" / "unowned";
    EXPECT_EQ(invoke("install_ark_server", args_for(other)).second, "null");
    EXPECT_THAT(read_file(utils::run_cmd_path(other)),
                HasSubstr(commands::fallback_tracking_id(other.string())));
    write_file(utils::run_cmd_path(install), "kept");
    EXPECT_EQ(invoke("install_ark_server", args_for(install)).second, "null");
    EXPECT_EQ(read_file(utils::run_cmd_path(install)), "kept");
}

// Every failing run here exits with 0, so the failure can only come from what the run printed. The
// reply quotes the exit code and the output.
TEST_F(SteamCmdInstall, FailurePhrasesFailTheirStepWhateverTheExitCode) {
    const fs::path install = home.path() / "servers" / "a";
    // No subscription: the download fails.
    install_steamcmd({R"({"outcome":"no_subscription","exit":0,"write_exe":false})"});
    EXPECT_THAT(error_of("install_ark_server", args_for(install)),
                StartsWith("SteamCMD failed to download ARK server to cache\nExit code: 0\nSTDOUT: "));
    // SteamCMD's own "Error!" line fails the download too, exit code 0 or not.
    set_scenario({R"({"outcome":"0x402","exit":0})"});
    EXPECT_THAT(error_of("install_ark_server", args_for(install)),
                StartsWith("SteamCMD failed to download ARK server to cache\nExit code: 0\nSTDOUT: "));
    // The validation reports a broken app state while exiting 0: the install fails.
    set_scenario({R"({"outcome":"success"})", R"({"outcome":"0x602","exit":0})"});
    fs::remove(steamcmd / "invocations.log");
    const std::string e = error_of("install_ark_server", args_for(install));
    EXPECT_THAT(e, StartsWith("SteamCMD verification failed\nExit code: 0\nSTDOUT: "));
    EXPECT_THAT(e, HasSubstr("Error! App '2430930' state is 0x602 after update job."));
    // The closing log line may arrive after the reply, so it is awaited before the log is read as
    // a whole below.
    ASSERT_TRUE(eventually([&] {
        auto l = pushed_for("steamcmd_log_line", "installPath", install.string());
        return !l.empty() && l.back()["line"] == "Verification failed!";
    }));
    auto logs = pushed_for("steamcmd_log_line", "installPath", install.string());
    EXPECT_EQ(logs.back()["source"], "stderr");
    // The whole log is searched, since a success line followed by a failure line would mislead
    // just as much.
    for (const auto& l : logs)
        EXPECT_NE(l["line"], "Verification complete - installation integrity confirmed");
}

// SteamCMD is deliberately not installed here. The check precedes the first progress event and the
// creation of the install folder, so a refusal leaves no trace.
TEST_F(SteamCmdInstall, MissingSteamCmdFailsBeforeAnythingHappens) {
    const fs::path install = home.path() / "servers" / "never";
    EXPECT_EQ(error_of("install_ark_server", args_for(install)),
              "SteamCMD not found at expected location: " + (steamcmd / "steamcmd.exe").string());
    EXPECT_FALSE(fs::exists(install));
    EXPECT_TRUE(progress_of(install).empty());
}

TEST_F(SteamCmdInstall, AwkwardOutputIsReadThroughAndTheStepsGoOn) {
    // CRLF endings, every line twice, bytes that are no UTF-8 and 1 MiB on standard error.
    install_steamcmd(
        {R"({"crlf":true,"repeat":2,"non_utf8":true,"stderr_bytes":1048576,"download_lines":1})"});
    const fs::path install = home.path() / "servers" / "noisy";
    EXPECT_EQ(invoke("install_ark_server", args_for(install)).second, "null");
    std::vector<std::string> lines;
    for (const auto& l : pushed_for("steamcmd_log_line", "installPath", install.string()))
        lines.push_back(l["line"]);
    // The expected bytes are U+FFFD in UTF-8, the replacement character: invalid input is replaced
    // rather than dropped, because JSON text has to be valid UTF-8.
    EXPECT_THAT(lines, ::testing::Contains("Bad bytes \xEF\xBF\xBD\xEF\xBF\xBD here"));
    for (const auto& l : lines) EXPECT_EQ(l.find('\r'), std::string::npos) << l;
    // A repeated line is sent once as a log line by each run, but both copies report download progress.
    const std::string first = " Update state (0x61) downloading, progress: 50.00 (1365 / 2730)";
    // Each run prints the line twice but logs it once, so the download and the validation together
    // give two. Log lines are sent trimmed, hence the trimmed comparison.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(trim_whitespace(first))), 2);
    int reports = 0;
    // Progress is not reduced to distinct lines: 1365 of 2730 is 50.0%, and both copies printed by
    // the download run report it.
    for (const auto& e : progress_of(install)) reports += e["message"] == "Downloading server files... 50.0%";
    EXPECT_EQ(reports, 2);
}

// Lowers one limit at a time and restores the previous one, so that each timeout can have only one
// cause.
TEST_F(SteamCmdInstall, RunsPastTheirLimitsAreKilledAndFailTheStep) {
    const fs::path install = home.path() / "servers" / "slow";
    set_limits([](auto& l) { l.steamcmd_silence = 300ms; });
    install_steamcmd({R"({"silent_ms":60000})"});
    // The durations in these messages are fixed text and do not follow the registered limit, which
    // is 300 ms here.
    EXPECT_EQ(error_of("install_ark_server", args_for(install)),
              "SteamCMD cache download timed out (no output for 10 minutes)");
    EXPECT_TRUE(eventually([&] { return no_steamcmd_left(); }));

    // Silence goes back to 20 s, so the 500 ms limit on the whole run is the one that expires.
    set_limits([](auto& l) {
        l.steamcmd_silence = 20s;
        l.steamcmd_total = 500ms;
    });
    set_scenario({R"({"overrun_ms":60000})"});
    EXPECT_EQ(error_of("install_ark_server", args_for(install)),
              "SteamCMD cache download timed out after 2 hours");
    EXPECT_TRUE(eventually([&] { return no_steamcmd_left(); }));

    // The download now has time to finish, which is needed to reach the copy at all.
    set_limits([](auto& l) {
        l.steamcmd_total = 20s;
        l.copy_total = 500ms;
    });
    set_scenario({});
    // The copy tool is a child process and takes its delay from the environment: 60 s against a
    // limit of 500 ms.
    test::ScopedEnv slow_copy("VAM_FAKE_ROBOCOPY_SLEEP_MS", "60000");
    EXPECT_EQ(error_of("install_ark_server", args_for(install)),
              "Failed to copy cached files to install directory: robocopy timed out after 2 hours");
}

TEST_F(SteamCmdInstall, TwoInstallationsDownloadOneAfterTheOther) {
    // The pause of 400 ms keeps the first installation busy long enough for the second to meet it.
    install_steamcmd({R"({"sleep_ms":400})"});
    const fs::path a = home.path() / "servers" / "a", b = home.path() / "servers" / "b";
    std::pair<long, std::string> first;
    // invoke blocks until the command has ended, so the first call needs a thread of its own.
    std::thread t([&] { first = invoke("install_ark_server", args_for(a)); });
    // Waiting for the first event of a makes sure it has begun before b is requested.
    ASSERT_TRUE(eventually([&] { return !progress_of(a).empty(); }));
    auto second = invoke("install_ark_server", args_for(b));
    // first is written by the thread and may be read only after the join.
    t.join();
    EXPECT_EQ(first.second, "null");
    EXPECT_EQ(second.second, "null");
    // Two installations with a download and a validation each make four runs.
    EXPECT_EQ(invocations().size(), 4u);
    EXPECT_FALSE(fs::exists(steamcmd / "overlaps.log")) << read_file(steamcmd / "overlaps.log");
    // Without this event the runs might have been in sequence by chance; it shows that b really
    // had to wait.
    EXPECT_TRUE(eventually([&] {
        for (const auto& e : progress_of(b))
            if (e["message"] == "Waiting for SteamCMD...") return true;
        return false;
    }));
}

}  // namespace
}  // namespace vam::testing
