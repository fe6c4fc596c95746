// The update package: a tar.gz made by the system's tar is judged whole, its two files swapped in
// beside a program that is running, and the restarted program is the new one. Every refusal and
// every failed step leaves the installed files as they were.
#include <gtest/gtest.h>

#include <map>

#include "../support/temp_dir.hpp"
#include "../support/update_signing.hpp"
#include "shell/updater/package.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;
using testing::make_update_package;
using testing::update_file_bytes;
using testing::update_folder_files;
using testing::update_program_says;
using testing::write_file;
using testing::write_update_program;

// Installs signed-off style packages into a temporary folder and compares that whole folder, names
// and bytes, with what it held before. The fixture lays out an installed pair of files and a fresh
// pair, and each test packs an archive or plants leftovers and then calls the updater on the same
// two targets. A successful install is followed through to running the new program and clearing
// the kept files. Refused, damaged, locked and half-failed installs must leave the folder equal to
// the snapshot. The snapshot is only valid as long as it is taken before a test touches the
// folder.
class UpdatePackage : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::write_update_folders(install, fresh);
        // Taken after both folders are written, so it holds the old pair and nothing else.
        // Comparing against it also catches stray temporary files, not just changed contents.
        before = update_folder_files(install);
    }

    // The members below are initialised in declaration order and build on each other: dir, then
    // install, then targets. Moving dir or install further down would make the later paths read an
    // unconstructed member.
    testing::TempDir dir{"update-pkg"};
    fs::path install = dir / "install";
    fs::path fresh = dir / "fresh";
    fs::path archive = dir / "update.tar.gz";
    up::InstallTargets targets{install / "app", install / "app-window.so"};
    std::map<std::string, std::string> before;
};

TEST_F(UpdatePackage, TheSwapReplacesARunningProgramAndTheNextStartRunsTheNewOne) {
    make_update_package(archive, fresh, {"app", "app-window.so"});
    platform::ChildCommand stay{(install / "app").string()};
    // The old run has to outlast the install, because try_wait below expects it to be still alive.
    // The variable is set for this child only.
    stay.env = {{"STAY", "1"}};
    auto running = platform::ChildProcess::start(stay);
    ASSERT_TRUE(running.ok()) << running.error();
    auto lines = running->stream_output();
    ASSERT_TRUE(lines.ok()) << lines.error();
    platform::ReaderMessage first;
    // Waiting for the first line proves that the old program was really executing before its file
    // is swapped. The limit is 30 seconds, so a child that prints nothing fails the test instead
    // of hanging it.
    ASSERT_EQ(lines->receive(first, std::chrono::seconds(30)), platform::OutputReceiver::Wait::Message);
    EXPECT_EQ(first.line, "old-app");

    auto installed = up::install_package(archive, targets);
    ASSERT_TRUE(installed.ok()) << installed.error();
    // An ok result with an empty value means that the child has not exited yet, so both parts are
    // tested.
    auto old_run = running->try_wait();
    EXPECT_TRUE(old_run.ok() && !*old_run) << "the running program is not disturbed";
    ASSERT_TRUE(running->kill_group().ok());

    // The same path is started a second time, and now it must give the new program's text.
    EXPECT_EQ(update_program_says(install / "app"), "new-app\n");
    auto files = update_folder_files(install);
    EXPECT_EQ(files["app-window.so"], "new module");
    // The replaced files stay beside the new ones under an added .old until remove_replaced_files
    // is called further down.
    EXPECT_EQ(files["app.old"], before["app"]);
    EXPECT_EQ(files["app-window.so.old"], "old module");
    // The comparison is exact: read, write and execute for the owner, and no bits for group or
    // others.
    EXPECT_TRUE(fs::status(install / "app").permissions() == fs::perms::owner_all);

    // A download a kill left goes too; a file of the operator's that only looks like one stays.
    write_file(up::download_path(targets, "0123456789abcdef"), "half a package");
    write_file(install / "app.update-notes.tar.gz", "mine");
    // One call has to clear the two .old files and the half download, whose name carries sixteen
    // hex digits, while the notes file has to survive. Too broad a name match would delete the
    // operator's file.
    up::remove_replaced_files(targets);
    EXPECT_EQ(update_folder_files(install),
              (std::map<std::string, std::string>{{"app", update_file_bytes(fresh / "app")},
                                                  {"app-window.so", "new module"},
                                                  {"app.update-notes.tar.gz", "mine"}}));
}

