// The folder part of a wipe on real trees in a temporary folder: what is copied aside and emptied,
// links kept as links, the progress stored and pushed, the wipe log, and the cluster folder found
// in the launch options (or refused).
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "../support/database_fixture.hpp"
#include "../support/unprivileged.hpp"
#include "database/profiles.hpp"
#include "database/server_wipe.hpp"
#include "ipc/events.hpp"
#include "model/json.hpp"
#include "services/server_wipe_scheduler_service/folders.hpp"
#include "services/server_wipe_scheduler_service/operations.hpp"
#include "services/server_wipe_scheduler_service/wipe_log.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using namespace wipe_operations;

void wipe_ops_file(const fs::path& p, std::size_t bytes) {
    test::spit(p, std::string(bytes, 'x'));
}

// Every path below `root` with what it is ("f" and the bytes, "d", or "l" and the target).
std::string wipe_ops_tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = it->path().lexically_relative(root).string();
        const auto st = it->symlink_status();
        if (fs::is_symlink(st))
            out.push_back(rel + " l " + fs::read_symlink(it->path()).string());
        else if (fs::is_directory(st))
            out.push_back(rel + " d");
        else
            out.push_back(rel + " f " + test::slurp(it->path()));
    }
    std::sort(out.begin(), out.end());
    std::string s;
    for (auto& l : out) s += l + "\n";
    return s;
}

TEST(WipeByteSize, FormatsWithTwoDecimalsUpToTerabytes) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {0, "0.00 B"},           {1023, "1023.00 B"},        {1024, "1.00 KB"},
        {1152, "1.12 KB"},       {1536, "1.50 KB"},          {1048576, "1.00 MB"},
        {1ull << 40, "1.00 TB"}, {1ull << 50, "1024.00 TB"}, {UINT64_MAX, "16777216.00 TB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(format_byte_size(bytes), text) << bytes;
}

TEST(WipeFolders, LinksAreCountedCopiedAndRemovedAsLinksNeverFollowed) {
    test::TempDir dir("wipe-links");
    const fs::path src = dir / "src", outside = dir / "outside";
    wipe_ops_file(outside / "keep.txt", 5);
    wipe_ops_file(src / "a.ark", 10);
    wipe_ops_file(src / "sub" / "B.ARK", 20);
    wipe_ops_file(src / "sub" / ".ark", 3);
    wipe_ops_file(src / "1.arkprofile", 1);
    fs::create_directory_symlink(outside, src / "outside");
    fs::create_directory_symlink(src, src / "sub" / "loop");  // a walk that followed it never ends

    const auto tally = count_files_recursive(src);
    EXPECT_EQ(tally.files, 6u);
    const auto stats = directory_stats(src);
    EXPECT_EQ(stats.world_saves.files, 2u);
    EXPECT_EQ(stats.world_saves.bytes, 30u);
    EXPECT_EQ(stats.player_profiles.files, 1u);
    EXPECT_EQ(stats.other_files.files, 3u);  // ".ark" and the two links
    EXPECT_EQ(stats.file_count(), 6u);

    ASSERT_TRUE(copy_directory_recursive(src, dir / "copy").ok());
    EXPECT_EQ(wipe_ops_tree(dir / "copy"), wipe_ops_tree(src));
    EXPECT_TRUE(fs::is_symlink(dir / "copy" / "outside"));

    ASSERT_TRUE(delete_directory_contents(src).ok());
    EXPECT_TRUE(fs::is_directory(src));
    EXPECT_TRUE(fs::is_empty(src));
    EXPECT_EQ(test::slurp(outside / "keep.txt"), "xxxxx");
    EXPECT_TRUE(delete_directory_contents(dir / "missing").ok());
    EXPECT_EQ(count_files_recursive(dir / "missing").files, 0u);
}

