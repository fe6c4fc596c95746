#include "commands/cpu_affinity_commands.hpp"

#include <algorithm>

#include "commands/run_cmd_commands/support.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "services/server_status_service.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::cpu_affinity_commands {

namespace {

constexpr const char* kCpuAffinityCommandsLog = "commands::cpu_affinity_commands";

using database::Connection;

std::string profile_prefix(Connection& c, const std::string& uuid) {
    return "[CPU-AFFINITY] [" + database::get_profile_name(c, uuid) + " (" + uuid + ")] ";
}

// The column of the profile, NULL when no profile has the uuid.
Result<std::optional<std::string>> profile_column(Connection& c, const char* sql, const std::string& uuid) {
    VAM_TRY(auto st, c.prepare(sql));
    st.bind_all(uuid);
    VAM_TRY(bool row, st.step());
    if (!row || st.is_null(0)) return std::optional<std::string>{};
    VAM_TRY(std::string text, st.get_text(0));
    return std::optional<std::string>(std::move(text));
}

// The stored value changed; the rest of a set command is the run.cmd that carries it.
[[nodiscard]] awaitable<Status> regenerate_run_cmd(std::shared_ptr<DbConn> db, std::string uuid,
                                                   std::string prefix) {
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Regenerating run.cmd", prefix);
    auto rebuilt = co_await blocking([db, uuid] { return rebuild_run_cmd_for_uuid(uuid, *db); });
    if (!rebuilt.ok()) {
        VAM_LOG_ERROR(kCpuAffinityCommandsLog, "{}Failed to regenerate run.cmd: {}", prefix, rebuilt.error());
        co_return std::move(rebuilt);
    }
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}run.cmd regenerated successfully", prefix);
    co_return Status{};
}

}  // namespace

[[nodiscard]] awaitable<Result<std::uint32_t>> get_cpu_core_count() {
    co_return cpu_core_count(*platform::system_affinity_api());
}

[[nodiscard]] awaitable<Result<Json>> get_processor_groups() {
    Json out = Json::array();
    for (const auto& [group, count] : processor_groups(*platform::system_affinity_api()))
        out.push_back(Json::array({group, count}));
    co_return out;
}

[[nodiscard]] awaitable<Result<std::vector<std::uint32_t>>> get_profile_cpu_affinity(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr, [uuid = std::move(profile_uuid)](Connection& c) -> Result<std::vector<std::uint32_t>> {
            const std::string prefix = profile_prefix(c, uuid);
            VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}Getting CPU affinity", prefix);
            auto read = [&]() -> Result<std::vector<std::uint32_t>> {
                VAM_TRY(auto stored,
                        profile_column(c, "SELECT cpu_affinity_cores FROM profiles WHERE uuid = ?1", uuid));
                if (!stored) {
                    VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}No CPU affinity set", prefix);
                    return std::vector<std::uint32_t>{};
                }
                VAM_TRY(auto cores, database::parse_cpu_affinity_cores(*stored));
                VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}Has {} cores assigned: {}", prefix, cores.size(),
                              core_list_text(cores));
                return cores;
            };
            auto cores = read();
            if (!cores.ok())
                VAM_LOG_ERROR(kCpuAffinityCommandsLog, "{}Failed to get CPU affinity: {}", prefix,
                              cores.error());
            return cores;
        });
}

[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_profile_process_priority(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(
        db.ptr, [uuid = std::move(profile_uuid)](Connection& c) -> Result<std::optional<std::string>> {
            const std::string prefix = profile_prefix(c, uuid);
            VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}Getting process priority", prefix);
            auto stored = profile_column(c, "SELECT process_priority FROM profiles WHERE uuid = ?1", uuid);
            if (!stored.ok())
                VAM_LOG_ERROR(kCpuAffinityCommandsLog, "{}Failed to get process priority: {}", prefix,
                              stored.error());
            else if (!*stored)
                VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}No process priority set", prefix);
            else
                VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "{}Has process priority: \"{}\"", prefix, **stored);
            return stored;
        });
}

[[nodiscard]] awaitable<Result<std::vector<ProfileCpuAffinity>>> get_all_profiles_cpu_affinity(Db db) {
    VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "[CPU-AFFINITY] Getting CPU affinity for all profiles");
    auto profiles = co_await with_db(db.ptr, [](Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    std::vector<ProfileCpuAffinity> out;
    for (const auto& p : *profiles) out.push_back({p.uuid, p.name, lenient_cores(p.cpu_affinity_cores)});
    VAM_LOG_DEBUG(kCpuAffinityCommandsLog, "[CPU-AFFINITY] CPU affinity loaded for {} profile(s)",
                  out.size());
    co_return out;
}

[[nodiscard]] awaitable<Status> set_profile_cpu_affinity(Db db, std::string profile_uuid,
                                                         std::vector<std::uint32_t> cores) {
    // Stored cores are applied at every start: one the machine lacks would fail each of them.
    VAM_CO_TRY_VOID(check_core_list(cores, cpu_core_count(*platform::system_affinity_api())));
    auto prefix = co_await with_db(
        db.ptr, [uuid = profile_uuid, cores = std::move(cores)](Connection& c) -> Result<std::string> {
            const std::string prefix = profile_prefix(c, uuid);
            if (cores.empty())
                VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Clearing CPU affinity", prefix);
            else
                VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Setting CPU affinity to {} cores: {}", prefix,
                             cores.size(), core_list_text(cores));
            auto stored = database::set_cpu_affinity_cores(c, uuid, cores);
            if (!stored.ok()) {
                VAM_LOG_ERROR(kCpuAffinityCommandsLog, "{}Failed to {} CPU affinity: {}", prefix,
                              cores.empty() ? "clear" : "set", stored.error());
                return err(stored.take_error());
            }
            return prefix;
        });
    if (!prefix.ok()) co_return err(prefix.take_error());
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}CPU affinity saved successfully", *prefix);
    co_return co_await regenerate_run_cmd(db.ptr, std::move(profile_uuid), *prefix);
}

