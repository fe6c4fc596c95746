// The update installation through the router against a loopback release service, manifest and
// package host: the signed package is installed and the restart asked for; a tampered, foreign or
// malformed package, and every choice of release that offers nothing, fail with their texts and
// leave the installed files as they were.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "../support/loopback_http.hpp"
#include "../support/temp_dir.hpp"
#include "../support/update_signing.hpp"
#include "commands/updater_commands/install.hpp"
#include "commands/updater_commands/releases.hpp"
#include "database/settings.hpp"
#include "rcon_fixture.hpp"
#include "services/github_release.hpp"
#include "services/release_addresses.hpp"
#include "shell/app_context.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LoopbackHttp;
using testing::make_update_package;
using testing::update_file_bytes;
using testing::update_folder_files;
using testing::UpdateSigningKey;
using testing::write_file;
namespace updater = commands::updater_commands;

// Runs the install command against a small folder that plays the installed application. The
// command reads the release list, then the manifest, then the package, and checks the signature
// before it replaces files and asks for a restart. `SetUp` hands it an `UpdateInstallation` with
// the test's own targets, key and restart function. A test serves the three answers from `stub`,
// spoils one of them or a setting, and compares the error text; refusals are mostly followed by a
// comparison of the folder with the `before` snapshot.
constexpr const char* kInstallReleasesPath = "/repos/maker/app/releases";
constexpr const char* kInstallManifestPath = "/download/latest.json";
constexpr const char* kInstallPackagePath = "/download/update.tar.gz";
// Starts the errors of the download and install step; choosing a release and reading the manifest
// have other texts. It is a plain character pointer, so one operand of a concatenation has to be a
// std::string.
constexpr const char* kInstallFailedText = "Failed to download and install update: ";

// With 0.4.31 running this gives 0.4.32, the version the tests offer as the update. An unreadable
// version fails the test and gives an empty text.
std::string install_next_patch() {
    const auto v = updater::parse_version(shell::application_context().version);
    EXPECT_TRUE(v);
    return v ? std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch + 1)
             : "";
}