TEST_F(UpdatePackage, RefusedPackagesWriteNothingBesideTheInstallation) {
    // The empty inner folder is the one tar packs from, so ../app and ../app-window.so lead to the
    // real copies made in deep. The -P option keeps the leading ../ that tar would otherwise strip
    // from the names.
    fs::create_directories(dir / "deep" / "inner");
    fs::create_directories(dir / "linked");
    write_update_program(dir / "linked" / "app", "new-app");
    // Both names are the expected ones here, so only the type of the second entry can cause the
    // refusal.
    fs::create_symlink("app", dir / "linked" / "app-window.so");
    fs::create_directories(fresh / "sub");
    write_file(fresh / "notes.txt", "a third file");
    fs::copy(fresh / "app", dir / "deep" / "app");
    fs::copy(fresh / "app-window.so", dir / "deep" / "app-window.so");

    struct Case {
        const char* what;
        fs::path from;
        std::vector<std::string> args;
        std::string mode;
        std::string error;
    };
    // The errors quote an entry's name as the archive stores it, which is why the folder passed as
    // sub is reported as sub/.
    const Case cases[] = {
        {"a parent folder",
         dir / "deep" / "inner",
         {"-P", "../app", "../app-window.so"},
         "-czf",
         "the package entry \"../app\" is not a plain file name"},
        {"a link",
         dir / "linked",
         {"app", "app-window.so"},
         "-czf",
         "the package entry \"app-window.so\" is not a regular file"},
        {"a third file",
         fresh,
         {"app", "app-window.so", "notes.txt"},
         "-czf",
         "the package holds an unexpected file \"notes.txt\""},
        {"a folder",
         fresh,
         {"app", "sub", "app-window.so"},
         "-czf",
         "the package entry \"sub/\" is not a regular file"},
        // tar keeps the second copy as a hard link to the first.
        {"a file twice",
         fresh,
         {"app", "app-window.so", "app"},
         "-czf",
         "the package entry \"app\" is not a regular file"},
        {"a missing file", fresh, {"app"}, "-czf", "the package does not hold \"app-window.so\""},
        {"no compression", fresh, {"app", "app-window.so"}, "-cf", "the package is not gzip-compressed"},
    };
    for (const auto& c : cases) {
        // Every round writes to the same archive path, so a case judges its own package only if
        // this call replaces the previous one.
        make_update_package(archive, c.from, c.args, c.mode);
        auto installed = up::install_package(archive, targets);
        ASSERT_FALSE(installed.ok()) << c.what;
        EXPECT_EQ(installed.error(), c.error) << c.what;
        // Checked after each refusal, so a file left behind is reported under the case that caused
        // it.
        EXPECT_EQ(update_folder_files(install), before) << c.what;
    }

    make_update_package(archive, fresh, {"app", "app-window.so"});
    const std::string whole = update_file_bytes(archive);
    std::string damaged = whole;
    // A gzip stream ends with eight bytes, four of CRC-32 and four of length. The sixth byte from
    // the end is therefore the third CRC byte, and flipping one bit there leaves the compressed
    // data itself intact, so only the checksum can give the damage away.
    damaged[whole.size() - 6] ^= 0x20;  // the stream's CRC-32
    // Three kinds of damage: cut in the middle, a wrong checksum, and a stream whose final four
    // length bytes are gone although all its data is there.
    for (const std::string& broken :
         {whole.substr(0, whole.size() / 2), damaged, whole.substr(0, whole.size() - 4)}) {
        write_file(archive, broken);
        auto installed = up::install_package(archive, targets);
        EXPECT_FALSE(installed.ok()) << broken.size();
        EXPECT_EQ(update_folder_files(install), before) << broken.size();
    }

    // One install at a time: another one's lock stops this one before it writes.
    write_file(archive, whole);
    // The file's presence is the lock, so an empty one is enough.
    write_file(install / "app.update-lock", "");
    EXPECT_EQ(up::install_package(archive, targets).error(), "another update is being installed");
    // Also removes the lock, otherwise the comparison below would find one file too many.
    up::remove_replaced_files(targets);
    EXPECT_EQ(update_folder_files(install), before);
}

TEST_F(UpdatePackage, AFailedRenameRestoresBothInstalledFiles) {
    make_update_package(archive, fresh, {"app", "app-window.so"});
    // Moves: the new app over the old, then the new module over the old; the last one may fail too.
    for (int failing = 1; failing <= 2; ++failing) {
        // Counted afresh in each round, so failing names the move within one install.
        int calls = 0;
        auto rename = [&](const fs::path& from, const fs::path& to) {
            // Only the chosen call fails, and it touches no file. Later calls reach the real
            // rename, so the moves that restore the old files can work: with failing at 2, the
            // first move happens, the second is refused and the first has to be undone.
            if (++calls == failing) return std::make_error_code(std::errc::io_error);
            return up::rename_file(from, to);
        };
        auto installed = up::install_package(archive, targets, rename);
        ASSERT_FALSE(installed.ok()) << failing;
        EXPECT_TRUE(installed.error().starts_with("cannot move ")) << installed.error();
        EXPECT_EQ(update_folder_files(install), before) << failing;
        EXPECT_EQ(update_program_says(install / "app"), "old-app\n") << failing;
    }
    // The same folder accepts an install after two failed ones, so these left no lock or partial
    // file that would block it.
    ASSERT_TRUE(up::install_package(archive, targets).ok());
    EXPECT_EQ(update_folder_files(install)["app-window.so"], "new module");
}

TEST_F(UpdatePackage, TheStartDropsAnInstallCutOffBeforeItsExecutableWentIn) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> left;  // beside the installed files
    };
    const Case cases[] = {
        {"cut off while writing",
         {{"app.update-lock", ""}, {"app.update", "#!/bin/sh\nech"}, {"app-window.so.update", ""}}},
        {"cut off before the first new file was made",
         {{"app.update-lock", ""}, {"app-window.so.update", "new"}}},
        {"cut off while putting the old executable back",
         {{"app.update-lock", ""},
          {"app-window.so.update", "new module"},
          {"app-window.so.old", "old module"}}},
        {"a finished install's kept files", {{"app.old", "old"}, {"app-window.so.old", "old module"}}},
    };
    for (const auto& c : cases) {
        // The leftovers are added to a folder that still has the old pair in place. Each round
        // relies on the previous cleanup having brought it back to that state.
        for (const auto& [name, text] : c.left) write_file(install / name, text);
        up::remove_replaced_files(targets);
        // Equality with the snapshot asks for two things at once: every leftover is gone and
        // neither installed file was replaced by one of them.
        EXPECT_EQ(update_folder_files(install), before) << c.what;
        EXPECT_EQ(update_program_says(install / "app"), "old-app\n") << c.what;
    }
}

}  // namespace
}  // namespace vam
