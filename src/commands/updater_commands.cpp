#include "commands/updater_commands.hpp"

#include "commands/updater_commands/releases.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "shell/app_context.hpp"

namespace vam::commands::updater_commands {

namespace {

constexpr const char* kModule = "commands::updater_commands";

const char* yes_no(bool b) {
    return b ? "true" : "false";
}

}  // namespace

awaitable<Result<std::string>> get_current_app_version() {
    co_return shell::application_context().version;
}

awaitable<Result<AppUpdateInfo>> check_for_app_update(State<DbConn> db) {
    struct Read {
        bool beta = false;
        ReleaseSource source;
    };
    // Held for the settings only, never across the request.
    auto read = co_await with_db(db.ptr, [](database::Connection& c) -> Result<Read> {
        auto opt_in = database::read_setting(c, kBetaOptInSetting);
        return Read{opt_in.ok() && *opt_in && (*opt_in)->value == "true", read_release_source(c)};
    });
    if (!read.ok()) {
        std::string_view cause = read.error();
        if (cause.starts_with("Database lock error: ")) cause.remove_prefix(21);
        co_return err("Failed to lock database: " + std::string(cause));
    }
    const std::string current = shell::application_context().version;
    VAM_LOG_INFO(kModule, "[UPDATER] Checking for updates. Current version: {}, Beta opt-in: {}", current,
                 yes_no(read->beta));
    if (!read->beta)
        VAM_LOG_INFO(kModule, "[UPDATER] Checking stable updates via GitHub API. Current version: {}",
                     current);
    VAM_CO_TRY(auto releases, co_await fetch_app_releases(read->source));
    co_return update_info_for(releases, current, read->beta);
}

}  // namespace vam::commands::updater_commands
