#include "commands/steamcmd_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/database_fixture.hpp"
#include "../support/loopback_http.hpp"
#include "../support/temp_dir.hpp"
#include "../support/zip_builder.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;
namespace scc = vam::commands::steamcmd_commands;
using vam::test::LoopbackHttp;
using vam::testing::TempDir;
using vam::testing::ZipBuilder;

namespace {

using vam::test::slurp;

std::string fake_steamcmd() {
    return slurp(fs::path(VAM_FAKES_DIR) / "steamcmd");
}

// Counts the runs whose only argument was +quit; other calls in the log don't match the line. If
// the file doesn't exist, the loop reads nothing and the answer is 0, which is what the tests
// expect of a program that never ran.
std::size_t runs(const fs::path& steamcmd_dir) {
    std::ifstream in(steamcmd_dir / "invocations.log");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line == R"(["+quit"])";
    return n;
}

// Installs the stand-in into a cache directory directly, with a scenario.
void place_steamcmd(const std::string& cache, const std::string& scenario) {
    const fs::path dir = scc::layout::steamcmd_dir(cache);
    fs::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement. That matters because Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(dir / "steamcmd.exe", std::ios::binary) << fake_steamcmd();
    fs::permissions(dir / "steamcmd.exe", fs::perms::owner_all);
    std::ofstream(dir / "scenario.jsonl") << scenario;
}

// Holds a fresh cache folder and the loopback server for each test. `cache` and `dir` are not
// constant, because one test moves them to a new folder for each case; they must be changed
// together, since the install reads the first and the checks the second.
class SteamCmdBootstrap : public ::testing::Test {
  protected:
    TempDir cache_dir{"steamcmd-cache"};
    std::string cache = cache_dir.path().string();
    fs::path dir = scc::layout::steamcmd_dir(cache);
    LoopbackHttp http{404};

    // Sends the download to the loopback server, which the address rules allow over plain HTTP,
    // and cuts the pause between two looks for the libraries to 10 ms.
    scc::BootstrapOptions options() const {
        scc::BootstrapOptions o;
        o.download_base = http.base();
        o.library_pause = std::chrono::milliseconds(10);
        return o;
    }
    // Has to run before `install`, since until then the server answers the installer path with
    // 404.
    void serve_zip(const std::string& scenario, std::string extra_name = "", std::string extra = "") {
        ZipBuilder zip;
        zip.add("steamcmd.exe", fake_steamcmd()).add("scenario.jsonl", scenario);
        if (!extra_name.empty()) zip.add(extra_name, extra);
        http.set(scc::kInstallerPath, {200, zip.build()});
    }
    // Blocks until the coroutine has ended, so the checks after it see the final state of the
    // folder and the log.
    vam::Status install(scc::BootstrapOptions o) {
        return vam::block_on(scc::ensure_steamcmd_installed(cache, std::move(o)));
    }
};

}  // namespace

