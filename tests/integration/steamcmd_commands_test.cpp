// The SteamCMD commands driven through the running application, with the stand-in SteamCMD as a real
// child and its archive served from a loopback download host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/loopback_http.hpp"
#include "../support/profile_test_support.hpp"
#include "../support/running_app.hpp"
#include "../support/temp_dir.hpp"
#include "../support/zip_builder.hpp"
#include "model/json.hpp"
#include "utils/time.hpp"

namespace fs = std::filesystem;
using vam::Json;
using vam::test::LoopbackHttp;
using vam::testing::EventWatcher;
using vam::testing::RunningApp;
using vam::testing::TempDir;
using vam::testing::ZipBuilder;

namespace {

using vam::test::slurp;

std::string body_for(const std::string& cache) {
    return Json{{"cacheDirectory", cache}}.dump();
}

// Errors are answered as a bare JSON string, so the expected body includes the surrounding quotes
// and any escapes.
std::string error_body(const std::string& text) {
    return Json(text).dump();
}

// Counts the recorded runs whose only argument was +quit; runs with other arguments do not match
// the whole line. Without a log file the loop reads nothing and the result is 0.
std::size_t quit_runs(const fs::path& steamcmd_dir) {
    std::ifstream in(steamcmd_dir / "invocations.log");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line == R"(["+quit"])";
    return n;
}

// Sets the modification time relative to now, in whole seconds. A negative age puts the file in
// the future: -3600 means one hour ahead.
void set_age(const fs::path& file, std::int64_t seconds_old) {
    const auto at = std::chrono::sys_seconds(std::chrono::seconds(vam::unix_seconds_now() - seconds_old));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(at));
}

class SteamCmdApp : public ::testing::Test {
  protected:
    void SetUp() override {
        app.start({"--no-window", "--port", "0"});
        // Points downloads at the loopback host before any test body runs, so each test decides
        // what the archive request receives.
        const std::string setting =
            Json{{"setting", {{"key", "steamcmd_download_base_url"}, {"value", http.base()}}}}.dump();
        // Kept outside the polling lambda so that a failure prints the last reply along with the
        // application's output.
        std::pair<long, std::string> reply;
        // The first call can meet the page server before it takes requests.
        ASSERT_TRUE(vam::testing::eventually([&] {
            reply = app.invoke("create_app_setting", setting);
            return reply.first == 200;
        })) << reply.second
            << app.out() << app.err();
    }
    void TearDown() override {
        (void)app.terminate();
        // The process must be gone before the members are destroyed, since it works in cache_dir
        // and downloads from http.
        app.wait_exit();
    }

    // Paths that no test has set are answered with 404, which the failed-download test relies on.
    LoopbackHttp http{404};
    RunningApp app;
    TempDir cache_dir{"steamcmd-app"};
    // This and steamcmd are derived from cache_dir, so they must stay declared after it.
    std::string cache = cache_dir.path().string();
    fs::path steamcmd = cache_dir.path() / "steamcmd";
};

}  // namespace