TEST(WipeFolders, AFileThatCannotBeCopiedEndsTheCopyWithItsPath) {
    test::TempDir dir("wipe-copyfail");
    wipe_ops_file(dir / "src" / "x.txt", 1);
    wipe_ops_file(dir / "dst" / "x.txt" / "inside", 1);  // a folder where the file must go
    auto r = copy_directory_recursive(dir / "src", dir / "dst");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("Failed to copy file " + (dir / "src" / "x.txt").string() + ": ", 0), 0u)
        << r.error();
    EXPECT_NE(r.error().find("(os error "), std::string::npos);
}

TEST(WipeClusterFolder, FoundInEitherLayoutAndRefusedWhereItWouldReachTooFar) {
    test::TempDir dir("wipe-cluster");
    const fs::path install = dir / "srv" / "Island";
    const fs::path args = install / "ShooterGame" / "Saved" / "Config" / "CommandLineArgs.json";
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {R"({"arguments":{"ClusterDirOverride":"/c/x"}})", "/c/x"},
        {R"({"arguments":{"ClusterDirOverride":true}})", std::nullopt},
        {R"({"arguments":{}})", std::nullopt},
        {R"({"arguments":[{"name":"ClusterDirOverride","value":"/c/y","enabled":false},{"name":"ClusterDirOverride","value":"/c/z"}]})",
         "/c/y"},
        {R"({"arguments":[{"name":"ClusterDirOverride","enabled":true},{"name":"ClusterDirOverride","value":"/c/z"}]})",
         std::nullopt},
        {"not json", std::nullopt}};
    for (const auto& [text, want] : cases) {
        test::spit(args, text);
        EXPECT_EQ(find_cluster_dir_override(install.string()), want) << text;
    }
    const fs::path backups = dir / "Backups" / "automated_wipe_backups" / "abcd0123";
    EXPECT_TRUE(usable_cluster_folder(dir / "cluster", install, backups));
    for (const fs::path& bad : {fs::path("cluster"), fs::path("/"), dir / "srv", install, dir / "Backups",
                                fs::path(dir / "srv" / ".." / "srv" / "")})
        EXPECT_FALSE(usable_cluster_folder(bad, install, backups)) << bad;
}

// Every switch off but those given.
Json wipe_ops_options(const Json& on) {
    Json o{{"wipe_logs", false},       {"wipe_saved_arks", false}, {"wipe_cluster", false},
           {"wipe_save_games", false}, {"wipe_crashes", false},    {"database_wipes", Json::array()}};
    o.update(on);
    return o;
}

Profile wipe_ops_profile(const std::string& uuid, const fs::path& install) {
    Profile p;
    p.uuid = uuid;
    p.name = "Island";
    p.install_path = install.string();
    p.tracking_id = "0123456789abcdef0123456789abcdef";
    return p;
}

// A profile, a schedule and an active session in a real database, the installation in a folder.
struct WipeOperationsTest : ::testing::Test {
    test::Db db;
    test::TempDir dir{"wipe-ops"};
    fs::path install = dir / "Servers" / "Island";
    fs::path saved = install / "ShooterGame" / "Saved";
    Profile profile = wipe_ops_profile("p-1", install);
    ServerWipeSchedule schedule;
    std::int64_t session_id = 0;
    ipc::AppHandle app = ipc::make_app_handle(std::make_shared<AppState>());
    ServerWipeSchedulerService service{MarkerManager()};
    std::mutex m;
    std::vector<Json> progress;

