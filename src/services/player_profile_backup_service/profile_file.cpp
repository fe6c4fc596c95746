// Naming the player and finding and opening the player's profile file.
#include <algorithm>
#include <vector>

#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "services/player_profile_backup_service.hpp"

namespace vam {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayerProfileBackupServiceProfileFileLog = kPlayerBackupCommandTarget;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower_char(x) == lower_char(y); });
}

bool valid_utf8_text(const std::string& s) {
    return platform::decode_utf8_lossy(s) == s;
}

// The text after the last dot, when the name has a dot that is not its first character.
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool exists_quietly(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

std::optional<std::string> normalize_eosid(std::string_view text) {
    std::string_view s = trim_whitespace(text);
    auto is_wrapper = [](char c) { return c == '"' || c == '\'' || c == '[' || c == ']'; };
    while (!s.empty() && is_wrapper(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_wrapper(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    if (s.rfind("UniqueNetId:", 0) == 0) s.remove_prefix(12);
    if (s.rfind("EOS:", 0) == 0) s.remove_prefix(4);
    if (const auto colon = s.rfind(':'); colon != std::string_view::npos) s.remove_prefix(colon + 1);
    s = trim_whitespace(s);
    if (s.size() != 32 || !std::all_of(s.begin(), s.end(), is_hex)) return std::nullopt;
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower_char);
    return out;
}

Result<fs::path> find_player_profile_file(const fs::path& saved_arks,
                                          const std::optional<std::string>& map_name,
                                          const std::string& eosid, const std::string& player_name,
                                          PlayerBackupCaller caller,
                                          const std::function<std::optional<std::string>()>& reread_map) {
    const bool logs = caller == PlayerBackupCaller::Command;
    if (!exists_quietly(saved_arks)) return err("SavedArks directory not found: " + saved_arks.string());

    std::optional<std::string> map = map_name;
    if (!map && reread_map) map = reread_map();
    const fs::path folder = map && !map->empty() ? saved_arks / *map : saved_arks;
    if (!exists_quietly(folder)) return err("Map directory not found: " + folder.string());
    if (logs)
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceProfileFileLog,
                      "[PLAYER_BACKUP] Searching for player profile in: {}", folder.string());

    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        if (logs)
            return err("Failed to read directory " + folder.string() + ": " + platform::os_error_text(ec));
        return err("Failed to read directory: " + platform::os_error_text(ec));
    }
    std::vector<fs::path> candidates;
    for (; it != end; it.increment(ec)) {
        if (ec) break;  // a listing that fails midway is searched as far as it got
        const std::string name = it->path().filename().string();
        if (extension_of(name) == std::optional<std::string_view>("arkprofile"))
            candidates.push_back(it->path());
    }
    if (candidates.empty()) return err("No .arkprofile files found in " + folder.string());
    if (logs)
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceProfileFileLog, "[PLAYER_BACKUP] Found {} .arkprofile files",
                      candidates.size());

    std::vector<fs::path> matches;
    std::vector<std::string> names;
    for (const auto& c : candidates) {
        const std::string name = c.filename().string();
        if (!valid_utf8_text(name)) continue;
        names.push_back(name);
        if (equals_ignoring_ascii_case(std::string_view(name).substr(0, name.size() - 11), eosid))
            matches.push_back(c);
    }
    if (matches.size() == 1) {
        if (logs)
            VAM_LOG_INFO(kPlayerProfileBackupServiceProfileFileLog,
                         "[PLAYER_BACKUP] Found player profile by exact EOSID match: {}",
                         matches[0].string());
        return matches[0];
    }
    if (matches.size() > 1)
        return err("Multiple .arkprofile files exactly match EOSID " + eosid + " in " + folder.string());
    std::sort(names.begin(), names.end());
    if (names.size() > 5) names.resize(5);
    std::string sample;
    for (const auto& n : names) sample += (sample.empty() ? "" : ", ") + n;
    return err("Exact profile file not found. Expected '" + eosid + ".arkprofile' for player " + player_name +
               " (EOSID: " + eosid + ") in " + folder.string() + ". Sample files: " + sample);
}

Result<std::unique_ptr<platform::SharedReadFile>> open_player_profile_file(const fs::path& path,
                                                                           PlayerBackupCaller caller) {
    const bool logs = caller == PlayerBackupCaller::Command;
    auto opened = platform::open_shared_read(path, true);
    if (opened.file) return std::move(opened.file);
    if (!opened.failure.access_denied) {
        if (logs)
            VAM_LOG_ERROR(kPlayerProfileBackupServiceProfileFileLog,
                          "[PLAYER_BACKUP] Failed to open file {}: {}", path.string(), opened.failure.text);
        return err("Failed to open file " + path.string() + ": " + opened.failure.text);
    }
    if (logs)
        VAM_LOG_WARN(kPlayerProfileBackupServiceProfileFileLog,
                     "[PLAYER_BACKUP] Permission denied for file {}, attempting with share mode",
                     path.string());
    opened = platform::open_shared_read(path, false);
    if (opened.file) {
        if (logs)
            VAM_LOG_DEBUG(kPlayerProfileBackupServiceProfileFileLog,
                          "[PLAYER_BACKUP] Successfully opened file with share mode: {}", path.string());
        return std::move(opened.file);
    }
    const std::string cause = "Cannot read file " + path.string() + ": " + opened.failure.text;
    if (!logs) return err(cause);
    VAM_LOG_ERROR(kPlayerProfileBackupServiceProfileFileLog, "[PLAYER_BACKUP] {}. File may be in use", cause);
    return err(cause + ". Note: File may be in use but backup will attempt to continue.");
}

}  // namespace vam
