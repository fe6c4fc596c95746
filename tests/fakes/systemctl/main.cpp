// Stand-in for systemd's systemctl over the unit folder named by VAM_SYSTEMD_UNIT_DIR: "enable U"
// links U into the "timers.target.wants" folder there, as the real tool does for a timer wanted by
// timers.target, "disable U" removes the link, "is-enabled U" answers from it, "daemon-reload"
// does nothing. A leading "--user" is accepted. VAM_FAKE_SYSTEMCTL_LOG, when set, gets one line
// per call: the arguments, tab-separated. VAM_FAKE_SYSTEMCTL_REFUSE, when set, is the message of a
// refused enable (exit 1).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* log = std::getenv("VAM_FAKE_SYSTEMCTL_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\t" : "") << args[i];
        out << "\n";
    }
    if (!args.empty() && args[0] == "--user") args.erase(args.begin());
    if (args.empty()) return fail("systemctl: no verb given");
    if (args[0] == "daemon-reload") return 0;
    const char* dir = std::getenv("VAM_SYSTEMD_UNIT_DIR");
    if (args.size() != 2 || !dir) return fail("systemctl: unsupported call");
    const std::string& unit = args[1];
    const fs::path file = fs::path(dir) / unit;
    const fs::path link = fs::path(dir) / "timers.target.wants" / unit;
    std::error_code ec;
    if (args[0] == "enable") {
        if (const char* refuse = std::getenv("VAM_FAKE_SYSTEMCTL_REFUSE"); refuse && *refuse)
            return fail(refuse);
        if (!fs::exists(file)) return fail("Failed to enable unit: Unit file " + unit + " does not exist.");
        fs::create_directories(link.parent_path(), ec);
        fs::remove(link, ec);
        fs::create_symlink(file, link, ec);
        if (ec) return fail("Failed to enable unit: " + ec.message());
        std::fprintf(stderr, "Created symlink %s -> %s.\n", link.c_str(), file.c_str());
        return 0;
    }
    if (args[0] == "disable") {
        if (fs::remove(link, ec)) std::fprintf(stderr, "Removed \"%s\".\n", link.c_str());
        return 0;
    }
    if (args[0] == "is-enabled") {
        if (fs::is_symlink(link)) return std::printf("enabled\n"), 0;
        if (fs::exists(file)) return std::printf("disabled\n"), 1;
        return fail("Failed to get unit file state for " + unit + ": No such file or directory");
    }
    return fail("systemctl: unsupported verb " + args[0]);
}
