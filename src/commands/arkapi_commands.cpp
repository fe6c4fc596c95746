#include "commands/arkapi_commands.hpp"

#include "commands/server_management/stop/support.hpp"
#include "logging/log.hpp"
#include "services/github_release.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::arkapi_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kArkapiCommandsLog = "commands::arkapi_commands";

// One name per installation whatever way its path was written.
std::string installation_key(const std::string& install_path) {
    std::error_code ec;
    auto path = fs::weakly_canonical(fs::absolute(utils::win64_dir(install_path), ec), ec);
    return (ec ? utils::win64_dir(install_path) : path).lexically_normal().string();
}

}  // namespace

ArkApiFramework::Claim::~Claim() {
    if (!owner_) return;
    std::lock_guard l(owner_->m_);
    owner_->busy_.erase(key_);
}

Result<ArkApiFramework::Claim> ArkApiFramework::claim(const std::string& install_path) {
    auto key = installation_key(install_path);
    std::lock_guard l(m_);
    if (!busy_.insert(key).second) return err(kArkApiBusy);
    return Claim(this, std::move(key));
}

awaitable<std::string> ArkApiFramework::api_base() {
    auto base = co_await with_db(
        db_, [](database::Connection& c) -> Result<std::string> { return github_api_base(c); });
    co_return base.ok() ? *base : std::string(kDefaultGithubApiBase);
}

awaitable<Status> ArkApiFramework::download_and_install_arkapi(std::string install_path,
                                                               std::vector<std::string> preserve_plugins,
                                                               bool update_mode) {
    VAM_CO_TRY(auto claimed, claim(install_path));
    co_return co_await install_claimed(std::move(install_path), std::move(preserve_plugins), update_mode,
                                       false);
}

awaitable<Status> ArkApiFramework::install_arkapi(std::string install_path,
                                                  std::vector<std::string> preserve_plugins) {
    VAM_CO_TRY(auto claimed, claim(install_path));
    co_return co_await install_claimed(std::move(install_path), std::move(preserve_plugins), false, true);
}

awaitable<Status> ArkApiFramework::install_claimed(std::string install_path,
                                                   std::vector<std::string> preserve_plugins,
                                                   bool update_mode, bool refuse_running) {
    if (refuse_running) VAM_CO_TRY_VOID(co_await refuse_while_running(install_path));
    VAM_CO_TRY(auto release, co_await fetch_latest_arkapi_release(co_await api_base()));
    VAM_CO_TRY(auto archive, co_await download_arkapi_archive(std::move(release), install_path));
    // The server may have been started while the archive came.
    if (refuse_running) VAM_CO_TRY_VOID(co_await refuse_while_running(install_path));
    co_return co_await blocking(
        [&] { return write_arkapi_archive(install_path, archive, preserve_plugins, update_mode); });
}

awaitable<Status> ArkApiFramework::refuse_while_running(const std::string& install_path) {
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db_));
    const std::string key = installation_key(install_path);
    for (const auto& p : profiles) {
        // An empty marker would match no server of its own, only others'.
        if (p.tracking_id.empty() || installation_key(p.install_path) != key) continue;
        if (co_await server_management::is_server_running_by_tracking_id(p.tracking_id)) {
            VAM_LOG_WARN(kArkapiCommandsLog, "[ARKAPI] Refused for {}: the server of profile {} is running",
                         install_path, p.uuid);
            co_return err(kArkApiServerRunning);
        }
    }
    co_return Status{};
}

