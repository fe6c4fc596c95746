// An update's swap killed with SIGKILL at each of its steps: a child process verifies a package
// signed with the test build's update key and installs it, stopping where the test wants it; the
// executable's name holds a whole program at every such point, and the next start completes or
// drops what the killed one left, so the folder holds one whole version again. The built
// application itself starts after a kill in the swap and clears the leftovers.
#include <gtest/gtest.h>
#include <signal.h>

#include "../support/eventually.hpp"
#include "../support/running_app.hpp"
#include "../support/temp_dir.hpp"
#include "../support/update_signing.hpp"
#include "shell/updater/package.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;
using testing::update_file_bytes;
using testing::update_folder_files;
using testing::update_program_says;
using testing::write_file;
using testing::write_update_program;

#ifdef VAM_TEST_UPDATE_KEY_DIR
// The package of `fresh` signed with the test build's key; the signature in `signature_file`.
void signed_swap_package(const fs::path& fresh, const fs::path& package, const fs::path& signature_file,
                         const std::vector<std::string>& names) {
    testing::make_update_package(package, fresh, names);
    const auto key = testing::UpdateSigningKey::from_file(fs::path(VAM_TEST_UPDATE_KEY_DIR) / "secret.key");
    write_file(signature_file, key.sign_file(package, {.version = "9.9.9"}));
}

// Runs the installation over `targets` and kills it once `stop_after` renames are done.
void kill_swap_after(int stop_after, const fs::path& package, const fs::path& signature_file,
                     const up::InstallTargets& targets, const fs::path& ready) {
    auto child = platform::ChildProcess::start(
        platform::ChildCommand(std::string(VAM_FAKES_DIR) + "/update_swap",
                               {package.string(), signature_file.string(), targets.executable.string(),
                                targets.window_module.string(), std::to_string(stop_after), ready.string()}));
    ASSERT_TRUE(child.ok()) << child.error();
    const bool stopped = testing::eventually(
        [&] {
            std::error_code ec;
            return fs::file_size(ready, ec) > 0 && !ec;
        },
        std::chrono::seconds(60));
    ASSERT_EQ(::kill(static_cast<pid_t>(child->pid()), SIGKILL), 0);
    auto out = child->wait(std::chrono::seconds(30));
    ASSERT_TRUE(out.ok()) << out.error();
    ASSERT_TRUE(stopped) << "the install never reached its stop: " << out->stderr_text;
    EXPECT_FALSE(out->exit_code.has_value()) << out->stderr_text;
}
#endif

TEST(UpdateSwapKill, EachStepLeavesAWholeProgramAndTheNextStartOneWholeVersion) {
#ifndef VAM_TEST_UPDATE_KEY_DIR
    GTEST_SKIP() << "this build embeds no test update key";
#else
    struct Case {
        int stop_after;  // renames done when killed
        std::string program_then, module_then;
        std::string program_after, module_after;  // once the next start has run
    };
    const Case cases[] = {
        // Both kept aside, nothing moved in: the old version stays.
        {0, "old-app\n", "old module", "old-app\n", "old module"},
        // The executable moved in, the module not: the start moves the module in too.
        {1, "new-app\n", "old module", "new-app\n", "new module"},
        // Both moved in, the kept ones left until the start.
        {2, "new-app\n", "new module", "new-app\n", "new module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("killed after " + std::to_string(c.stop_after) + " renames");
        testing::TempDir dir{"update-swap-kill"};
        const fs::path install = dir / "install";
        const fs::path fresh = dir / "fresh";
        testing::write_update_folders(install, fresh);
        const up::InstallTargets targets{install / "app", install / "app-window.so"};
        signed_swap_package(fresh, dir / "update.tar.gz", dir / "update.sig", {"app", "app-window.so"});

        kill_swap_after(c.stop_after, dir / "update.tar.gz", dir / "update.sig", targets, dir / "ready");
        EXPECT_EQ(update_program_says(targets.executable), c.program_then);
        EXPECT_EQ(update_file_bytes(targets.window_module), c.module_then);

        up::remove_replaced_files(targets);
        EXPECT_EQ(update_program_says(targets.executable), c.program_after);
        const auto files = update_folder_files(install);
        EXPECT_EQ(files.size(), 2u) << "leftovers beside the installation";
        EXPECT_EQ(files.count("app"), 1u);
        EXPECT_EQ(files.count("app-window.so") ? files.at("app-window.so") : "", c.module_after);
    }
#endif
}

TEST(UpdateSwapKill, TheApplicationStartsAfterAKillInItsSwapAndClearsTheLeftovers) {
#ifndef VAM_TEST_UPDATE_KEY_DIR
    GTEST_SKIP() << "this build embeds no test update key";
#else
    testing::RunningApp app;
    const up::InstallTargets targets{app.exe, app.home / testing::RunningApp::window_module};
    if (!fs::exists(targets.window_module)) GTEST_SKIP() << "this build has no window module";
    testing::TempDir dir{"update-swap-app"};
    fs::create_directories(dir / "fresh");
    write_update_program(dir / "fresh" / app.exe.filename(), "new-app");
    write_file(dir / "fresh" / testing::RunningApp::window_module, "new module");
    signed_swap_package(dir / "fresh", dir / "update.tar.gz", dir / "update.sig",
                        {app.exe.filename().string(), testing::RunningApp::window_module});

    const bool linked = fs::equivalent(app.exe, VAM_APP_PATH);
    // Killed with both files kept aside and the new ones beside them: where moving the executable
    // aside before moving the new one in left no program under its name.
    kill_swap_after(0, dir / "update.tar.gz", dir / "update.sig", targets, dir / "ready");
    EXPECT_TRUE(fs::exists(app.home / (app.exe.filename().string() + ".update")));
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.out() << app.err();
    for (const auto& leftover : {".old", ".update", ".update-lock"})
        EXPECT_FALSE(fs::exists(app.home / (app.exe.filename().string() + leftover))) << leftover;
    EXPECT_FALSE(fs::exists(app.home / (std::string(testing::RunningApp::window_module) + ".update")));
    EXPECT_EQ(fs::equivalent(app.exe, VAM_APP_PATH), linked) << "the program under its name is the old one";
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
#endif
}

}  // namespace
}  // namespace vam