TEST(SteamCmdEntryNames, WindowsAndPosixRulesWithTheLevelWalk) {
    struct Case {
        std::string name;
        std::optional<std::string> joined;
    };
    // Names are followed level by level: a/../b goes down and up again and ends at b, while
    // a/../../b would climb above the install folder and is refused. A backslash parts levels just
    // as a slash does. Drive letters, network shares, rooted names, an embedded NUL and a name
    // with nothing in it are refused whatever the platform. The explicit length of 3 keeps the
    // NUL, at which a plain literal would end.
    const std::vector<Case> cases = {
        {"steamcmd.exe", "steamcmd.exe"},
        {"a/../b", "b"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./x/./y", "x/y"},
        {"../b", std::nullopt},
        {"a/../../b", std::nullopt},
        {"..\\b", std::nullopt},
        {"C:\\x", std::nullopt},
        {"C:x", std::nullopt},
        {"\\\\server\\share\\x", std::nullopt},
        {"//server/share/x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\root.txt", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = scc::safe_entry_path(c.name);
        if (c.joined) {
            ASSERT_TRUE(got) << c.name;
            // The generic form uses forward slashes on every platform, so one expected text is
            // enough.
            EXPECT_EQ(got->generic_string(), *c.joined) << c.name;
        } else {
            EXPECT_FALSE(got) << c.name;
        }
    }
}

TEST(SteamCmdDownloadAddress, HttpsOnlyWithLoopbackForTests) {
    EXPECT_TRUE(scc::download_base_allowed("https://steamcdn-a.akamaihd.net"));
    // The scheme is compared without regard to letter case.
    EXPECT_TRUE(scc::download_base_allowed("HTTPS://host"));
    EXPECT_TRUE(scc::download_base_allowed("http://127.0.0.1:8080"));
    EXPECT_TRUE(scc::download_base_allowed("http://localhost"));
    EXPECT_FALSE(scc::download_base_allowed("http://steamcdn-a.akamaihd.net"));
    // The host has to match as a whole: this one merely begins like the loopback address and
    // belongs to a different machine.
    EXPECT_FALSE(scc::download_base_allowed("http://127.0.0.1.example.com"));
    // Loopback makes an exception for plain HTTP only, not for other schemes.
    EXPECT_FALSE(scc::download_base_allowed("ftp://127.0.0.1"));
    EXPECT_FALSE(scc::download_base_allowed("https://"));
}

TEST_F(SteamCmdBootstrap, InstallsFromTheArchiveSkippingHostileNamesAndRunsTwiceAfterSelfUpdate) {
    ZipBuilder zip;
    // Entries count from 0, so the two refused names are entries 1 and 2, the numbers looked for
    // in the output below. The fourth name goes into "sub" and out again, so its file lands
    // directly in the install folder.
    zip.add("steamcmd.exe", fake_steamcmd())
        .add("../evil", "x")
        .add("C:\\x", "x")
        .add("sub\\..\\kept.txt", "kept")
        .add("scenario.jsonl", "{\"exit\":7}\n{\"exit\":0}\n");
    http.set(scc::kInstallerPath, {200, zip.build()});
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    ::testing::internal::CaptureStdout();
    auto r = install(options());
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok()) << r.error();
    // A refused name is skipped with a printed note, and the rest of the archive is still
    // unpacked.
    EXPECT_NE(out.find("Skipping invalid file path in zip entry 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Skipping invalid file path in zip entry 2"), std::string::npos);
    EXPECT_FALSE(fs::exists(cache_dir.path() / "evil"));
    EXPECT_EQ(slurp(dir / "kept.txt"), "kept");
    // The downloaded archive isn't left behind next to what was unpacked from it.
    EXPECT_FALSE(fs::exists(dir / "steamcmd.zip"));
    // The first run ends with code 7 and its banner, which leads to a second run; that one ends
    // with 0 and closes the install.
    EXPECT_EQ(runs(dir), 2u);
    EXPECT_TRUE(scc::steamcmd_complete(cache));
    EXPECT_TRUE(log.contains("[STEAMCMD] Required DLLs verified present after initialization"));
    EXPECT_TRUE(log.contains("[STEAMCMD] SteamCMD download and installation completed successfully"));
}

TEST_F(SteamCmdBootstrap, ExitEightWithTheBannerRunsOnce) {
    serve_zip("{\"exit\":8}\n");
    ASSERT_TRUE(install(options()).ok());
    // Code 8 with the banner is accepted at once, whereas 7 in the test above called for another
    // run.
    EXPECT_EQ(runs(dir), 1u);
}

TEST_F(SteamCmdBootstrap, PresentExecutableIsNotDownloadedOrRun) {
    place_steamcmd(cache, "{\"dlls\":\"never\"}\n");
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    ASSERT_TRUE(install(options()).ok());
    EXPECT_EQ(http.requests().size(), 0u);
    EXPECT_EQ(runs(dir), 0u);
    EXPECT_TRUE(log.contains("[STEAMCMD] SteamCMD already exists at: "));
    // The executable alone is enough to skip the download and the run, but not to count as
    // complete, since the libraries are still missing.
    EXPECT_FALSE(scc::steamcmd_complete(cache));
}

TEST_F(SteamCmdBootstrap, FailedRunsGiveTheNonFunctionalText) {
    struct Case {
        std::string scenario;
        std::string in_text;
    };
    // Exit code 0 doesn't save a run that printed one of these errors, on either stream. Code 7
    // leads to a second run only if the banner was seen; without it the first run already fails.
    const std::vector<Case> cases = {
        {R"({"exit":0,"stderr":"Fatal Error: no"})", "STDERR: Fatal Error: no"},
        {R"({"exit":7,"banner":false})", "Exit code: 7"},
        {R"({"exit":0,"stdout":"Steam needs to be online to update"})", "Steam needs to be online"},
        {R"({"exit":0,"stdout":"Failed to load Steam Service"})", "Failed to load Steam Service"},
    };
    for (const auto& c : cases) {
        TempDir other("steamcmd-fail");
        // Each case needs an empty cache: an executable left by the one before would end the
        // install early, with neither a download nor a run. `dir` has to follow `cache`.
        cache = other.path().string();
        dir = scc::layout::steamcmd_dir(cache);
        serve_zip(c.scenario + "\n");
        auto r = install(options());
        ASSERT_FALSE(r.ok()) << c.scenario;
        EXPECT_EQ(r.error().rfind("SteamCMD initialization failed - appears non-functional\nExit code: ", 0),
                  0u)
            << r.error();
        EXPECT_NE(r.error().find("\nSTDOUT: "), std::string::npos) << r.error();
        EXPECT_NE(r.error().find("\nSTDERR: "), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(c.in_text), std::string::npos) << r.error();
        // A failed run isn't tried again.
        EXPECT_EQ(runs(dir), 1u);
    }
}

TEST_F(SteamCmdBootstrap, LibrariesThatNeverAppearAreWaitedForFourTimesThenAccepted) {
    serve_zip("{\"dlls\":\"never\"}\n");
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    // Missing libraries are only logged; the install still succeeds.
    ASSERT_TRUE(install(options()).ok());
    std::size_t waits = 0;
    for (const auto& l : log.lines())
        waits += l.find("Waiting for SteamCMD DLLs to appear") != std::string::npos;
    // Five looks have four pauses between them, as nothing follows the fifth. "attempt 4/5" is
    // therefore the last wait announced.
    EXPECT_EQ(waits, 4u);
    EXPECT_TRUE(log.contains("(attempt 4/5)"));
    EXPECT_TRUE(log.contains(
        "[STEAMCMD] Required DLLs not found after 5 attempts, SteamCMD may not be fully initialized"));
}

TEST_F(SteamCmdBootstrap, LateLibrariesEndTheWait) {
    serve_zip("{\"dlls\":\"later\",\"dll_delay_ms\":300}\n");
    auto o = options();
    // The libraries appear after 300 ms and the pause lasts 400 ms, so a look made right after the
    // run misses them and one made after a single pause finds them.
    o.library_pause = std::chrono::milliseconds(400);
    vam::test::LogCapture log(scc::kSteamcmdCommandsBootstrapLog);
    ASSERT_TRUE(install(o).ok());
    EXPECT_TRUE(log.contains("[STEAMCMD] Required DLLs verified present after initialization"));
    EXPECT_TRUE(scc::steamcmd_complete(cache));
}

TEST_F(SteamCmdBootstrap, DownloadFailuresWriteNothing) {
    {
        auto r = install(options());  // the stand-in answers 404 by default
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Failed to download SteamCMD: HTTP 404 Not Found");
    }
    {
        ZipBuilder zip;
        zip.add("steamcmd.exe", fake_steamcmd(), ZipBuilder::Store);
        std::string body = zip.build();
        // A zip keeps the directory of its entries at the end, so cutting off the second half
        // takes that list away and the archive can't be opened.
        body.resize(body.size() / 2);
        http.set(scc::kInstallerPath, {200, body});
        auto r = install(options());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind("Failed to extract SteamCMD zip: ", 0), 0u) << r.error();
    }
    {
        // Every entry is read through: a damaged entry body fails before anything is written.
        ZipBuilder zip;
        zip.add("steamcmd.exe", fake_steamcmd(), ZipBuilder::Store);
        std::string body = zip.build();
        // A stored body isn't compressed. The local header takes 30 bytes plus 12 for the name, so
        // byte 100 lies in the program's data: the archive still opens, and only the checksum over
        // the entry reveals the change.
        body[100] = static_cast<char>(body[100] ^ 0x55);
        http.set(scc::kInstallerPath, {200, body});
        auto r = install(options());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().rfind("Failed to extract SteamCMD zip: ", 0), 0u) << r.error();
    }
    // The install folder itself may exist, but none of the three failures has left a file in it,
    // not even the archive.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SteamCmdBootstrap, PlainHttpToAnotherHostIsRefused) {
    auto o = options();
    // The .invalid ending is reserved and never resolves, so even a request sent by mistake would
    // reach no host. The error is expected to name the full address with the installer path.
    o.download_base = "http://downloads.example.invalid";
    auto r = install(o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error(),
        "Failed to download SteamCMD from 'http://downloads.example.invalid/client/installer/steamcmd.zip': "
        "only HTTPS download addresses are allowed");
}

