#include "commands/updater_commands.hpp"

#include <curl/curl.h>

#include "commands/uac_commands.hpp"
#include "commands/updater_commands/install.hpp"
#include "commands/updater_commands/releases.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/long_work.hpp"
#include "shell/app_context.hpp"

namespace vam::commands::updater_commands {

namespace {

constexpr const char* kUpdaterCommandsLog = "commands::updater_commands";

const char* yes_no(bool b) {
    return b ? "true" : "false";
}

namespace updater = shell::updater;

constexpr const char* kInstallFailed = "Failed to download and install update: ";

struct ChannelRead {
    bool beta = false;
    ReleaseSource source;
};

// Held for the settings only, never across a request.
[[nodiscard]] awaitable<Result<ChannelRead>> read_channel(State<DbConn> db) {
    auto read = co_await with_db(db.ptr, [](database::Connection& c) -> Result<ChannelRead> {
        auto opt_in = database::read_setting(c, kBetaOptInSetting);
        return ChannelRead{opt_in.ok() && *opt_in && (*opt_in)->value == "true", read_release_source(c)};
    });
    if (!read.ok()) {
        std::string_view cause = read.error();
        if (cause.starts_with("Database lock error: ")) cause.remove_prefix(21);
        co_return err("Failed to lock database: " + std::string(cause));
    }
    co_return std::move(*read);
}

Status check_url(const std::string& text) {
    CURLU* url = curl_url();
    if (!url) return err(std::string(kInvalidUrl) + "out of memory");
    const CURLUcode rc = curl_url_set(url, CURLUPART_URL, text.c_str(), 0);
    curl_url_cleanup(url);
    if (rc != CURLUE_OK) return err(std::string(kInvalidUrl) + curl_url_strerror(rc));
    return {};
}

// The release to install and the address of its manifest, by the channel's rules.
Result<std::string> manifest_address(const std::vector<GitHubRelease>& releases, const std::string& current,
                                     bool beta) {
    const GitHubRelease* candidate = beta ? beta_candidate(releases) : stable_candidate(releases);
    if (!candidate) return err(beta ? "No update available" : "No stable release available");
    if (!is_newer_version(current, release_version_text(candidate->tag_name)))
        return err("No update available");
    for (const auto& asset : candidate->assets)
        if (asset.name == "latest.json") {
            VAM_LOG_INFO(kUpdaterCommandsLog, "[UPDATER] Downloading {} update from: {}",
                         beta ? "beta" : "stable", asset.browser_download_url);
            return asset.browser_download_url;
        }
    return err(std::string(beta ? "Beta" : "Stable") +
               " release does not have a latest.json file. Please contact the developer.");
}

// Check and install on the blocking pool: the updater's transfers and file work block.
Status install_from(const std::string& endpoint, const std::string& current, bool beta,
                    const UpdateInstallation& setup) {
    const std::string channel = beta ? "beta" : "stable";
    updater::UpdaterConfig config;
    config.current_version = current;
    config.is_newer = [](std::string_view running, std::string_view offered) {
        return is_newer_version(running, offered);
    };
    config.pubkey = *setup.pubkey;
    config.fetch = https_update_fetch();
    config.targets = *setup.targets;
    config.limits = setup.limits;
    updater::UpdaterBuilder builder(std::move(config));
    if (auto set = builder.endpoints({endpoint}); !set) return err("Failed to set endpoints: " + set.error());
    auto built = builder.build();
    if (!built) return err("Failed to build updater: " + built.error());
    auto update = built->check();
    if (!update) return err("Failed to check " + channel + " update: " + update.error());
    if (!*update) return err("No update found at " + channel + " endpoint");
    auto installed = built->download_and_install(
        **update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!installed) return err(kInstallFailed + installed.error());
    return {};
}

// The program's own installation, unless one was registered.
Result<UpdateInstallation> installation_of(const ipc::AppHandle& app) {
    UpdateInstallation setup;
    if (auto registered = app.state ? app.state->try_get<UpdateInstallation>() : nullptr) setup = *registered;
    if (!setup.pubkey) setup.pubkey = shell::application_context().updater.pubkey;
    if (!setup.targets) {
        auto targets = running_install_targets();
        if (!targets) return err(kInstallFailed + targets.error());
        setup.targets = *targets;
    }
    // The installed executable by its own path: the running one's path names the replaced file
    // once the new one is in. The new instance keeps this one's port, window and elevation.
    if (!setup.restart)
        setup.restart = [exe = setup.targets->executable](ipc::AppHandle a) {
            return uac_commands::restart_application_from(std::move(a), exe, true,
                                                          long_work::kUpdateRestartReason);
        };
    return setup;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::string>> get_current_app_version() {
    co_return shell::application_context().version;
}

[[nodiscard]] awaitable<Result<AppUpdateInfo>> check_for_app_update(State<DbConn> db) {
    VAM_CO_TRY(auto read, co_await read_channel(db));
    const std::string current = shell::application_context().version;
    VAM_LOG_INFO(kUpdaterCommandsLog, "[UPDATER] Checking for updates. Current version: {}, Beta opt-in: {}",
                 current, yes_no(read.beta));
    if (!read.beta)
        VAM_LOG_INFO(kUpdaterCommandsLog,
                     "[UPDATER] Checking stable updates via GitHub API. Current version: {}", current);
    VAM_CO_TRY(auto releases, co_await fetch_app_releases(read.source));
    co_return update_info_for(releases, current, read.beta);
}

[[nodiscard]] awaitable<Status> download_and_install_update(State<DbConn> db, ipc::AppHandle app) {
    VAM_CO_TRY(auto setup, installation_of(app));
    // Without a key no package could be verified: nothing is fetched at all.
    if (setup.pubkey->empty()) co_return err(std::string(kInstallFailed) + updater::kNoSigningKey);
    VAM_CO_TRY(auto read, co_await read_channel(db));
    const std::string current = shell::application_context().version;
    if (!read.beta)
        VAM_LOG_INFO(kUpdaterCommandsLog, "[UPDATER] Downloading stable update. Current version: {}",
                     current);
    VAM_CO_TRY(auto releases, co_await fetch_app_releases(read.source));
    VAM_CO_TRY(auto endpoint, manifest_address(releases, current, read.beta));
    VAM_CO_TRY_VOID(check_url(endpoint));
    VAM_CO_TRY_VOID(co_await blocking([&] { return install_from(endpoint, current, read.beta, setup); }));
    // The new files are in place; the next instance runs them.
    co_return co_await setup.restart(app);
}

}  // namespace vam::commands::updater_commands