    void SetUp() override {
        ASSERT_TRUE(database::insert_profile_row(db.conn, profile).ok());
        schedule.profile_uuid = profile.uuid;
        schedule.schedule_type = "daily";
        auto sid = database::insert_wipe_schedule(
            db.conn, profile.uuid, {"daily", R"({"time":"04:00"})", {}, {}, false, false, false, {}},
            std::nullopt, 100);
        ASSERT_TRUE(sid.ok()) << sid.error();
        schedule.id = *sid;
        auto s = database::insert_wipe_session(db.conn, profile.uuid, *sid, "Daily Wipe", "abcd0123",
                                               wipe_ops_options(Json::object()).dump(), false, 100);
        ASSERT_TRUE(s.ok()) << s.error();
        session_id = *s;
        app.events->listen("wipe_progress", [this](const std::string& payload) {
            std::lock_guard l(m);
            progress.push_back(Json::parse(payload));
        });
        service.clock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000));
        };
    }

    Result<WipeOutcome> run(const Json& options, bool backup) {
        schedule.wipe_options = options.is_object() ? wipe_ops_options(options).dump() : options.dump();
        schedule.backup_before_wipe = backup;
        return execute_wipe_operations({service, app, profile, schedule, db.conn, "abcd0123", session_id});
    }
    std::vector<std::uint32_t> percents() {
        std::lock_guard l(m);
        std::vector<std::uint32_t> out;
        for (const auto& p : progress) out.push_back(p.at("progress_percentage").get<std::uint32_t>());
        return out;
    }
};

TEST_F(WipeOperationsTest, EveryFolderIsCopiedAsideThenEmptiedWithProgressInOrder) {
    for (int i = 0; i < 3; ++i) wipe_ops_file(saved / "Logs" / ("l" + std::to_string(i) + ".log"), 100);
    for (const char* f : {"TheIsland_WP.ark", "1234.arkprofile", "99.arktribe", "notes.txt"})
        wipe_ops_file(saved / "SavedArks" / f, 7);
    const fs::path outside = dir / "elsewhere";
    wipe_ops_file(outside / "precious.txt", 4);
    fs::create_directory_symlink(outside, saved / "SavedArks" / "outside");
    wipe_ops_file(saved / "SaveGames" / "a" / "b" / "c.sav", 9);
    wipe_ops_file(saved / "Crashes" / "dump.dmp", 2);
    const fs::path cluster = dir / "cluster";
    wipe_ops_file(cluster / "clusterdata" / "x", 11);
    test::spit(saved / "Config" / "CommandLineArgs.json",
               Json{{"arguments", {{"ClusterDirOverride", cluster.string()}}}}.dump());
    const std::string before_logs = wipe_ops_tree(saved / "Logs"),
                      before_arks = wipe_ops_tree(saved / "SavedArks"),
                      before_games = wipe_ops_tree(saved / "SaveGames"),
                      before_cluster = wipe_ops_tree(cluster);

    test::LogCapture log(kLogModule);
    auto r = run({{"wipe_logs", true},
                  {"wipe_saved_arks", true},
                  {"wipe_cluster", true},
                  {"wipe_save_games", true},
                  {"wipe_crashes", true},
                  {"database_wipes", Json::array()}},
                 true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->database_errors);

    for (const char* f : {"Logs", "SavedArks", "SaveGames", "Crashes"}) {
        EXPECT_TRUE(fs::is_directory(saved / f)) << f;
        EXPECT_TRUE(fs::is_empty(saved / f)) << f;
    }
    EXPECT_TRUE(fs::is_empty(cluster));
    EXPECT_EQ(test::slurp(outside / "precious.txt"), "xxxx");
    const fs::path backup = dir / "Backups" / "automated_wipe_backups" / "abcd0123";
    EXPECT_EQ(wipe_ops_tree(backup / "Logs"), before_logs);
    EXPECT_EQ(wipe_ops_tree(backup / "SavedArks"), before_arks);
    EXPECT_TRUE(fs::is_symlink(backup / "SavedArks" / "outside"));
    EXPECT_EQ(wipe_ops_tree(backup / "SaveGames"), before_games);
    EXPECT_EQ(wipe_ops_tree(backup / "Cluster"), before_cluster);
    EXPECT_EQ(percents(), (std::vector<std::uint32_t>{20, 50, 70, 80, 85, 100}));
    // The link counts as one file of its own size: the length of the path it holds.
    const std::uint64_t link = outside.string().size();
    auto row = database::find_wipe_session(db.conn, session_id);
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(row->current_stage, "deleting");
    EXPECT_EQ(row->progress_percentage, 100u);
    EXPECT_EQ(row->current_message, "Wipe operations completed successfully");
    EXPECT_TRUE(
        log.contains("[WIPE] SavedArks deleted successfully (5 files, " + format_byte_size(28 + link) + ")"));
    EXPECT_TRUE(log.contains("Total Files Deleted: 11\nTotal Size Wiped: " + format_byte_size(350 + link) +
                             "\nStatus: Completed Successfully"));
}

