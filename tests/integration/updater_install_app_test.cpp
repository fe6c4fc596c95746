// The update installation of the built application, end to end: a release of the loopback
// service offers a package made from copies of the application's own files with a marker
// appended, signed with the test build's throwaway key. The application installs it and runs the
// new program in its own process with the options it had, and that start removes the replaced ones.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "../support/app_release_stub.hpp"
#include "../support/running_app.hpp"
#include "../support/update_signing.hpp"
#include "shell/updater/minisign.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using test::LoopbackHttp;
using testing::eventually;
using testing::instance_arguments;
using testing::invoke_at;
using testing::RunningApp;
using testing::ui_lines;
using testing::update_file_bytes;

constexpr const char* kAppUpdateMarker = "\n-- update marker 0.4.31 --\n";

bool ends_with_marker(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::size_t n = std::strlen(kAppUpdateMarker);
    in.seekg(-static_cast<std::streamoff>(n), std::ios::end);
    std::string tail(n, '\0');
    in.read(tail.data(), static_cast<std::streamsize>(n));
    return in && tail == kAppUpdateMarker;
}

TEST(UpdaterInstallApp, TheApplicationComesBackUpAsTheSignedRelease) {
#ifndef VAM_TEST_UPDATE_KEY_DIR
    GTEST_SKIP() << "this build embeds no test update key";
#else
    const auto key = testing::UpdateSigningKey::from_file(fs::path(VAM_TEST_UPDATE_KEY_DIR) / "secret.key");
    auto embedded = shell::updater::parse_signing_key(shell::application_context().updater.pubkey);
    ASSERT_TRUE(embedded.ok()) << embedded.error();
    ASSERT_EQ(shell::updater::key_id_text(embedded->id), key.id_text()) << "the test build embeds its key";

    RunningApp app;
    testing::TempDir work{"update-app"};
    const auto fresh = work / "fresh";
    fs::create_directories(fresh);
    for (const auto& name : {app.exe.filename(), fs::path(RunningApp::window_module)}) {
        const auto from = app.home / name;
        ASSERT_TRUE(fs::exists(from)) << from;
        fs::copy_file(from, fresh / name);
        std::ofstream(fresh / name, std::ios::binary | std::ios::app) << kAppUpdateMarker;
    }
    const auto package = work / "update.tar.gz";
    testing::make_update_package(package, fresh, {app.exe.filename().string(), RunningApp::window_module});

    LoopbackHttp stub{404};
    const std::string next = testing::next_app_version();
    testing::serve_app_release(stub, next, key.sign_file(package, {.version = next}),
                               {200, update_file_bytes(package)});
    testing::use_release_stub(app.home.path(), stub);

    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    // The package holds the whole instrumented program: on a loaded machine its check and unpacking
    // take longer than an ordinary command.
    const auto installed = app.invoke("download_and_install_update", "{}", std::chrono::seconds(240));
    EXPECT_EQ(installed.first, 200) << installed.second;
    EXPECT_EQ(installed.second, "null");

    // The new program runs in the same process, writing to the same output, on the same address.
    ASSERT_TRUE(eventually([&] { return ui_lines(app.out()).size() == 2; }, std::chrono::seconds(120)))
        << app.out() << app.err();
    const std::string second = ui_lines(app.out())[1];
    EXPECT_EQ(second, ui_lines(app.out())[0]);
    const auto answer = invoke_at(second, "get_current_app_version");
    EXPECT_EQ(answer.first, 200) << answer.second;
    // With the options the first one had, on the port it was given.
    EXPECT_EQ(instance_arguments(app.exe), (std::vector<std::string>{app.exe.string(), "--no-window",
                                                                     "--port", std::to_string(app.port())}));
    EXPECT_TRUE(ends_with_marker(app.exe));
    EXPECT_TRUE(ends_with_marker(app.home / RunningApp::window_module));
    EXPECT_FALSE(fs::exists(app.home / (app.exe.filename().string() + ".old")));
    EXPECT_FALSE(fs::exists(app.home / (std::string(RunningApp::window_module) + ".old")));

    testing::confirm_close(second);
    EXPECT_EQ(app.wait_exit(), 0) << app.err();
#endif
}

}  // namespace
}  // namespace vam
