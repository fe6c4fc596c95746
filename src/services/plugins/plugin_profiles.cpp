#include "services/plugins/plugin_profiles.hpp"

#include <algorithm>

#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "services/plugins/plugin_info.hpp"
#include "utils/install_paths.hpp"

namespace vam::plugins {

namespace {
constexpr const char* kPluginsPluginProfilesLog = "services::plugins";
}  // namespace

[[nodiscard]] awaitable<Result<std::vector<Profile>>> read_plugin_profiles(std::shared_ptr<DbConn> db) {
    co_return co_await with_db(std::move(db),
                               [](database::Connection& c) { return database::get_all_profiles(c); });
}

const Profile* find_plugin_profile(const std::vector<Profile>& profiles, const std::string& uuid) {
    auto it =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.uuid == uuid; });
    return it == profiles.end() ? nullptr : &*it;
}

[[nodiscard]] awaitable<void> remove_plugin_install_leftovers_at_launch(SetupContext ctx) {
    auto db = ctx.app.state->try_get<DbConn>();
    if (!db) co_return;
    auto profiles = co_await read_plugin_profiles(db);
    if (!profiles.ok()) co_return;
    co_await blocking([profiles = std::move(*profiles)] {
        for (const auto& p : profiles) {
            if (p.install_path.empty()) continue;
            for (const auto& name : remove_install_leftovers(utils::arkapi_plugins_dir(p.install_path)))
                VAM_LOG_INFO(kPluginsPluginProfilesLog,
                             "[PLUGIN-INSTALLER] Removed what an interrupted install left in {}: {}", p.name,
                             name);
        }
    });
}

}  // namespace vam::plugins