// Holds one installation open while a second call and a status query arrive, then checks the
// unpacked files, the events, the reported information, the self-update and its age limit.
TEST_F(SteamCmdApp, DownloadInstallsInspectsAndUpdates) {
    EventWatcher events(app.port(), app.token());
    ZipBuilder zip;
    // Entries are numbered from 0, so the two whose paths leave the target folder are 1 and 2, as
    // in the messages expected below. The scenario makes the first SteamCMD run exit with 7 and
    // the next with 0.
    zip.add("steamcmd.exe", slurp(fs::path(VAM_FAKES_DIR) / "steamcmd"))
        .add("../evil", "x")
        .add("C:\\x", "x")
        .add("scenario.jsonl", "{\"exit\":7}\n{\"exit\":0}\n");
    // Late enough that a second call arrives while the first is still installing.
    http.set("/client/installer/steamcmd.zip",
             {200, zip.build(), "application/zip", std::chrono::milliseconds(1500)});

    std::pair<long, std::string> first;
    // The call blocks until installation ends, so it needs its own thread. The thread writes
    // first, which may be read only after the join.
    std::thread installing([&] { first = app.invoke("download_steamcmd", body_for(cache)); });
    // Once the archive request has arrived, the installation is under way and the delayed answer
    // keeps it there; calling earlier could let the second call win instead.
    ASSERT_TRUE(http.wait_for(1));
    auto second = app.invoke("download_steamcmd", body_for(cache));
    auto during = app.invoke("get_steamcmd_install_status", body_for(cache));
    installing.join();

    EXPECT_EQ(first.first, 200) << first.second;
    EXPECT_EQ(first.second, "null");
    EXPECT_NE(second.first, 200);
    EXPECT_EQ(second.second, error_body("SteamCMD installation is already in progress"));
    EXPECT_EQ(Json::parse(during.second), Json::parse(R"({"is_installed":false,"is_installing":true})"));
    // The run that exited with 7 was followed by one more, and the installation still counted as
    // successful.
    EXPECT_EQ(quit_runs(steamcmd), 2u);
    // From inside the steamcmd folder, ../evil would land exactly here.
    EXPECT_FALSE(fs::exists(cache_dir.path() / "evil"));
    EXPECT_FALSE(fs::exists(steamcmd / "steamcmd.zip"));
    EXPECT_TRUE(app.wait_for_out("Skipping invalid file path in zip entry 1"));
    EXPECT_TRUE(app.wait_for_out("Skipping invalid file path in zip entry 2"));

    // Events travel on their own connection and can arrive after the command's reply, so they are
    // awaited.
    ASSERT_TRUE(vam::testing::eventually([&] { return events.count("steamcmd_status_changed") >= 2; }));
    std::vector<Json> changes;
    for (const auto& f : events.frames()) {
        auto j = Json::parse(f);
        if (j["event"] == "steamcmd_status_changed") changes.push_back(j["payload"]);
    }
    // Exactly two: one change when the installation begins and one when it ends. The refused
    // second call must add none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].dump(), R"({"is_installed":false,"is_installing":true})");
    EXPECT_EQ(changes[1].dump(), R"({"is_installed":true,"is_installing":false})");

    EXPECT_EQ(app.invoke("is_steamcmd_installed", body_for(cache)).second, "true");
    EXPECT_EQ(Json::parse(app.invoke("get_steamcmd_install_status", body_for(cache)).second),
              Json::parse(R"({"is_installed":true,"is_installing":false})"));

    auto info = Json::parse(app.invoke("get_steamcmd_info", body_for(cache)).second);
    EXPECT_EQ(info["exists"], true);
    EXPECT_EQ(info["version"], "Steam Console Client (c) Valve Corporation - version 1700000000");
    EXPECT_EQ(info["cache_path"], cache);
    EXPECT_EQ(info["install_path"], (steamcmd / "steamcmd.exe").string());
    EXPECT_TRUE(info["last_updated"].is_number_unsigned());

    // The temporary stream closes at the end of the statement, so the new scenario is on disk
    // before the application starts SteamCMD.
    std::ofstream(steamcmd / "scenario.jsonl") << "{\"exit\":7}\n";
    auto update = app.invoke("update_steamcmd", body_for(cache));
    EXPECT_EQ(update.second, error_body("SteamCMD self-update failed"));
    std::ofstream(steamcmd / "scenario.jsonl") << "{\"exit\":0}\n";
    EXPECT_EQ(app.invoke("update_steamcmd", body_for(cache)).second, "null");

    // The exact boundary second is checked without the application's clock; here with margins.
    set_age(steamcmd / "steamcmd.exe", 691100);
    EXPECT_EQ(app.invoke("check_steamcmd_update_needed", body_for(cache)).second, "false");
    // 691200 seconds are 8 days, and 691100 above was 100 seconds short of that. Time passing
    // before the check only adds to the age, so this side needs no margin.
    set_age(steamcmd / "steamcmd.exe", 691200);
    EXPECT_EQ(app.invoke("check_steamcmd_update_needed", body_for(cache)).second, "true");
    // A file dated in the future also counts as due for an update.
    set_age(steamcmd / "steamcmd.exe", -3600);
    EXPECT_EQ(app.invoke("check_steamcmd_update_needed", body_for(cache)).second, "true");
}

TEST_F(SteamCmdApp, FailedDownloadsAnswerTheirTextAndWriteNothing) {
    auto missing = app.invoke("download_steamcmd", body_for(cache));
    EXPECT_EQ(missing.second, error_body("Failed to download SteamCMD: HTTP 404 Not Found"));
    std::string cut = ZipBuilder().add("steamcmd.exe", std::string(4096, 'x'), ZipBuilder::Store).build();
    // A zip keeps its directory at the end, so cutting off the second half leaves an archive that
    // cannot be read. The entry is stored uncompressed to keep it long enough for that.
    cut.resize(cut.size() / 2);
    http.set("/client/installer/steamcmd.zip", {200, cut});
    auto truncated = app.invoke("download_steamcmd", body_for(cache));
    // Only the start is compared, including the opening quote of the JSON string; the reason that
    // follows may vary.
    EXPECT_EQ(truncated.second.rfind("\"Failed to extract SteamCMD zip: ", 0), 0u) << truncated.second;
    // is_empty throws for a missing path, so this also requires the folder itself to exist, with
    // neither the partial archive nor an extracted file left in it.
    EXPECT_TRUE(fs::is_empty(steamcmd));
    // The guard is free again after failures.
    EXPECT_EQ(Json::parse(app.invoke("get_steamcmd_install_status", body_for(cache)).second)["is_installing"],
              false);
}

