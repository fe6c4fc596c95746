/*
 * Builds the launch options in layers: defaults, then the INI file, then the "?" options. The
 * arguments are split first, because the settings path depends on the install folder and the "?"
 * options must be applied after the file to override it.
 */
#include "options.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fake {

namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::filesystem::path own_executable(const char* argv0) {
    std::error_code ec;
    // The game is started through a copy of this program; its real location tells the install.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return p;
    return std::filesystem::absolute(argv0, ec);
}

// The [ServerSettings] keys the game reads for RCON; other sections do not count.
void read_settings(LaunchOptions& o) {
    std::ifstream in(o.settings_path(), std::ios::binary);
    // Without a settings file the defaults stay: RCON off, port 27020, empty password.
    if (!in) return;
    std::string line, section;
    bool first = true;
    while (std::getline(in, line)) {
        // A byte order mark would otherwise hide the '[' of a section header on the first line,
        // and the keys below it would be skipped.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section != "ServerSettings") continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto key = trim(line.substr(0, eq));
        auto value = line.substr(eq + 1);
        if (key == "RCONEnabled") o.rcon_enabled = ini_true(trim(value));
        if (key == "RCONPort") o.rcon_port = std::atoi(trim(value).c_str());
        // The password is not trimmed after the '=', unlike the other values. The line itself was
        // trimmed, so "ServerAdminPassword= abc " gives " abc".
        if (key == "ServerAdminPassword") o.admin_password = value;
    }
}

void parse_map_argument(LaunchOptions& o, const std::string& arg) {
    std::stringstream ss(arg);
    std::string part;
    bool first = true;
    // "Map?listen?RCONPort=27021" gives the map "Map", "listen" with an empty value and "RCONPort"
    // with "27021". Only the first '=' splits, so a value may contain more of them.
    while (std::getline(ss, part, '?')) {
        if (first) {
            if (o.map.empty()) o.map = part;
            first = false;
            continue;
        }
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string::npos)
            o.url_options[part] = "";
        else
            o.url_options[part.substr(0, eq)] = part.substr(eq + 1);
    }
}

}  // namespace

bool ini_true(const std::string& v) {
    return v == "True" || v == "true" || v == "1";
}

LaunchOptions parse_launch(int argc, char** argv) {
    LaunchOptions o;
    o.exe_path = own_executable(argc > 0 ? argv[0] : "");
    // The first step drops the file name, the other three the folders:
    // /srv/ShooterGame/Binaries/Win64/x.exe gives /srv.
    o.install_dir = o.exe_path.parent_path().parent_path().parent_path().parent_path();
    if (const char* dir = std::getenv("FAKE_ARK_INSTALL"); dir && *dir) o.install_dir = dir;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        o.args.push_back(a);
        if (!a.empty() && a[0] == '-') {
            o.dash_options.push_back(a);
            // "-as42" gives "42"; a bare "-as" leaves the id unset.
            if (a.rfind("-as", 0) == 0 && a.size() > 3) o.tracking_id = a.substr(3);
            if (a.rfind("-MULTIHOME=", 0) == 0) o.bind_address = a.substr(11);
        } else {
            parse_map_argument(o, a);
        }
    }

    read_settings(o);
    // Presence decides, not content: a bare "?RCONEnabled" has an empty value, which is not true,
    // and so turns RCON off even if the file enables it.
    if (auto it = o.url_options.find("RCONEnabled"); it != o.url_options.end())
        o.rcon_enabled = ini_true(it->second);
    if (auto it = o.url_options.find("RCONPort"); it != o.url_options.end())
        o.rcon_port = std::atoi(it->second.c_str());
    if (auto it = o.url_options.find("ServerAdminPassword"); it != o.url_options.end())
        o.admin_password = it->second;
    if (auto it = o.url_options.find("MultiHome"); it != o.url_options.end()) o.bind_address = it->second;
    return o;
}

}  // namespace fake