TEST_F(WipeOperationsTest, TheWipeLogReadsAsItsGoldenText) {
    for (int i = 0; i < 3; ++i) wipe_ops_file(saved / "Logs" / ("l" + std::to_string(i) + ".log"), 100);
    test::spit(saved / "Config" / "CommandLineArgs.json",
               R"({"arguments":{"ClusterDirOverride":"relative/cluster"}})");
    test::LogCapture log(kLogModule);
    auto r = run({{"wipe_logs", true},
                  {"wipe_saved_arks", true},
                  {"wipe_cluster", true},
                  {"database_wipes", Json::array()}},
                 false);
    ASSERT_TRUE(r.ok()) << r.error();
    std::string text;
    for (const auto& l : log.lines())
        if (l.rfind("[WIPE] Wipe log:\n", 0) == 0) text = l;
    text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "TIME");
    const std::string golden =
        "[WIPE] Wipe log:\n"
        "[TIME] SERVER WIPE STARTED\n"
        "Profile: p-1\n"
        "Server Name: Island\n"
        "Schedule: Daily Wipe\n"
        "Session ID: " +
        std::to_string(session_id) +
        "\n"
        "Wipe ID: abcd0123\n"
        "=====================================\n\n"
        "BACKUP INFORMATION\n  Backup Enabled: No\n\n"
        "LOGS FOLDER\n  Path: " +
        (saved / "Logs").string() +
        "\n"
        "  Files Deleted: 3\n  Size: 300.00 B\n  Backup: N/A\n  Deleted: Yes\n\n"
        "SAVED ARKS FOLDER\n  Path: " +
        (saved / "SavedArks").string() +
        "\n  Status: Not found\n\n"
        "CLUSTER FOLDER\n  Status: ClusterDirOverride not configured\n\n"
        "=====================================\n"
        "WIPE SUMMARY\nTotal Files Deleted: 3\nTotal Size Wiped: 300.00 B\n"
        "Status: Completed Successfully\nTimestamp: TIME\n";
    EXPECT_EQ(text, golden);
    EXPECT_TRUE(log.contains("[WIPE] ClusterDirOverride is not a usable cluster folder: relative/cluster"));
    EXPECT_EQ(percents(), (std::vector<std::uint32_t>{20, 50, 70, 100}));
}

TEST_F(WipeOperationsTest, ABackupFolderThatCannotBeWorkedOutStopsBeforeAnythingIsTouched) {
    profile.install_path = "/Island";
    auto r = run({{"wipe_logs", true}, {"database_wipes", Json::array()}}, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to determine backup directory path");
    EXPECT_TRUE(percents().empty());
    auto bad = run(Json::array(), false);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("Failed to parse wipe options: ", 0), 0u);
}

TEST_F(WipeOperationsTest, AFileThatCannotBeDeletedEndsTheRunWithTheStepsPrefix) {
    wipe_ops_file(saved / "Crashes" / "locked" / "dump.dmp", 2);
    // The run writes its progress to the database beside the files.
    testing::give_to_unprivileged(dir.path());
    testing::give_to_unprivileged(db.dir.path());
    fs::permissions(saved / "Crashes" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const auto error = testing::as_unprivileged([&] {
        auto r = run({{"wipe_crashes", true}, {"database_wipes", Json::array()}}, false);
        return r.ok() ? std::string("no failure") : r.error();
    });
    fs::permissions(saved / "Crashes" / "locked", fs::perms::owner_all);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("Failed to delete Crashes: Failed to delete directory ", 0), 0u) << *error;
}

}  // namespace
}  // namespace vam
