// Stand-in for the Windows attribute tool: "attrib -R PATH" gives the file's owner write
// permission, which is what clearing the read-only attribute means here. Other switches are
// accepted and ignored. VAM_FAKE_ATTRIB_LOG, when set, gets each call's arguments, tab-separated.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* log = std::getenv("VAM_FAKE_ATTRIB_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\t" : "") << args[i];
        out << "\n";
    }
    bool clear_readonly = false;
    std::vector<std::string> paths;
    for (const auto& a : args) {
        if (a == "-R" || a == "-r")
            clear_readonly = true;
        else if (!a.empty() && a[0] != '-' && a[0] != '+' && a[0] != '/')
            paths.push_back(a);
    }
    int code = 0;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            std::fprintf(stdout, "File not found - %s\n", p.c_str());
            code = 1;
            continue;
        }
        if (clear_readonly) fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
        if (ec) {
            std::fprintf(stdout, "Access denied - %s\n", p.c_str());
            code = 1;
        }
    }
    return code;
}