class UpdaterInstall : public testing::RconFixture {
  protected:
    void SetUp() override {
        RconFixture::SetUp();
        setting(kGithubApiBaseSetting, stub.base() + "/");
        setting(kAppReleaseRepositorySetting, "maker/app");
        fs::create_directories(installed);
        fs::create_directories(fresh);
        write_file(installed / "app", "old program");
        write_file(installed / "app-window.so", "old module");
        // The new contents differ from the old ones by the marker, so a test can tell from the
        // text alone whether a file was replaced.
        write_file(fresh / "app", "old program+marker");
        write_file(fresh / "app-window.so", "old module+marker");
        // Taken once the old files are written and before any command runs, as the state a refused
        // update must leave behind.
        before = update_folder_files(installed);
        setup->targets = shell::updater::InstallTargets{installed / "app", installed / "app-window.so"};
        setup->pubkey = key.pubkey();
        // Counts the request where the application would restart, so the test process lives on and
        // can check that it was asked exactly once or not at all.
        setup->restart = [this](ipc::AppHandle) -> awaitable<Status> {
            ++restarts;
            co_return Status{};
        };
        // The state and the fixture share one object, so a test can still change the key or the
        // limits through `setup` after this point and the command sees it.
        state->manage(setup);
        // Packs the files of `fresh`, so they must be written by now. Tests that need other
        // contents build the package again at the same path.
        make_update_package(package, fresh, {"app", "app-window.so"});
    }
    void setting(const std::string& key_name, const std::string& value) {
        auto g = db->lock();
        ASSERT_TRUE(g.ok());
        ASSERT_TRUE(database::set_setting_if_changed(**g, key_name, value).ok());
    }
    // One release of `tag` whose assets have these names, each pointing at the manifest.
    void serve_release(const std::string& tag, bool prerelease = false,
                       std::vector<std::string> assets = {"latest.json"}, std::string manifest_url = "") {
        // The stub's address is filled in here because a default argument cannot use a non-static
        // member.
        if (manifest_url.empty()) manifest_url = stub.url(kInstallManifestPath);
        Json list = Json::array();
        Json files = Json::array();
        for (const auto& a : assets)
            files.push_back({{"name", a}, {"browser_download_url", manifest_url}, {"size", 1}});
        list.push_back({{"tag_name", tag},
                        {"name", tag},
                        {"body", "notes"},
                        {"draft", false},
                        {"prerelease", prerelease},
                        {"published_at", "2026-03-04T05:06:07Z"},
                        {"assets", files}});
        stub.set(kInstallReleasesPath, {200, list.dump(), "application/json"});
    }
    void serve_manifest(const std::string& version, const std::string& signature) {
        // Only the Linux entry leads to the stub. The Windows one has an unreachable host and a
        // meaningless signature, so picking the wrong platform would fail the test.
        Json manifest = {
            {"version", version},
            {"notes", "notes"},
            {"pub_date", "2026-03-04T05:06:07Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", stub.url(kInstallPackagePath)}, {"signature", signature}}},
              {"windows-x86_64", {{"url", "https://example.invalid/setup.exe"}, {"signature", "x"}}}}}};
        stub.set(kInstallManifestPath, {200, manifest.dump(), "application/json"});
    }
    void serve_package(const std::string& bytes) { stub.set(kInstallPackagePath, {200, bytes}); }
    // Release, manifest and package, signed as given (with the offered version unless told).
    void serve_update(testing::UpdateSignOptions how = {}, const UpdateSigningKey* by = nullptr) {
        // An empty version is replaced by the offered one, so a signature that names no version
        // cannot be made through this helper.
        if (how.version.empty()) how.version = next;
        serve_release("v" + next);
        // Signs the package file as it is on disk at this moment, so a changed package must be
        // built before this call. A null `by` means the fixture's key, the one the command
        // accepts.
        serve_manifest(next, (by ? *by : key).sign_file(package, how));
        serve_package(update_file_bytes(package));
    }
    std::string install_error() { return error_of("download_and_install_update", Json::object()); }
    // Compares the whole folder, so a file left over from a failed installation counts as much as
    // a changed one.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(update_folder_files(installed), before) << what;
        EXPECT_EQ(restarts, 0) << what;
    }

    LoopbackHttp stub{404};
    testing::TempDir dir{"update-install"};
    // These paths are built from `dir`, which therefore has to be declared before them.
    fs::path installed = dir / "installed";
    fs::path fresh = dir / "fresh";
    fs::path package = dir / "update.tar.gz";
    UpdateSigningKey key;
    std::shared_ptr<updater::UpdateInstallation> setup = std::make_shared<updater::UpdateInstallation>();
    std::map<std::string, std::string> before;
    std::string next = install_next_patch();
    int restarts = 0;
};

TEST_F(UpdaterInstall, TheSignedPackageIsInstalledAndTheApplicationRestarted) {
    // Covers both signature forms of minisign: over a hash of the package and over the package
    // itself.
    for (const bool prehashed : {true, false}) {
        serve_update({.prehashed = prehashed});
        EXPECT_EQ(body_ok("download_and_install_update", Json::object()), "null") << prehashed;
        auto files = update_folder_files(installed);
        EXPECT_EQ(files["app"], "old program+marker") << prehashed;
        EXPECT_EQ(files["app-window.so"], "old module+marker") << prehashed;
        EXPECT_EQ(restarts, 1) << prehashed;
        // The stub keeps its requests across both rounds, so the count is 1 after the first round
        // and 2 after the second: one download for each installation.
        EXPECT_EQ(stub.requests_to(kInstallPackagePath).size(), prehashed ? 1u : 2u);
        // Back to the old installation for the other form.
        shell::updater::remove_replaced_files(*setup->targets);
        write_file(installed / "app", "old program");
        write_file(installed / "app-window.so", "old module");
        // Reset so that the second round also expects exactly one restart.
        restarts = 0;
    }
}

