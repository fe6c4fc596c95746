#include "commands/cpu_affinity_commands/engine.hpp"

#include <map>
#include <utility>

#include "logging/log.hpp"

namespace vam::commands::cpu_affinity_commands {

namespace {

constexpr const char* kCpuAffinityCommandsEngineLog = "commands::cpu_affinity_commands";

using GroupMasks = std::map<std::uint16_t, std::uint64_t>;  // ascending group order

// "{0: 0x1, 1: 0x1}"
std::string group_masks_text(const GroupMasks& masks) {
    std::string out = "{";
    for (const auto& [group, mask] : masks) {
        if (out.size() > 1) out += ", ";
        out += std::to_string(group) + ": 0x" + mask_text(mask);
    }
    return out + "}";
}

Result<std::uint32_t> apply_one_group(platform::AffinityApi& api, std::uint32_t pid,
                                      const std::vector<std::uint32_t>& cores) {
    std::uint64_t mask = 0;
    for (auto core : cores) {
        if (core >= 64) {
            VAM_LOG_WARN(kCpuAffinityCommandsEngineLog,
                         "[CPU-AFFINITY] Core {} is >= 64, skipping (single group system)", core);
            continue;
        }
        mask |= std::uint64_t{1} << core;
    }
    if (mask == 0) return err("No valid cores specified for single processor group");
    if (auto opened = api.open_process(pid); !opened.ok())
        return err("Failed to open process " + std::to_string(pid) + ": " + opened.error());
    if (auto current = api.process_mask(pid); current.ok()) {
        if (*current == mask) {
            VAM_LOG_DEBUG(kCpuAffinityCommandsEngineLog,
                          "[CPU-AFFINITY] Process {} already has correct affinity mask 0x{}", pid,
                          mask_text(mask));
            return 1u;
        }
        VAM_LOG_DEBUG(kCpuAffinityCommandsEngineLog,
                      "[CPU-AFFINITY] Process {} current mask: 0x{}, desired: 0x{}", pid, mask_text(*current),
                      mask_text(mask));
    }
    if (auto set = api.set_process_mask(pid, mask); !set.ok())
        return err("SetProcessAffinityMask failed for PID " + std::to_string(pid) + ": " + set.error());
    VAM_LOG_DEBUG(kCpuAffinityCommandsEngineLog, "[CPU-AFFINITY] Set process affinity mask 0x{} for PID {}",
                  mask_text(mask), pid);
    return 1u;
}

// Entry k is logical core k: (group, processor index within the group).
std::vector<std::pair<std::uint16_t, std::uint32_t>> processor_list(platform::AffinityApi& api,
                                                                    std::uint16_t groups) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    for (std::uint16_t g = 0; g < groups; ++g)
        for (std::uint32_t i = 0, n = api.active_processor_count(g); i < n; ++i) out.emplace_back(g, i);
    return out;
}

// Gives each thread of the process one group's mask in turn; a thread that refuses leaves its pair
// to the next thread.
std::uint32_t rotate_threads(platform::AffinityApi& api, std::uint32_t pid,
                             const std::vector<platform::GroupAffinity>& pairs,
                             const std::vector<std::uint32_t>& threads) {
    std::uint32_t counter = 0;
    for (auto tid : threads) {
        if (!api.open_thread(pid, tid)) continue;
        const auto& pair = pairs[counter % pairs.size()];
        if (auto set = api.set_thread_affinity(tid, pair); !set.ok()) {
            VAM_LOG_WARN(kCpuAffinityCommandsEngineLog,
                         "[CPU-AFFINITY] Failed to set affinity for thread {}: {}", tid, set.error());
            continue;
        }
        ++counter;
        auto got = api.thread_affinity(tid);
        if (!got.ok()) continue;
        if (*got == pair)
            VAM_LOG_DEBUG(kCpuAffinityCommandsEngineLog,
                          "[CPU-AFFINITY] Thread {} verified: group {} mask 0x{}", tid, pair.group,
                          mask_text(pair.mask));
        else
            VAM_LOG_WARN(kCpuAffinityCommandsEngineLog,
                         "[CPU-AFFINITY] Thread {} affinity mismatch! Set: group {} mask 0x{}, Got: group {} "
                         "mask 0x{}",
                         tid, pair.group, mask_text(pair.mask), got->group, mask_text(got->mask));
    }
    return counter;
}

Result<std::uint32_t> apply_several_groups(platform::AffinityApi& api, std::uint32_t pid,
                                           const std::vector<std::uint32_t>& cores, std::uint16_t groups) {
    const auto processors = processor_list(api, groups);
    GroupMasks masks;
    for (auto core : cores) {
        if (core >= processors.size()) {
            VAM_LOG_WARN(kCpuAffinityCommandsEngineLog, "[CPU-AFFINITY] Core {} is out of range, skipping",
                         core);
            continue;
        }
        const auto [group, index] = processors[core];
        masks[group] |= std::uint64_t{1} << index;
    }
    VAM_LOG_DEBUG(kCpuAffinityCommandsEngineLog,
                  "[CPU-AFFINITY] SetThreadGroupAffinity for PID {} with cores: {}, group masks: {}", pid,
                  core_list_text(cores), group_masks_text(masks));
    if (masks.empty()) return err("No valid cores specified");
    std::vector<platform::GroupAffinity> pairs;
    for (const auto& [group, mask] : masks) pairs.push_back({mask, group});
    auto threads = api.process_threads(pid);
    if (!threads.ok()) return err("Failed to create thread snapshot: " + threads.error());
    const std::uint32_t counter = rotate_threads(api, pid, pairs, *threads);
    VAM_LOG_INFO(kCpuAffinityCommandsEngineLog, "[CPU-AFFINITY] Modified affinity for {} threads of PID {}",
                 counter, pid);
    return counter;
}

}  // namespace

std::string core_list_text(const std::vector<std::uint32_t>& cores) {
    std::string out = "[";
    for (std::size_t i = 0; i < cores.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(cores[i]);
    }
    return out + "]";
}

std::string mask_text(std::uint64_t mask) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[mask & 0xF]);
        mask >>= 4;
    } while (mask);
    return out;
}

Result<std::uint32_t> apply_cpu_affinity(platform::AffinityApi& api, std::uint32_t pid,
                                         const std::vector<std::uint32_t>& cores) {
    if (cores.empty()) {
        VAM_LOG_INFO(kCpuAffinityCommandsEngineLog,
                     "[CPU-AFFINITY] No cores specified, skipping affinity setting");
        return 0u;
    }
    const std::uint16_t groups = api.active_group_count();
    if (groups < 2) return apply_one_group(api, pid, cores);
    return apply_several_groups(api, pid, cores, groups);
}

Result<std::uint32_t> apply_cpu_affinity(std::uint32_t pid, const std::vector<std::uint32_t>& cores) {
    return apply_cpu_affinity(*platform::system_affinity_api(), pid, cores);
}

}  // namespace vam::commands::cpu_affinity_commands
