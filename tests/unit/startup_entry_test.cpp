// The start at boot's systemd units, against the systemctl stand-in: the lingering a user's unit
// needs, the units' modes whatever the umask, and program paths that systemd itself (its own
// systemd-analyze) must find runnable, or that are refused with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/missing_tool.hpp"
#include "../support/temp_dir.hpp"
#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/startup_entry.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class StartupUnits : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::set_env("PATH", std::string(VAM_FAKES_DIR) + ":" + path_before).ok());
        ASSERT_TRUE(platform::set_env("VAM_FAKE_SYSTEMCTL_LOG", (dir.path() / "calls").string()).ok());
        use_folder(dir.path() / "units");
    }
    void TearDown() override {
        (void)platform::set_env("PATH", path_before);
        (void)platform::unset_env(platform::kStartupUnitFolderVariable);
        (void)platform::unset_env("VAM_FAKE_SYSTEMCTL_LOG");
    }
    // The stand-in keeps its enable links in the unit folder, as systemctl does.
    void use_folder(const fs::path& folder) {
        place.folder = folder;
        ASSERT_TRUE(platform::set_env(platform::kStartupUnitFolderVariable, folder.string()).ok());
    }
    fs::path service() const { return place.folder / "velkor-ark-manager.service"; }
    fs::path timer() const { return place.folder / "velkor-ark-manager.timer"; }

    testing::TempDir dir{"startup-units"};
    // Read while the fixture is constructed, before SetUp changes PATH, so it holds the value to
    // restore. The fallback serves a process started without a PATH.
    const std::string path_before = platform::get_env("PATH").value_or("/usr/bin:/bin");
    platform::StartupUnitPlace place;
};

TEST_F(StartupUnits, AUserUnitNeedsLingeringAndGoesToTheUsersManager) {
    place.user = "operator";
    place.linger_folder = dir.path() / "linger";

    // No entry for the user exists in the linger folder yet, so the units are refused, and the
    // error names the command that would help.
    auto refused = platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("run \"loginctl enable-linger operator\""), std::string::npos)
        << refused.error();
    // The refusal comes before the first write: not even the unit folder has been made.
    EXPECT_FALSE(fs::exists(place.folder));

    // A file named after the user in this folder is what marks lingering as enabled, so the same
    // call now goes through.
    testing::write_file(place.linger_folder / "operator", "");
    ASSERT_TRUE(platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager").ok());
    // OnStartupSec counts from the start of the service manager, which for a user's unit is that
    // user's own manager and not the boot of the machine.
    EXPECT_NE(read_file(timer()).find("\nOnStartupSec=30s\n"), std::string::npos);
    EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(true));
    auto removed = platform::delete_startup_entry(place);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed);
    EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(false));
    // The log holds one call a line with its arguments parted by tabs. It shows that the manager
    // reloads before the timer is enabled, and that the timer is disabled before the reload that
    // follows its removal. The refused attempt left no call, and neither did the last question
    // about the state, asked when the units were already gone.
    EXPECT_EQ(read_file(dir.path() / "calls"),
              "--user\tdaemon-reload\n--user\tenable\tvelkor-ark-manager.timer\n--user\tis-enabled\t"
              "velkor-ark-manager.timer\n--user\tdisable\tvelkor-ark-manager.timer\n--user\tdaemon-reload\n");
}

TEST_F(StartupUnits, RootsUnitsAndTheirNewFoldersAreRootsAloneWhateverTheUmask) {
    place.system = true;
    // Three levels are missing below the temporary folder, so the call has to create each of them
    // and the mode of each can be checked.
    const fs::path etc = dir.path() / "etc";
    use_folder(etc / "systemd" / "system");
    fs::permissions(dir.path(), fs::perms(0711));
    // A unit written before, under a loose mode, is replaced by one of the right mode.
    const mode_t before = ::umask(0);
    // A umask of 0 masks nothing, so a mode that was not set with care would show up as too wide.
    // Both results are asserted only after the umask is restored: a failing assertion here would
    // return at once and leave 0 in force for later tests.
    auto made = platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager");
    testing::write_file(service(), "stale");
    fs::permissions(service(), fs::perms(0666));
    auto again = platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager");
    ::umask(before);
    ASSERT_TRUE(made.ok()) << made.error();
    ASSERT_TRUE(again.ok()) << again.error();

    auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    EXPECT_EQ(mode(service()), 0644u);
    EXPECT_EQ(mode(timer()), 0644u);
    for (const auto& folder : {etc, etc / "systemd", place.folder}) EXPECT_EQ(mode(folder), 0755u) << folder;
    // 0711 differs from the 0755 given to new folders, so a change to the existing one would be
    // noticed.
    EXPECT_EQ(mode(dir.path()), 0711u);  // a folder that was there keeps its own
    EXPECT_FALSE(fs::exists(service().string() + ".tmp"));
}

TEST_F(StartupUnits, EveryProgramPathIsWrittenAsSystemdRunsItOrRefusedWithNothingWritten) {
    if (!platform::program_available("systemd-analyze")) {
        VAM_MISSING_TOOL() << "systemd-analyze (Debian's systemd) is not installed";
    }
    place.system = true;
    struct Case {
        std::string folder;
        bool runs;
    };
    // Percent signs and dollars have a meaning of their own in a unit's command line, yet such
    // paths must still run. Quotes, backslashes, control characters and bytes that aren't valid
    // UTF-8 are refused, while a well-formed accented letter is accepted. The hyphen after \xff
    // also ends the hex escape.
    const Case cases[] = {
        {"my servers", true},        {"100% %n %%", true}, {"$HOME ${USER}$$", true},
        {"say \"hi\"", false},       {"it's", false},      {"back\\slash", false},
        {"line\nbreak", false},      {"tab\there", false}, {"bad\xff-utf8", false},
        {"caf\xc3\xa9 ;#&|*", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path exe = dir.path() / c.folder / "velkor-ark-manager";
        testing::write_file(exe, "#!/bin/sh\n");
        fs::permissions(exe, fs::perms(0755));
        // A new unit folder for each path keeps the units of an earlier one from passing for this
        // one's.
        use_folder(dir.path() / ("units-" + std::to_string(++n)));

        auto made = platform::create_startup_entry(place, exe);
        if (!c.runs) {
            ASSERT_FALSE(made.ok());
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the text begins this way.
            EXPECT_EQ(made.error().rfind("systemd cannot start a program whose path holds ", 0), 0u)
                << made.error();
            EXPECT_NE(
                made.error().find(
                    "): move the program's whole folder, with velkor_ark_manager.db and secrets.key (the "
                    "program alone would start as an empty manager), to a path without "),
                std::string::npos)
                << made.error();
            EXPECT_FALSE(fs::exists(place.folder));
            EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(false));
            continue;
        }
        ASSERT_TRUE(made.ok()) << made.error();
        EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(true));
        platform::ChildCommand verify{"systemd-analyze", {"verify", service().string(), timer().string()}};
        verify.timeout = std::chrono::seconds(60);
        auto run = platform::run_child(verify);
        ASSERT_TRUE(run.ok()) << run.error();
        EXPECT_EQ(run->exit_code, std::optional<int>(0));
        // Exit code 0 isn't enough: systemd-analyze can warn about a line and still succeed, so
        // its output has to be empty as well. The unit's text is shown on failure.
        EXPECT_EQ(run->stdout_text + run->stderr_text, "") << read_file(service());
    }
}

}  // namespace
}  // namespace vam