TEST_F(SteamCmdBootstrap, DownloadTimeLimitEndsAStalledTransfer) {
    // The answer never comes, so only the 300 ms limit set below can end the install.
    http.set(scc::kInstallerPath, {LoopbackHttp::kNever});
    auto o = options();
    o.download_timeout = std::chrono::milliseconds(300);
    auto r = install(o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to download SteamCMD from '" + http.base(), 0), 0u) << r.error();
}

TEST_F(SteamCmdBootstrap, QuitRunPastItsLimitIsKilledAndFails) {
    serve_zip("{\"sleep_ms\":20000}\n");
    auto o = options();
    o.run_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    auto r = install(o);
    ASSERT_FALSE(r.ok());
    // The text is fixed and gives the limit as 10 minutes, even when the options set a shorter
    // one.
    EXPECT_EQ(r.error(), "SteamCMD did not finish within 10 minutes");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));

    // Asking for the version starts the same slow program under a limit of its own. Running out of
    // time leaves the version unset, but the program still counts as existing.
    auto info = vam::block_on(scc::steamcmd_info(cache, std::chrono::milliseconds(300)));
    EXPECT_TRUE(info.exists);
    EXPECT_FALSE(info.version);
}

TEST_F(SteamCmdBootstrap, UpdateNeededAtTheAgeLimit) {
    place_steamcmd(cache, "");
    const auto exe = scc::layout::steamcmd_exe(cache);
    const std::int64_t modified = 1'700'000'000;
    // The file clock may count from another start than Unix time, so the fixed second is converted
    // before it is set.
    fs::last_write_time(
        exe, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(modified))));
    // The limit is 691200 seconds, or 8 days of 86400. One second less is still fresh, and the
    // limit itself is already too old.
    EXPECT_FALSE(scc::steamcmd_update_needed_at(cache, modified + 691199));
    EXPECT_TRUE(scc::steamcmd_update_needed_at(cache, modified + 691200));
    // A file dated after the given time is treated as outdated, although its age would be
    // negative.
    EXPECT_TRUE(scc::steamcmd_update_needed_at(cache, modified - 1));
    // Without an executable there is nothing to measure, and the answer is that an update is
    // needed.
    EXPECT_TRUE(scc::steamcmd_update_needed_at((cache_dir.path() / "none").string(), modified));
}