TEST_F(UpdaterInstall, ATamperedOrForeignPackageIsRefused) {
    // A sound signature by a key the command was not given. The error names both key ids, which
    // tells a wrong key apart from a damaged package.
    UpdateSigningKey other;
    serve_update({}, &other);
    EXPECT_EQ(install_error(), kInstallFailedText + ("the package was signed by key " + other.id_text() +
                                                     ", not by this build's key " + key.id_text()));
    expect_untouched("another key");

    // The package and its own signature still match here; only the trusted comment shown differs
    // from the one that was signed.
    serve_update({.shown_comment = "timestamp:1\tfile:other"});
    EXPECT_EQ(install_error(),
              std::string(kInstallFailedText) + "the trusted comment of the signature was changed");
    expect_untouched("a changed trusted comment");

    serve_update();
    std::string flipped = update_file_bytes(package);
    // Flips one bit in the middle and keeps the length, so the signature check is what has to
    // notice. The manifest still carries the signature of the unchanged file.
    flipped[flipped.size() / 2] ^= 0x01;
    serve_package(flipped);
    EXPECT_EQ(install_error(), std::string(kInstallFailedText) + "the signature does not match the package");
    expect_untouched("a flipped byte");
}

TEST_F(UpdaterInstall, OnlyAPackageSignedAsTheOfferedNewerVersionIsInstalled) {
    const std::string running = shell::application_context().version;
    const auto v = updater::parse_version(running);
    // The patch must be above 0 because the older version below is made by subtracting 1 from it.
    ASSERT_TRUE(v && v->patch > 0);
    const std::string older =
        std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch - 1);
    // With 0.4.31 running and 0.4.32 offered, this is 0.4.33: newer than the running version, yet
    // refused, because the signed version must equal the offered one.
    const std::string beyond =
        std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch + 2);
    struct Case {
        testing::UpdateSignOptions how;
        std::string reason;
    };
    // The last two signatures are valid but carry no version field. In the final one the word
    // "version" stands inside the file field, which must not be taken for a field of its own.
    const Case cases[] = {
        {{.version = older}, "the signed version " + older + " is not the offered " + next},
        {{.version = running}, "the signed version " + running + " is not the offered " + next},
        {{.version = beyond}, "the signed version " + beyond + " is not the offered " + next},
        {{.version = next + "-beta"}, "the signed version " + next + "-beta is not the offered " + next},
        {{.version = "", .trusted_comment = "timestamp:1767225600\tfile:update.tar.gz"},
         "the signature names no version"},
        {{.version = "", .trusted_comment = "file:version:" + next}, "the signature names no version"},
    };
    // Signs directly instead of through `serve_update`, which would fill in the empty versions of
    // the last two cases.
    for (const auto& c : cases) {
        serve_release("v" + next);
        serve_manifest(next, key.sign_file(package, c.how));
        serve_package(update_file_bytes(package));
        EXPECT_EQ(install_error(), kInstallFailedText + c.reason);
        expect_untouched(c.reason);
    }

    // An update handed over directly, signed as it claims but no newer than the running program.
    shell::updater::UpdaterConfig config;
    // Goes to the updater itself, because the command would already turn down a release that is
    // not newer and never reach this check.
    config.current_version = running;
    config.is_newer = [](std::string_view a, std::string_view b) { return updater::is_newer_version(a, b); };
    config.pubkey = key.pubkey();
    config.fetch = updater::https_update_fetch();
    config.targets = *setup->targets;
    shell::updater::UpdaterBuilder builder(config);
    ASSERT_TRUE(builder.endpoints({stub.url(kInstallManifestPath)}).ok());
    auto built = builder.build();
    ASSERT_TRUE(built.ok()) << built.error();
    shell::updater::Update same;
    same.version = running;
    same.download_url = stub.url(kInstallPackagePath);
    // The signed and the claimed version agree, so the comparison of these two passes and only the
    // rule that an update must be newer is left to refuse it.
    same.signature = key.sign_file(package, {.version = running});
    // The text comes without the failure prefix here, as no command is involved to add it.
    EXPECT_EQ(built->download_and_install(same, {}, {}).error(),
              "the signed version " + running + " is not newer than the running " + running);
    expect_untouched("the running version");

    // Signed as offered: installed.
    serve_update({.version = next});
    // The same fixture installs once the versions agree, so the refusals above were due to the
    // versions and not to the set-up.
    EXPECT_EQ(body_ok("download_and_install_update", Json::object()), "null");
    EXPECT_EQ(update_folder_files(installed)["app"], "old program+marker");
    EXPECT_EQ(restarts, 1);
}

