// The start at boot's systemd units for a user's own manager, against the systemctl stand-in: the
// lingering it needs, and an executable path that systemd would otherwise read as several words.
#include <gtest/gtest.h>

#include "../support/temp_dir.hpp"
#include "platform/environment.hpp"
#include "platform/startup_entry.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

TEST(StartupUnits, AUserUnitNeedsLingeringAndGoesToTheUsersManager) {
    testing::TempDir dir{"user-units"};
    platform::StartupUnitPlace place;
    place.folder = dir.path() / "units";
    place.user = "operator";
    place.linger_folder = dir.path() / "linger";
    const auto path_before = platform::get_env("PATH").value_or("/usr/bin:/bin");
    ASSERT_TRUE(platform::set_env("PATH", std::string(VAM_FAKES_DIR) + ":" + path_before).ok());
    ASSERT_TRUE(platform::set_env(platform::kStartupUnitFolderVariable, place.folder.string()).ok());
    ASSERT_TRUE(platform::set_env("VAM_FAKE_SYSTEMCTL_LOG", (dir.path() / "calls").string()).ok());

    auto refused = platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("run \"loginctl enable-linger operator\""), std::string::npos)
        << refused.error();
    EXPECT_FALSE(fs::exists(place.folder));

    testing::write_file(place.linger_folder / "operator", "");
    ASSERT_TRUE(platform::create_startup_entry(place, "/opt/manager/velkor-ark-manager").ok());
    EXPECT_NE(read_file(place.folder / "velkor-ark-manager.timer").find("\nOnStartupSec=30s\n"),
              std::string::npos);
    EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(true));
    auto removed = platform::delete_startup_entry(place);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed);
    EXPECT_EQ(platform::startup_entry_enabled(place), std::optional<bool>(false));
    EXPECT_EQ(read_file(dir.path() / "calls"),
              "--user\tdaemon-reload\n--user\tenable\tvelkor-ark-manager.timer\n--user\tis-enabled\t"
              "velkor-ark-manager.timer\n--user\tdisable\tvelkor-ark-manager.timer\n--user\tdaemon-reload\n");

    (void)platform::set_env("PATH", path_before);
    (void)platform::unset_env(platform::kStartupUnitFolderVariable);
    (void)platform::unset_env("VAM_FAKE_SYSTEMCTL_LOG");
}

TEST(StartupUnits, TheExecutableIsOneQuotedArgumentOfExecStart) {
    const std::string text =
        platform::startup_service_text("/srv/my \"ark\" 100%$HOME\\x/velkor-ark-manager");
    EXPECT_NE(text.find("\nExecStart=\"/srv/my \\\"ark\\\" 100%%$$HOME\\\\x/velkor-ark-manager\" --no-window "
                        "--launched-by-autostart\n"),
              std::string::npos)
        << text;
    platform::StartupUnitPlace place;
    place.folder = "/tmp";
    EXPECT_FALSE(platform::create_startup_entry(place, "/a\nb").ok());
}

}  // namespace
}  // namespace vam
