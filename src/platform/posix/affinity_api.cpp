#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/affinity_api.hpp"
#include "platform/os_error.hpp"

namespace vam::platform {

namespace {

constexpr std::uint32_t kGroupSize = 64;

// "0-3,8,10-11" as the list of CPU numbers; empty when the text is not such a list.
std::vector<int> parse_cpu_list(const std::string& text) {
    std::vector<int> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(pos, end - pos);
        pos = end + 1;
        if (piece.empty()) continue;
        const auto dash = piece.find('-');
        try {
            const int first = std::stoi(piece.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(piece.substr(dash + 1));
            for (int c = first; c <= last; ++c) out.push_back(c);
        } catch (const std::exception&) {
            return {};
        }
    }
    return out;
}

// The online CPUs in ascending order: logical core k of the engine's numbering is entry k.
std::vector<int> online_cpus() {
    std::ifstream in("/sys/devices/system/cpu/online");
    std::string line;
    if (in && std::getline(in, line)) {
        auto cpus = parse_cpu_list(line);
        if (!cpus.empty()) return cpus;
    }
    std::vector<int> out;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) out.push_back(c);
    if (out.empty()) out.push_back(0);
    return out;
}

bool valid_id(std::uint32_t id) {
    return id > 0 && id <= static_cast<std::uint32_t>(INT_MAX);
}

class PosixAffinityApi final : public AffinityApi {
  public:
    PosixAffinityApi() : cpus_(online_cpus()) {}

    std::uint16_t active_group_count() const override {
        return static_cast<std::uint16_t>((cpus_.size() + kGroupSize - 1) / kGroupSize);
    }
    std::uint32_t active_processor_count(std::uint16_t group) const override {
        const std::size_t first = std::size_t{group} * kGroupSize;
        if (first >= cpus_.size()) return 0;
        return static_cast<std::uint32_t>(std::min<std::size_t>(kGroupSize, cpus_.size() - first));
    }

    Status open_process(std::uint32_t pid) override {
        if (!valid_id(pid)) return err(os_error_text(ESRCH));
        std::error_code ec;
        if (!std::filesystem::exists("/proc/" + std::to_string(pid) + "/task", ec))
            return err(os_error_text(ESRCH));
        return {};
    }

    Result<std::uint64_t> process_mask(std::uint32_t pid) override {
        VAM_TRY(auto a, thread_affinity(pid));
        if (a.group != 0) return std::uint64_t{0};
        return a.mask;
    }

    Status set_process_mask(std::uint32_t pid, std::uint64_t mask) override {
        VAM_TRY(auto threads, process_threads(pid));
        if (threads.empty()) return err(os_error_text(ESRCH));
        for (auto tid : threads) {
            auto set = set_thread_affinity(tid, GroupAffinity{mask, 0});
            // A thread that ended since the list was read is no failure of the process.
            if (!set.ok() && std::filesystem::exists(task_dir(pid) + "/" + std::to_string(tid))) return set;
        }
        return {};
    }

    Result<std::vector<std::uint32_t>> process_threads(std::uint32_t pid) override {
        std::vector<std::uint32_t> out;
        if (!valid_id(pid)) return out;
        std::error_code ec;
        std::filesystem::directory_iterator it(task_dir(pid), ec);
        if (ec) return out;  // the process has ended: no threads of it
        for (const auto& entry : it) {
            const std::string name = entry.path().filename().string();
            char* end = nullptr;
            const unsigned long tid = std::strtoul(name.c_str(), &end, 10);
            if (end != name.c_str() && *end == '\0' && valid_id(static_cast<std::uint32_t>(tid)))
                out.push_back(static_cast<std::uint32_t>(tid));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    bool open_thread(std::uint32_t pid, std::uint32_t tid) override {
        std::error_code ec;
        return valid_id(tid) && std::filesystem::exists(task_dir(pid) + "/" + std::to_string(tid), ec);
    }

    Status set_thread_affinity(std::uint32_t tid, GroupAffinity affinity) override {
        const std::uint32_t size = active_processor_count(affinity.group);
        if (size == 0 || affinity.mask == 0 || (size < 64 && (affinity.mask >> size) != 0))
            return err(os_error_text(EINVAL));
        cpu_set_t* set = CPU_ALLOC(max_cpu() + 1);
        if (!set) return err(os_error_text(ENOMEM));
        const std::size_t bytes = CPU_ALLOC_SIZE(max_cpu() + 1);
        CPU_ZERO_S(bytes, set);
        const std::size_t first = std::size_t{affinity.group} * kGroupSize;
        for (std::uint32_t bit = 0; bit < size; ++bit)
            if ((affinity.mask >> bit) & 1u) CPU_SET_S(cpus_[first + bit], bytes, set);
        const int r = ::sched_setaffinity(static_cast<pid_t>(tid), bytes, set);
        const int e = errno;
        CPU_FREE(set);
        if (r != 0) return err(os_error_text(e));
        return {};
    }

    // The group of the thread's lowest allowed CPU, with the thread's CPUs of that group.
    Result<GroupAffinity> thread_affinity(std::uint32_t tid) override {
        if (!valid_id(tid)) return err(os_error_text(ESRCH));
        cpu_set_t* set = CPU_ALLOC(max_cpu() + 1);
        if (!set) return err(os_error_text(ENOMEM));
        const std::size_t bytes = CPU_ALLOC_SIZE(max_cpu() + 1);
        CPU_ZERO_S(bytes, set);
        if (::sched_getaffinity(static_cast<pid_t>(tid), bytes, set) != 0) {
            const int e = errno;
            CPU_FREE(set);
            return err(os_error_text(e));
        }
        GroupAffinity out;
        bool found = false;
        for (std::size_t k = 0; k < cpus_.size(); ++k) {
            if (!CPU_ISSET_S(cpus_[k], bytes, set)) continue;
            const auto group = static_cast<std::uint16_t>(k / kGroupSize);
            if (!found) {
                out.group = group;
                found = true;
            }
            if (group == out.group) out.mask |= std::uint64_t{1} << (k % kGroupSize);
        }
        CPU_FREE(set);
        return out;
    }

  private:
    static std::string task_dir(std::uint32_t pid) { return "/proc/" + std::to_string(pid) + "/task"; }
    int max_cpu() const { return std::max(cpus_.back(), CPU_SETSIZE - 1); }

    std::vector<int> cpus_;
};

}  // namespace

std::shared_ptr<AffinityApi> system_affinity_api() {
    static const auto api = std::make_shared<PosixAffinityApi>();
    return api;
}

}  // namespace vam::platform