// A release signed the way a release is signed: scripts/sign-release with minisign and a key pair
// of minisign's own making.
TEST_F(UpdaterInstall, AReleaseSignedByTheReleaseScriptInstallsAsItsVersionOnly) {
    // A missing program fails the test instead of skipping it, so the release script cannot go
    // unchecked unnoticed.
    ASSERT_TRUE(platform::program_available("minisign"))
        << "minisign is not installed (scripts/test-packages)";
    const auto keys = dir / "release-keys";
    fs::create_directories(keys);
    // The -W option makes a key pair without a password, so the program does not stop to ask for
    // one.
    auto made = platform::run_child(platform::ChildCommand(
        "minisign", {"-G", "-W", "-p", (keys / "pub.key").string(), "-s", (keys / "sec.key").string()}));
    ASSERT_TRUE(made.ok() && made->success()) << (made.ok() ? made->stderr_text : made.error());
    // The key is configured as the base64 form of the whole public key file, comment line
    // included, not of the key line alone.
    setup->pubkey = testing::update_base64(update_file_bytes(keys / "pub.key"));
    // Runs the script on the current package and returns the manifest it wrote, so a test can
    // alter a field before serving it.
    auto sign_as = [&](const std::string& version) -> Json {
        const auto manifest = dir / ("latest-" + version + ".json");
        auto run = platform::run_child(platform::ChildCommand(
            std::string(VAM_SOURCE_DIR) + "/scripts/sign-release",
            {"--key", (keys / "sec.key").string(), "--version", version, "--url",
             stub.url(kInstallPackagePath), "--out", manifest.string(), package.string()}));
        EXPECT_TRUE(run.ok() && run->success()) << (run.ok() ? run->stderr_text : run.error());
        return Json::parse(update_file_bytes(manifest));
    };
    serve_release("v" + next);
    serve_package(update_file_bytes(package));

    // Signed as the running version, offered as the next one: refused.
    const std::string running = shell::application_context().version;
    Json replayed = sign_as(running);
    // Only the unsigned manifest field changes. With 0.4.31 running, the manifest now says 0.4.32
    // while the signature still says 0.4.31, and that difference is what gets it refused.
    replayed["version"] = next;
    stub.set(kInstallManifestPath, {200, replayed.dump(), "application/json"});
    EXPECT_EQ(install_error(),
              kInstallFailedText + ("the signed version " + running + " is not the offered " + next));
    expect_untouched("a replayed older release");

    // The package stays as served above; a signature made for the offered version is all it takes
    // to install it.
    stub.set(kInstallManifestPath, {200, sign_as(next).dump(), "application/json"});
    EXPECT_EQ(body_ok("download_and_install_update", Json::object()), "null");
    EXPECT_EQ(update_folder_files(installed)["app"], "old program+marker");
}

TEST_F(UpdaterInstall, APackageHoldingMoreOrOtherThanTheTwoFilesIsRefused) {
    fs::create_directories(dir / "deep" / "inner");
    fs::copy(fresh / "app", dir / "deep" / "app");
    fs::copy(fresh / "app-window.so", dir / "deep" / "app-window.so");
    // The link has an expected name and leads to a real file, so only its kind can give it away.
    fs::create_symlink("app", dir / "deep" / "inner" / "app-window.so");
    fs::copy(fresh / "app", dir / "deep" / "inner" / "app");
    write_file(fresh / "x", "third");
    struct Case {
        fs::path from;
        std::vector<std::string> args;
        std::string reason;
    };
    // The -P option keeps the leading "../" in the entry name, which tar would otherwise strip.
    // Each case breaks a different rule: a plain name, a regular file, no file beyond the two
    // expected.
    const Case cases[] = {
        {dir / "deep" / "inner",
         {"-P", "../x", "app"},
         "the package entry \"../x\" is not a plain file name"},
        {dir / "deep" / "inner",
         {"app", "app-window.so"},
         "the package entry \"app-window.so\" is not a regular file"},
        {fresh, {"app", "app-window.so", "x"}, "the package holds an unexpected file \"x\""},
    };
    // The first case packs this file as "../x" from the inner folder, so it has to exist before
    // the loop.
    write_file(dir / "deep" / "x", "outside");
    for (const auto& c : cases) {
        make_update_package(package, c.from, c.args);
        // Called after the package is rebuilt, so the signature is valid and the refusal comes
        // from the contents.
        serve_update();
        EXPECT_EQ(install_error(), kInstallFailedText + c.reason);
        expect_untouched(c.reason);
    }
}