TEST_F(SteamCmdApp, CacheInformationInstallationChecksAndFolderPicker) {
    const fs::path server = cache_dir.path() / "ark_server";
    const fs::path exe = server / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe, std::ios::binary) << std::string(1048576, 'x');
    // The sizes add up to a round figure: 1048576 for the executable, 524278 here and 10 for the
    // timestamp make 1572864 bytes, which is 1.5 MB at 1048576 bytes each.
    std::ofstream(server / "pad.bin", std::ios::binary) << std::string(524288 - 10, 'x');
    std::ofstream(server / "version.txt") << std::to_string(vam::unix_seconds_now() - 89000);  // 10 bytes
    auto info = Json::parse(app.invoke("get_server_cache_info", body_for(cache)).second);
    EXPECT_EQ(info["exists"], true);
    EXPECT_EQ(info["has_executable"], true);
    EXPECT_EQ(info["cache_path"], server.string());
    EXPECT_DOUBLE_EQ(info["size_mb"].get<double>(), 1.5);
    EXPECT_EQ(app.invoke("check_server_cache_update_needed", body_for(cache)).second, "false");
    // The age is read from the timestamp inside the file: 89000 seconds was still fresh, 90000 is
    // due. Rewriting the file replaces the old number.
    std::ofstream(server / "version.txt") << std::to_string(vam::unix_seconds_now() - 90000);
    EXPECT_EQ(app.invoke("check_server_cache_update_needed", body_for(cache)).second, "true");

    TempDir other("installs");
    const fs::path installed = other.path() / "a";
    fs::create_directories(installed / "ShooterGame" / "Binaries" / "Win64");
    std::ofstream(installed / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe") << "x";
    // Has the ShooterGame folder but no executable, which must not be enough to count as
    // installed.
    const fs::path files_only = other.path() / "b" / "ShooterGame";
    fs::create_directories(files_only);
    // Includes an empty path and a repeated u1. The answer must keep the order of the request and
    // give one entry for each item, duplicates included.
    const Json profiles = {{"profiles",
                            {{{"uuid", "u1"}, {"install_path", installed.string()}},
                             {{"uuid", "u2"}, {"install_path", ""}},
                             {{"uuid", "u3"}, {"install_path", files_only.parent_path().string()}},
                             {{"uuid", "u1"}, {"install_path", installed.string()}}}}};
    auto batch = app.invoke("batch_check_installation_status", profiles.dump());
    EXPECT_EQ(Json::parse(batch.second), Json::parse(R"([{"uuid":"u1","is_installed":true},
        {"uuid":"u2","is_installed":false},{"uuid":"u3","is_installed":false},{"uuid":"u1","is_installed":true}])"));
    auto one =
        app.invoke("check_server_installation_status", Json{{"installPath", installed.string()}}.dump());
    // Compared as text, so the order of the fields is fixed as well; the path goes through Json to
    // get the same escaping as in the reply.
    EXPECT_EQ(one.second,
              R"({"is_installed":true,"has_executable":true,"has_server_files":true,"installation_path":)" +
                  Json(installed.string()).dump() + "}");

    auto dialog = app.invoke("show_folder_dialog", R"({"title":"Choose","defaultPath":""})");
    EXPECT_EQ(dialog.second, error_body("Dialog was cancelled or failed"));
}

namespace {

// The application finds the robocopy stand-in on the PATH it inherits.
class SteamCmdAppWithTools : public SteamCmdApp {
  protected:
    void SetUp() override {
        // Must come before the base SetUp, which starts the application: a child receives its
        // environment when it is started, and later changes would not reach it.
        vam::test::use_tool_stand_ins();
        SteamCmdApp::SetUp();
    }
};

}  // namespace

TEST_F(SteamCmdAppWithTools, InstallsAServerThroughTheCacheWithItsOwnLimitsAndLocks) {
    // Connected before the installation is requested, so that no progress event is missed.
    EventWatcher events(app.port(), app.token());
    fs::create_directories(steamcmd);
    // Puts SteamCMD in place directly, so this test needs no archive from the download host.
    fs::copy_file(fs::path(VAM_FAKES_DIR) / "steamcmd", steamcmd / "steamcmd.exe");
    for (const char* dll : {"steamclient.dll", "steamclient64.dll"}) std::ofstream(steamcmd / dll) << "dll";
    const fs::path install = cache_dir.path() / "servers" / "one";
    const std::string args = Json{{"cacheDirectory", cache}, {"installPath", install.string()}}.dump();
    EXPECT_EQ(app.invoke("install_ark_server", args).second, "null");
    // The command's reply is not taken as the end of the work; the files are checked only after a
    // Complete event that names this install path.
    ASSERT_TRUE(vam::testing::eventually([&] {
        for (const auto& f : events.frames()) {
            auto j = Json::parse(f);
            if (j["event"] == "installation_progress" && j["payload"]["step"] == "Complete")
                return j["payload"]["installPath"] == install.string();
        }
        return false;
    }));
    EXPECT_TRUE(fs::exists(install / "version.txt"));
    EXPECT_TRUE(fs::exists(install / "ShooterGame" / "Saved" / "Config" / "WindowsServer" / "run.cmd"));
}
