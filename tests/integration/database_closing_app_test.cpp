// Whatever ends the running program (a stop signal, a restart in place, the pages' exit), what it
// saved is in its database file alone afterwards: a copy of that file and of the key file, made as
// the README's backup advice says, holds every profile and every secret.
#include <gtest/gtest.h>

#include <csignal>

#include "../support/app_calls.hpp"
#include "../support/profile_test_support.hpp"
// After the application support, whose database helpers name gtest's `testing` first.
#include "../support/missing_tool.hpp"
#include "database/secret_store.hpp"
#include "platform/child_process.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

struct ClosingApp : ::testing::Test {
    testing::RunningApp app;
    AppCalls calls{app};
    TempDir installs{"closing-installs"};
    TempDir copies{"closing-copies"};
    int copy_count = 0;

    void save(testing::RunningApp& running, int n, const std::string& name) {
        const AppCalls on{running};
        const std::string uuid = "00000000-0000-4000-8000-00000000000" + std::to_string(n);
        ASSERT_EQ(on.call("create_profile",
                          {{"profile", profile_json(uuid, name, (installs.path() / name).string())}}),
                  "null");
        ASSERT_EQ(on.call("set_app_curseforge_api_key", {{"apiKey", "cf-" + name}}), "null");
    }
    // The profiles' names and the CurseForge key, as a copy of the database file alone (no -wal
    // beside it) and of the key file give them back.
    std::string copy_holds() {
        const auto folder = copies.path() / std::to_string(++copy_count);
        fs::create_directories(folder);
        fs::copy_file(calls.db_path, folder / database::kDatabaseFileName);
        fs::copy_file(app.home / std::string(database::kSecretKeyFileName),
                      folder / std::string(database::kSecretKeyFileName));
        const auto db = folder / database::kDatabaseFileName;
        const std::string names = testing::app_sql(db,
                                                   "SELECT group_concat(name, ',') FROM "
                                                   "(SELECT name FROM profiles ORDER BY name)");
        const std::string stored =
            testing::app_sql(db, "SELECT value FROM settings WHERE key = 'curseforge_api_key'");
        auto key = database::SecretStore(folder / std::string(database::kSecretKeyFileName)).open(stored);
        return names + " " + (key.ok() ? *key : "key: " + key.error());
    }
    bool log_beside() const { return fs::exists(calls.db_path.string() + "-wal"); }
};

TEST_F(ClosingApp, ACopyOfTheFileAloneHoldsEverythingAfterAStopARestartAndAnExit) {
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    save(app, 1, "Alpha");
    ASSERT_TRUE(log_beside());
    ASSERT_TRUE(app.terminate().ok());
    ASSERT_EQ(app.wait_exit(), 0);
    EXPECT_FALSE(log_beside());
    EXPECT_EQ(copy_holds(), "Alpha cf-Alpha");

    testing::RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.err();
    save(again, 2, "Bravo");
    const auto pid = again.pid();
    ASSERT_EQ(AppCalls{again}.call("restart_application"), "null");
    ASSERT_TRUE(testing::eventually([&] { return testing::ui_lines(again.out()).size() == 2; },
                                    std::chrono::seconds(90)))
        << again.err();
    EXPECT_EQ(again.pid(), pid);
    // The restarted program has the file open again; what the first image wrote is in the file.
    EXPECT_EQ(copy_holds(), "Alpha,Bravo cf-Bravo");

    save(again, 3, "Charlie");
    testing::confirm_close(again.ui_url());
    ASSERT_EQ(again.wait_exit(), 0);
    EXPECT_FALSE(log_beside());
    EXPECT_EQ(copy_holds(), "Alpha,Bravo,Charlie cf-Charlie");
    EXPECT_EQ(again.err().find("left open"), std::string::npos) << again.err();
}

// The README's other way: a copy made with the sqlite3 program while the program runs, put back
// after the program was killed (its -wal left beside the file) as the README says, with the key
// file saved beside it: the program starts on it with what the copy held and nothing later.
TEST_F(ClosingApp, ACopyMadeWhileItRunsPutBackWithItsKeyFileIsWhatTheProgramReadsAgain) {
    if (!platform::program_available("sqlite3")) VAM_MISSING_TOOL() << "the sqlite3 program is not installed";
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    save(app, 1, "Alpha");
    const fs::path key = app.home / std::string(database::kSecretKeyFileName);
    const fs::path saved_db = copies.path() / "copy.db";
    const fs::path saved_key = copies.path() / database::kSecretKeyFileName;
    auto backup = platform::run_child(
        platform::ChildCommand("sqlite3", {calls.db_path.string(), ".backup " + saved_db.string()}));
    ASSERT_TRUE(backup.ok() && backup->success()) << (backup.ok() ? backup->stderr_text : backup.error());
    fs::copy_file(key, saved_key);

    save(app, 2, "Bravo");
    ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
    app.wait_exit();
    ASSERT_TRUE(log_beside());

    for (const char* left : {"-wal", "-shm"}) fs::remove(calls.db_path.string() + left);
    fs::copy_file(saved_db, calls.db_path, fs::copy_options::overwrite_existing);
    fs::copy_file(saved_key, key, fs::copy_options::overwrite_existing);
    testing::RunningApp again(app, "again");
    again.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(again.ui_url().empty()) << again.err();
    const AppCalls on{again};
    const Json profiles = on.call_json("list_profiles");
    ASSERT_EQ(profiles.size(), 1u) << profiles;
    EXPECT_EQ(profiles[0]["name"], "Alpha");
    EXPECT_EQ(on.call("get_app_curseforge_api_key"), R"("cf-Alpha")");
    ASSERT_TRUE(again.terminate().ok());
    EXPECT_EQ(again.wait_exit(), 0);
}

}  // namespace
}  // namespace vam::test
