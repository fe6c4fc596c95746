#pragma once
// What the system says of a running process's threads: how many there are, and each one's
// "Cpus_allowed_list" from /proc, for tests that pin a process to cores.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vam::testing {

// One entry per task of the process, in the folder's order; none when it has ended.
inline std::vector<std::string> allowed_cpu_lists(std::int64_t pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0)
                out.push_back(line.substr(line.find_first_not_of(" \t", 18)));
    }
    return out;
}

inline std::size_t task_count(std::int64_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

}  // namespace vam::testing
