// What a restart of the manager would end, in the operator's words.
#include <map>

#include "commands/auto_update_commands.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_wipe_commands.hpp"
#include "commands/uac_commands.hpp"
#include "database/profiles.hpp"
#include "services/long_work.hpp"

namespace vam::commands::uac_commands {

namespace {

std::string countdown_left_text(std::uint64_t seconds) {
    const auto minutes = seconds / 60, rest = seconds % 60;
    return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_restart_impact(ipc::State<DbConn> db,
                                                                             ipc::AppHandle app) {
    VAM_CO_TRY(auto profiles, co_await with_db(db.ptr, [](database::Connection& c) {
                   return database::get_all_profiles(c);
               }));
    std::map<std::string, std::string> names;
    for (const auto& p : profiles) names[p.uuid] = p.name;
    auto name_of = [&](const std::string& uuid) {
        auto found = names.find(uuid);
        return found == names.end() ? uuid : found->second;
    };
    std::vector<std::string> lines;
    {
        VAM_CO_TRY(auto g, server_management::shutdown_sessions(app).lock_sessions());
        for (const auto& [id, s] : *g)
            if (s.is_active && s.shutdown_status == server_management::ShutdownStatus::Countdown)
                lines.push_back(name_of(s.profile_uuid) + ": the shutdown countdown (" +
                                countdown_left_text(s.remaining_seconds) +
                                " left) is called off, and its players are told why");
    }
    VAM_CO_TRY(auto updates, co_await auto_update_commands::get_active_auto_update_sessions(db));
    for (const auto& u : updates)
        lines.push_back(name_of(u.profile_uuid) + ": the " + u.update_type + " update (" + u.current_stage +
                        ") ends unfinished");
    VAM_CO_TRY(auto wipes, co_await server_wipe_commands::get_all_wipe_sessions(db));
    for (const auto& w : wipes)
        if (w.is_active)
            lines.push_back(name_of(w.profile_uuid) + ": the wipe (" + w.current_stage + ") ends unfinished");
    for (const auto& w : long_work_handle(app)->running()) {
        // The sessions above speak for the updates and the wipes, with their stage.
        if (w.kind == long_work::kUpdate || w.kind == long_work::kWipe) continue;
        const std::string whose = work_owner_name(w, profiles);
        lines.push_back((whose.empty() ? "" : whose + ": ") + w.label + " ends unfinished");
    }
    co_return lines;
}

}  // namespace vam::commands::uac_commands
