#include "commands/cpu_affinity_commands/support.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "database/numbers.hpp"
#include "logging/log.hpp"
#include "services/server_status_service.hpp"
#include "utils/ini_text.hpp"
#include "utils/process_match.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands::cpu_affinity_commands {

namespace {

constexpr const char* kCpuAffinityCommandsSupportLog = "commands::cpu_affinity_commands";

}  // namespace

std::uint32_t cpu_core_count(const platform::AffinityApi& api) {
    VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Querying CPU core count");
    const std::uint16_t groups = api.active_group_count();
    VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Detected {} processor group(s)", groups);
    std::uint32_t total = 0;
    if (groups < 2) {
        for (std::uint16_t g = 0; g < groups; ++g) total += api.active_processor_count(g);
        VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Single group with {} processors",
                      total);
    } else {
        for (std::uint16_t g = 0; g < groups; ++g) {
            const std::uint32_t n = api.active_processor_count(g);
            VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Processor group {}: {} processors",
                          g, n);
            total += n;
        }
        VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Total processors across all groups: {}",
                      total);
    }
    VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] CPU core count: {}", total);
    return total;
}

std::vector<std::pair<std::uint16_t, std::uint32_t>> processor_groups(const platform::AffinityApi& api) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (std::uint16_t g = 0, n = api.active_group_count(); g < n; ++g)
        out.emplace_back(g, api.active_processor_count(g));
    std::string text = "[";
    for (const auto& [g, n] : out)
        text += (text.size() > 1 ? ", (" : "(") + std::to_string(g) + ", " + std::to_string(n) + ")";
    VAM_LOG_DEBUG(kCpuAffinityCommandsSupportLog, "[CPU-AFFINITY] Processor groups: {}]", text);
    return out;
}

std::vector<std::uint32_t> lenient_cores(const std::optional<std::string>& stored) {
    std::vector<std::uint32_t> out;
    if (!stored) return out;
    std::string_view text = *stored;
    for (;;) {
        const auto comma = text.find(',');
        const std::string_view piece = utils::trim_ws(text.substr(0, comma));
        if (!piece.empty()) {
            auto n = database::parse_unsigned_decimal(piece, std::numeric_limits<std::uint32_t>::max());
            if (n.value)
                out.push_back(static_cast<std::uint32_t>(*n.value));
            else
                VAM_LOG_WARN(kCpuAffinityCommandsSupportLog,
                             "[CPU-AFFINITY] Invalid core index '{}' in stored affinity list: {}", piece,
                             n.error == database::NumberError::TooLarge
                                 ? "number too large to fit in target type"
                                 : "invalid digit found in string");
        }
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::uint32_t> process_with_marker(const platform::ProcessSnapshot& snapshot,
                                                 std::string_view tracking_id) {
    std::optional<std::uint32_t> found;
    for (const auto& p : snapshot.processes)
        if ((!found || p.pid < *found) && server_management::carries_tracking_marker(p, tracking_id))
            found = p.pid;
    return found;
}

bool is_managed_server_process(const platform::ProcessInfo& p, const std::vector<ManagedServer>& servers) {
    if (!is_server_process_name(p.name)) return false;
    for (const auto& server : servers) {
        if (server_management::is_blank_tracking_id(server.tracking_id)) continue;
        const std::string marker = rcon_text::ascii_lower("-as" + server.tracking_id);
        if (std::none_of(p.cmd.begin(), p.cmd.end(),
                         [&](const std::string& arg) { return argument_carries_marker(arg, marker); }))
            continue;
        if (server.install_path.empty() || !p.exe || executable_inside(*p.exe, server.install_path))
            return true;
        // An installation named through a link still holds the executable it resolves to.
        std::error_code ec;
        const auto resolved = std::filesystem::weakly_canonical(server.install_path, ec);
        if (!ec && executable_inside(*p.exe, resolved.string())) return true;
    }
    return false;
}

Status check_core_list(const std::vector<std::uint32_t>& cores, std::uint32_t core_count) {
    std::set<std::uint32_t> seen;
    for (const std::uint32_t core : cores) {
        if (core >= core_count)
            return err("Core " + std::to_string(core) + " does not exist: this machine has " +
                       std::to_string(core_count) + (core_count == 1 ? " core" : " cores") +
                       (core_count == 0 ? "" : " (0 to " + std::to_string(core_count - 1) + ")"));
        if (!seen.insert(core).second) return err("Core " + std::to_string(core) + " is listed twice");
    }
    return {};
}

}  // namespace vam::commands::cpu_affinity_commands