awaitable<Status> ArkApiFramework::update_arkapi(std::string install_path) {
    VAM_CO_TRY(auto claimed, claim(install_path));
    VAM_LOG_INFO(kArkapiCommandsLog, "[ARKAPI] Starting ArkAPI update process");
    VAM_CO_TRY_VOID(co_await refuse_while_running(install_path));
    VAM_CO_TRY(auto newer, co_await check_arkapi_update_available(install_path, co_await api_base()));
    if (!newer) {
        VAM_LOG_INFO(kArkapiCommandsLog, "[ARKAPI] Update check failed - No update available");
        co_return err("No update available");
    }
    std::error_code ec;
    const bool had_plugins = fs::exists(utils::arkapi_plugins_dir(install_path), ec);
    if (had_plugins)
        VAM_LOG_INFO(kArkapiCommandsLog,
                     "[ARKAPI] Detected existing plugins - configurations will be preserved during update");
    // The release the check found is downloaded and checked before the old files go, so a failed
    // download leaves the installed framework as it was.
    VAM_CO_TRY(auto archive, co_await download_arkapi_archive(std::move(*newer), install_path));
    // Every target is judged before the old framework goes: a refusal after the removal would leave
    // the installation without one.
    VAM_CO_TRY_VOID(
        co_await blocking([&] { return check_arkapi_archive_targets(install_path, archive, true); }));
    VAM_CO_TRY_VOID(co_await refuse_while_running(install_path));
    VAM_LOG_INFO(kArkapiCommandsLog,
                 "[ARKAPI] Removing current ArkAPI version (preserving plugin configurations)");
    VAM_CO_TRY_VOID(co_await blocking([&] { return uninstall_arkapi_files(install_path, true); }));
    VAM_LOG_INFO(kArkapiCommandsLog, "[ARKAPI] Installing latest ArkAPI version");
    VAM_CO_TRY_VOID(co_await blocking([&] { return write_arkapi_archive(install_path, archive, {}, true); }));
    if (had_plugins)
        VAM_LOG_INFO(kArkapiCommandsLog,
                     "[ARKAPI] Update completed successfully - plugin configurations preserved");
    else
        VAM_LOG_INFO(kArkapiCommandsLog, "[ARKAPI] Update completed successfully");
    co_return Status{};
}

awaitable<Status> ArkApiFramework::uninstall_arkapi(std::string install_path, bool keep_plugins) {
    VAM_CO_TRY(auto claimed, claim(install_path));
    VAM_CO_TRY_VOID(co_await refuse_while_running(install_path));
    co_return co_await blocking([&] { return uninstall_arkapi_files(install_path, keep_plugins); });
}

void build_arkapi_framework(SetupContext& ctx) {
    auto framework = std::make_shared<ArkApiFramework>(ctx.get<DbConn>());
    ctx.manage<profile_commands::ArkApiInstaller>(framework);
    ctx.manage(std::move(framework));
}

[[nodiscard]] awaitable<Result<ArkApiStatus>> check_arkapi_status(std::string install_path) {
    co_return co_await blocking([install_path] { return detect_arkapi_installation(install_path); });
}

// One pass on the blocking pool for every path, each answered as check_arkapi_status answers it.
[[nodiscard]] awaitable<Result<std::map<std::string, ArkApiStatus>>> check_arkapi_statuses(
    std::vector<std::string> install_paths) {
    co_return co_await blocking([paths = std::move(install_paths)] {
        std::map<std::string, ArkApiStatus> statuses;
        for (const auto& path : paths) {
            if (statuses.contains(path)) continue;
            statuses.emplace(path, detect_arkapi_installation(path));
        }
        return statuses;
    });
}

[[nodiscard]] awaitable<Result<std::optional<ArkApiRelease>>> check_arkapi_update(std::string install_path,
                                                                                  Framework framework) {
    co_return co_await check_arkapi_update_available(std::move(install_path), co_await framework->api_base());
}

[[nodiscard]] awaitable<Result<ArkApiRelease>> get_latest_arkapi_release(Framework framework) {
    co_return co_await fetch_latest_arkapi_release(co_await framework->api_base());
}

[[nodiscard]] awaitable<Status> install_arkapi(std::string install_path,
                                               std::vector<std::string> preserve_plugins,
                                               Framework framework) {
    co_return co_await framework->install_arkapi(std::move(install_path), std::move(preserve_plugins));
}

[[nodiscard]] awaitable<Status> update_arkapi(std::string install_path, Framework framework) {
    co_return co_await framework->update_arkapi(std::move(install_path));
}

[[nodiscard]] awaitable<Status> uninstall_arkapi(std::string install_path, bool delete_plugins,
                                                 Framework framework) {
    co_return co_await framework->uninstall_arkapi(std::move(install_path), !delete_plugins);
}

}  // namespace vam::commands::arkapi_commands