TEST_F(UpdaterInstall, ReleasesAndManifestsOfferingNothingEndWithTheirTexts) {
    const std::string running = shell::application_context().version;
    // Neither name counts as the manifest: one differs in case, the other only begins with the
    // right name.
    serve_release("v" + next, false, {"Latest.json", "latest.json.sig"});
    EXPECT_EQ(install_error(),
              "Stable release does not have a latest.json file. Please contact the developer.");
    setting(std::string(updater::kBetaOptInSetting), "true");
    serve_release("v" + next, true, {"Latest.json", "latest.json.sig"});
    EXPECT_EQ(install_error(),
              "Beta release does not have a latest.json file. Please contact the developer.");

    // An empty list has different texts for the two channels; the first is the one for the beta
    // opt-in set above.
    stub.set(kInstallReleasesPath, {200, "[]"});
    EXPECT_EQ(install_error(), "No update available");
    setting(std::string(updater::kBetaOptInSetting), "false");
    EXPECT_EQ(install_error(), "No stable release available");

    serve_release("v" + running);
    EXPECT_EQ(install_error(), "No update available");
    // Holds for the whole test so far: the earlier releases had no usable manifest asset, and this
    // one is turned down by its tag.
    EXPECT_TRUE(stub.requests_to(kInstallManifestPath).empty())
        << "no manifest is read for a release not newer";

    serve_release("v" + next);
    // The tag is newer but the manifest names the running version, so the manifest has a say of
    // its own in whether there is an update.
    serve_manifest(running, key.sign_file(package));
    EXPECT_EQ(install_error(), "No update found at stable endpoint");
    setting(std::string(updater::kBetaOptInSetting), "true");
    EXPECT_EQ(install_error(), "No update found at beta endpoint");
    // Back to the stable channel, because the errors below name it.
    setting(std::string(updater::kBetaOptInSetting), "false");

    stub.set(kInstallManifestPath, {500});
    EXPECT_EQ(install_error(), "Failed to check stable update: the update manifest answered with status 500");
    serve_manifest(next, key.sign_file(package));
    stub.set(kInstallPackagePath, {404});
    EXPECT_EQ(install_error(),
              std::string(kInstallFailedText) + "the update package answered with status 404");

    // The rule for plain HTTP also covers manifest addresses taken from a release, not just the
    // release service.
    serve_release("v" + next, false, {"latest.json"}, "http://192.0.2.1:9/latest.json");
    EXPECT_EQ(install_error(),
              "Failed to check stable update: only HTTPS download addresses are allowed: "
              "http://192.0.2.1:9/latest.json");
    serve_release("v" + next, false, {"latest.json"}, "not an address");
    // Only the start is compared, as the rest describes what was wrong with the address.
    EXPECT_TRUE(install_error().starts_with("Invalid URL: "));
    expect_untouched("nothing offered");
}

TEST_F(UpdaterInstall, ASilentPackageHostEndsAtTheLimit) {
    setup->limits.package = 300ms;
    serve_update();
    // Has to follow `serve_update`, which would otherwise put the real package back at this path.
    stub.set(kInstallPackagePath, {LoopbackHttp::kNever});
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(install_error().starts_with(kInstallFailedText));
    // A generous bound for a 300 ms limit: it shows that the wait ends without depending on the
    // speed of the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    expect_untouched("a silent host");
}

TEST_F(UpdaterInstall, WithoutASigningKeyNothingIsFetched) {
    setup->pubkey = "";
    // A complete, installable update is on offer, so the empty request log shows that the missing
    // key stops the command before its first request.
    serve_update();
    EXPECT_EQ(install_error(), "Failed to download and install update: this build has no update signing key");
    EXPECT_TRUE(stub.requests().empty());
}

}  // namespace
}  // namespace vam