TEST_F(SteamCmdBootstrap, InfoReadsTheTrimmedBanner) {
    // The banner has two blanks at each end, which must be gone from the version reported.
    place_steamcmd(cache, R"({"banner_text":"  Steam Console Client (c) Valve Corporation - version 42  "})"
                          "\n");
    auto info = vam::block_on(scc::steamcmd_info(cache, std::chrono::seconds(30)));
    EXPECT_TRUE(info.exists);
    ASSERT_TRUE(info.version);
    EXPECT_EQ(*info.version, "Steam Console Client (c) Valve Corporation - version 42");
    EXPECT_TRUE(info.last_updated);
    EXPECT_EQ(info.install_path, scc::layout::steamcmd_exe(cache).string());
    EXPECT_EQ(info.cache_path, cache);

    // The cache path is handed back even when nothing is installed there, while the other fields
    // stay unset.
    auto none = vam::block_on(scc::steamcmd_info(cache + "/missing", std::chrono::seconds(30)));
    EXPECT_FALSE(none.exists);
    EXPECT_EQ(none.cache_path, cache + "/missing");
    EXPECT_FALSE(none.version || none.last_updated || none.install_path);

    auto empty = vam::block_on(scc::steamcmd_info("", std::chrono::seconds(30)));
    EXPECT_FALSE(empty.exists || empty.cache_path || empty.version);
}
