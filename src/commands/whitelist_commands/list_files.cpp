#include <string>
#include <system_error>
#include <unordered_set>

#include "commands/whitelist_commands/support.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/os_error.hpp"
#include "platform/synced_file.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::whitelist_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWhitelistCommandsListFilesLog = "commands::whitelist_commands";

// The IDs trimmed, without empty ones and without repeats, in their order.
std::vector<std::string> cleaned_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        const std::string_view t = trim_whitespace(id);
        if (t.empty() || !seen.insert(t).second) continue;
        out.emplace_back(t);
    }
    return out;
}

Err logged(ListFileLog log, std::string text) {
    if (log == ListFileLog::Whitelist)
        VAM_LOG_ERROR(kWhitelistCommandsListFilesLog, "[WHITELIST-MGMT] {}", text);
    return err(std::move(text));
}

}  // namespace

fs::path cosmetic_whitelist_path(const fs::path& install_path) {
    return utils::join(utils::saved_dir(install_path), kCosmeticWhitelistFile);
}

std::optional<std::string_view> next_whitelist_line(std::string_view& rest) {
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        const std::string_view id = trim_whitespace(line);
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

std::vector<std::string> parse_id_list(std::string_view text) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    while (auto id = next_whitelist_line(text))
        if (seen.insert(*id).second) out.emplace_back(*id);
    return out;
}

std::string id_list_text(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : cleaned_ids(ids)) out.append(id).push_back('\n');
    return out;
}

Result<ListFile> read_list_file(const fs::path& path, ListFileLog log) {
    const bool loud = log == ListFileLog::Whitelist;
    if (!utils::metadata_readable(path)) {
        if (loud)
            VAM_LOG_DEBUG(kWhitelistCommandsListFilesLog, "[WHITELIST-MGMT] File does not exist: {}",
                          path.string());
        return ListFile{};
    }
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return logged(log, "Failed to read file '" + path.string() + "': " + text.error());
    ListFile out{parse_id_list(*text), true};
    if (loud)
        VAM_LOG_DEBUG(kWhitelistCommandsListFilesLog, "[WHITELIST-MGMT] Read {} IDs from file: {}",
                      out.ids.size(), path.string());
    return out;
}

Status write_list_file(const fs::path& path, const std::vector<std::string>& ids, ListFileLog log) {
    const bool loud = log == ListFileLog::Whitelist;
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            return logged(
                log, "Failed to create directory '" + folder.string() + "': " + platform::os_error_text(ec));
    }
    const auto clean = cleaned_ids(ids);
    if (loud)
        VAM_LOG_DEBUG(kWhitelistCommandsListFilesLog, "[WHITELIST-MGMT] Writing {} IDs to file: {}",
                      clean.size(), path.string());
    std::string joined;
    for (const auto& id : clean) {
        joined += id;
        joined.push_back('\n');
    }
    // Written beside and renamed over: a full disk keeps the old list whole, and the whitelist
    // server never serves a half-written one.
    if (auto w = utils::atomic_write_file(path, joined, {.validation = utils::ContentValidation::Bytes});
        !w.ok())
        return logged(log, "Failed to write file '" + path.string() + "': " + w.error());
    if (loud)
        VAM_LOG_DEBUG(kWhitelistCommandsListFilesLog, "[WHITELIST-MGMT] Successfully wrote file: {}",
                      path.string());
    return {};
}

std::optional<CosmeticEntry> next_whitelist_entry(std::string_view& rest) {
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view piece = trim_whitespace(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (piece.empty()) continue;
        std::vector<std::string_view> fields;
        for (std::string_view p = piece;;) {
            const auto bar = p.find('|');
            fields.push_back(p.substr(0, bar));
            if (bar == std::string_view::npos) break;
            p = p.substr(bar + 1);
        }
        const std::string_view mod_id = trim_whitespace(fields[0]);
        if (mod_id.empty()) continue;
        return CosmeticEntry{std::string(mod_id), fields.size() < 2 || fields[1] == "1",
                             fields.size() < 3 || fields[2] == "1"};
    }
    return std::nullopt;
}

std::vector<CosmeticEntry> parse_cosmetic_whitelist(std::string_view text) {
    std::vector<CosmeticEntry> out;
    if (trim_whitespace(text).empty()) return out;
    while (auto e = next_whitelist_entry(text)) out.push_back(std::move(*e));
    return out;
}

std::string cosmetic_whitelist_text(const std::vector<CosmeticEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out.push_back(',');
        out += e.mod_id;
        out += e.enable_dynamic_download ? "|1" : "|0";
        out += e.allow_non_data_only ? "|1" : "|0";
    }
    return out;
}

}  // namespace vam::commands::whitelist_commands
