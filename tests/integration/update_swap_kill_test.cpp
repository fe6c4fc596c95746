// An update's swap killed with SIGKILL at each of its steps: a child process verifies a package
// signed with the test build's update key and installs it, stopping where the test wants it; the
// executable's name holds a whole program at every such point, and the next start completes or
// drops what the killed one left, so the folder holds one whole version again. The built
// application itself starts after a kill in the swap or in the package's download and clears the
// leftovers.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <random>

// First: its fixtures name gtest's `testing` before vam::testing exists.
#include "../support/app_release_stub.hpp"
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

// The packages in a folder (the application's holds no other).
std::vector<fs::path> packages_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (name.size() > 7 && name.substr(name.size() - 7) == ".tar.gz") out.push_back(e.path());
    }
    return out;
}

std::uintmax_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// The application killed while it downloads its update: before the first byte, halfway and once
// the package is whole (then being verified, refused as another version's). The download goes
// beside the executable, never to the temporary folder, and the next start removes it.
TEST(UpdateSwapKill, AKillDuringTheDownloadLeavesNoPackageAfterTheNextStart) {
#ifndef VAM_TEST_UPDATE_KEY_DIR
    GTEST_SKIP() << "this build embeds no test update key";
#else
    const auto key = testing::UpdateSigningKey::from_file(fs::path(VAM_TEST_UPDATE_KEY_DIR) / "secret.key");
    testing::TempDir work{"update-download-kill"};
    fs::create_directories(work / "fresh");
    write_update_program(work / "fresh" / "velkor-ark-manager", "new-app");
    // Random bytes, so the package is as large as its content and its check takes a moment.
    std::string module(8u << 20, '\0');
    std::mt19937_64 bits(7);
    for (auto& c : module) c = static_cast<char>(bits());
    write_file(work / "fresh" / testing::RunningApp::window_module, module);
    const auto package = work / "update.tar.gz";
    testing::make_update_package(package, work / "fresh",
                                 {"velkor-ark-manager", testing::RunningApp::window_module});
    const std::string bytes = update_file_bytes(package);
    const std::string next = testing::next_app_version();

    struct Point {
        const char* name;
        test::LoopbackHttp::Answer answer;
        std::uintmax_t at_least;  // bytes on disk when killed (the writer buffers the last few)
    };
    const Point points[] = {
        {"before the first byte", {test::LoopbackHttp::kNever}, 0},
        {"halfway", {.status = 200, .body = bytes, .stall = true}, bytes.size() / 4},
        {"once whole", {200, bytes}, bytes.size()},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        testing::RunningApp app;
        const fs::path temp = app.home / "tmp";
        fs::create_directories(temp);
        app.env.emplace_back("TMPDIR", temp.string());
        test::LoopbackHttp stub{404};
        testing::serve_app_release(stub, next, key.sign_file(package, {.version = next + "1"}), point.answer);
        testing::use_release_stub(app.home.path(), stub);
        app.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(app.ui_url().empty()) << app.err();

        auto reply = std::async(std::launch::async, [&] {
            return app.invoke("download_and_install_update", "{}", std::chrono::seconds(300));
        });
        const bool reached = testing::eventually(
            [&] {
                if (stub.count("/d/update.tar.gz") == 0) return false;
                for (const auto& d : packages_in(app.home.path()))
                    if (size_or_zero(d) >= point.at_least) return true;
                return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            std::chrono::seconds(120));
        ASSERT_EQ(::kill(static_cast<pid_t>(app.pid()), SIGKILL), 0);
        EXPECT_FALSE(app.wait_exit().has_value());
        (void)reply.get();
        ASSERT_TRUE(reached) << "the download never got there: " << app.err();
        const auto left = packages_in(app.home.path());
        for (const auto& file : left) EXPECT_EQ(file.parent_path(), app.exe.parent_path()) << file;
        if (point.answer.stall) EXPECT_EQ(left.size(), 1u);

        testing::RunningApp next_start(app, "next");
        next_start.env = app.env;
        next_start.start({"--no-window", "--port", "0"});
        ASSERT_FALSE(next_start.ui_url().empty()) << next_start.err();
        EXPECT_EQ(packages_in(app.home.path()), std::vector<fs::path>{});
        ASSERT_TRUE(next_start.terminate().ok());
        EXPECT_EQ(next_start.wait_exit(), 0);
    }
#endif
}

}  // namespace
}  // namespace vam