[[nodiscard]] awaitable<Status> set_profile_process_priority(Db db, std::string profile_uuid,
                                                             std::optional<std::string> priority) {
    if (priority && priority->empty()) priority.reset();
    auto prefix = co_await with_db(
        db.ptr, [uuid = profile_uuid, priority = std::move(priority)](Connection& c) -> Result<std::string> {
            const std::string prefix = profile_prefix(c, uuid);
            if (!priority)
                VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Clearing process priority", prefix);
            else
                VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Setting process priority to: \"{}\"", prefix,
                             *priority);
            auto stored = database::set_process_priority(c, uuid, priority);
            if (!stored.ok()) {
                VAM_LOG_ERROR(kCpuAffinityCommandsLog, "{}Failed to {} process priority: {}", prefix,
                              priority ? "set" : "clear", stored.error());
                return err(stored.take_error());
            }
            return prefix;
        });
    if (!prefix.ok()) co_return err(prefix.take_error());
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "{}Process priority saved successfully", *prefix);
    co_return co_await regenerate_run_cmd(db.ptr, std::move(profile_uuid), *prefix);
}

[[nodiscard]] awaitable<Result<std::uint32_t>> apply_cpu_affinity_to_process(
    Db db, std::uint32_t pid, std::vector<std::uint32_t> cores) {
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "[CPU-AFFINITY] Applying CPU affinity to PID {} with {} cores: {}",
                 pid, cores.size(), core_list_text(cores));
    auto servers = co_await with_db(db.ptr, [](Connection& c) -> Result<std::vector<ManagedServer>> {
        VAM_TRY(auto profiles, database::get_all_profiles(c));
        std::vector<ManagedServer> out;
        for (auto& p : profiles) out.push_back({std::move(p.tracking_id), std::move(p.install_path)});
        return out;
    });
    if (!servers.ok()) co_return err(servers.take_error());
    // Only this manager's own servers: the command must not become a way to pin any process.
    auto count = co_await blocking(
        [pid, cores = std::move(cores), servers = std::move(*servers)]() -> Result<std::uint32_t> {
            VAM_TRY(auto snapshot, platform::system_processes()->snapshot(
                                       [](std::string_view name) { return is_server_process_name(name); }));
            const auto p = std::find_if(snapshot.processes.begin(), snapshot.processes.end(),
                                        [pid](const platform::ProcessInfo& info) { return info.pid == pid; });
            if (p == snapshot.processes.end() || !is_managed_server_process(*p, servers))
                return err("Process " + std::to_string(pid) + " is not a managed game server");
            return apply_cpu_affinity(pid, cores);
        });
    if (!count.ok()) co_return std::move(count);
    VAM_LOG_INFO(kCpuAffinityCommandsLog,
                 "[CPU-AFFINITY] Successfully applied affinity to {} threads for PID {}", *count, pid);
    co_return std::move(count);
}

[[nodiscard]] awaitable<Result<std::uint32_t>> apply_cpu_affinity_by_tracking_id(Db db,
                                                                                 std::string tracking_id) {
    VAM_CO_TRY_VOID(server_management::require_tracking_id(tracking_id));
    VAM_LOG_INFO(kCpuAffinityCommandsLog, "[CPU-AFFINITY] Applying CPU affinity for tracking ID: {}",
                 tracking_id);
    auto stored = co_await with_db(db.ptr, [tracking_id](Connection& c) {
        return database::get_cpu_affinity_by_tracking_id(c, tracking_id);
    });
    if (!stored.ok()) co_return err(stored.take_error());
    if (!*stored || (*stored)->empty()) {
        VAM_LOG_INFO(kCpuAffinityCommandsLog, "[CPU-AFFINITY] No CPU affinity configured for tracking ID: {}",
                     tracking_id);
        co_return 0u;
    }
    auto cores = std::move(**stored);
    co_return co_await blocking([tracking_id, cores = std::move(cores)]() -> Result<std::uint32_t> {
        VAM_TRY(auto snapshot, platform::system_processes()->snapshot());
        const auto pid = process_with_marker(snapshot, tracking_id);
        if (!pid) return err("No process found with tracking ID: " + tracking_id);
        VAM_LOG_INFO(kCpuAffinityCommandsLog, "[CPU-AFFINITY] Found process PID {} for tracking ID {}", *pid,
                     tracking_id);
        VAM_TRY(auto count, apply_cpu_affinity(*pid, cores));
        VAM_LOG_INFO(kCpuAffinityCommandsLog,
                     "[CPU-AFFINITY] Successfully applied affinity to {} threads for tracking ID {}", count,
                     tracking_id);
        return count;
    });
}

}  // namespace vam::commands::cpu_affinity_commands
