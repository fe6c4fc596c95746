#include "commands/whitelist_commands.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_set>

#include "database/settings.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "runtime/asio.hpp"
#include "services/http_client.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::whitelist_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWhitelistCommandsLog = "commands::whitelist_commands";

// The two whole-text files differ only in their path and the words of their log lines.
struct TextFile {
    const char* tag;
    const char* what;
    fs::path (*path)(const fs::path&);
};
constexpr TextFile kDynamicConfig{"[DYNAMIC-CONFIG]", "dynamic config", &utils::dynamic_config_path};
constexpr TextFile kCosmeticWhitelist{"[COSMETIC-WHITELIST]", "cosmetic whitelist", &cosmetic_whitelist_path};

Result<ipc::FileContentResult> read_text_file(const TextFile& f, const std::string& install_path) {
    VAM_LOG_DEBUG(kWhitelistCommandsLog, "{} Reading {} from install_path: {}", f.tag, f.what, install_path);
    const fs::path path = f.path(install_path);
    if (!utils::metadata_readable(path)) {
        VAM_LOG_DEBUG(kWhitelistCommandsLog, "{} File does not exist: {}", f.tag, path.string());
        return ipc::FileContentResult{"", false};
    }
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) {
        VAM_LOG_ERROR(kWhitelistCommandsLog, "{} Failed to read file '{}': {}", f.tag, path.string(),
                      text.error());
        return err("Failed to read file '" + path.string() + "': " + text.error());
    }
    VAM_LOG_DEBUG(kWhitelistCommandsLog, "{} Successfully read {} ({} bytes)", f.tag, f.what, text->size());
    return ipc::FileContentResult{std::move(text).value(), true};
}

Status save_text_file(const TextFile& f, const std::string& install_path, const std::string& content) {
    VAM_LOG_INFO(kWhitelistCommandsLog, "{} Saving {} to install_path: {}", f.tag, f.what, install_path);
    const fs::path path = f.path(install_path);
    if (const fs::path folder = path.parent_path(); !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            const std::string cause = platform::os_error_text(ec);
            VAM_LOG_ERROR(kWhitelistCommandsLog, "{} Failed to create directory '{}': {}", f.tag,
                          folder.string(), cause);
            return err("Failed to create directory '" + folder.string() + "': " + cause);
        }
    }
    // Written beside and renamed over: a full disk keeps the old list, and the served file is
    // never seen half written.
    if (auto w = utils::atomic_write_file(path, content, {.validation = utils::ContentValidation::Bytes});
        !w.ok()) {
        VAM_LOG_ERROR(kWhitelistCommandsLog, "{} Failed to write file '{}': {}", f.tag, path.string(),
                      w.error());
        return err("Failed to write file '" + path.string() + "': " + w.error());
    }
    VAM_LOG_INFO(kWhitelistCommandsLog, "{} Successfully saved {} ({} bytes)", f.tag, f.what, content.size());
    return {};
}

// The entries whose mod ID none of `current` has, in their order; repeats among them all stay.
std::vector<CosmeticEntry> missing_from(const std::vector<CosmeticEntry>& current,
                                        const std::vector<CosmeticEntry>& candidates) {
    std::unordered_set<std::string_view> have;
    for (const auto& e : current) have.insert(e.mod_id);
    std::vector<CosmeticEntry> out;
    for (const auto& e : candidates)
        if (!have.count(e.mod_id)) out.push_back(e);
    return out;
}

// "503 Service Unavailable"; a number without a standard phrase gets "<unknown status code>".
std::string status_text(long code) {
    const auto status = beast::http::int_to_status(static_cast<unsigned>(code));
    const std::string phrase = status == beast::http::status::unknown
                                   ? std::string("<unknown status code>")
                                   : std::string(beast::http::obsolete_reason(status));
    return std::to_string(code) + " " + phrase;
}

std::string lower_ascii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The charset parameter of a Content-Type value, lower-cased and unquoted; "" when there is none.
std::string charset_of(const std::string& content_type) {
    const std::string lower = lower_ascii(content_type);
    const auto at = lower.find("charset=");
    if (at == std::string::npos) return "";
    std::string value = lower.substr(at + 8);
    value = value.substr(0, value.find(';'));
    value.erase(
        std::remove_if(value.begin(), value.end(), [](char c) { return c == '"' || c == ' ' || c == '\t'; }),
        value.end());
    return value;
}

// The body as UTF-8 text, decoded by the character set its response names (UTF-8 when none or an
// unknown one); bytes that do not decode become U+FFFD.
std::string body_text(const HttpResponse& r) {
    const std::string charset = charset_of(r.header("Content-Type").value_or(""));
    if (charset == "utf-16le" || charset == "utf-16") return utils::decode_utf16(r.body, false).text;
    if (charset == "utf-16be") return utils::decode_utf16(r.body, true).text;
    // The labels that the web's decoders read as windows-1252.
    static const std::unordered_set<std::string> k1252{"windows-1252", "iso-8859-1", "latin1", "l1",
                                                       "us-ascii",     "ascii",      "cp1252", "iso_8859-1",
                                                       "x-cp1252",     "cp819",      "ibm819", "iso8859-1"};
    if (k1252.count(charset)) return utils::decode_windows_1252(r.body);
    return utils::decode_utf8(r.body).text;
}

Result<std::string> official_base_url(database::Connection& conn) {
    auto setting = database::read_setting(conn, kOfficialCosmeticWhitelistBaseUrlKey);
    if (!setting.ok()) return err(setting.take_error());
    std::string url = *setting ? (*setting)->value : std::string();
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty())
        return err(std::string("no official host is set (setting '") + kOfficialCosmeticWhitelistBaseUrlKey +
                   "')");
    return url;
}

}  // namespace

Result<WhitelistData> read_whitelist_data(std::string install_path) {
    VAM_LOG_DEBUG(kWhitelistCommandsLog, "[WHITELIST-MGMT] Reading whitelist data from install_path: {}",
                  install_path);
    const fs::path win64 = utils::win64_dir(install_path);
    VAM_TRY(ListFile cheaters, read_list_file(utils::allowed_cheaters_path(install_path)));
    VAM_TRY(ListFile no_check, read_list_file(utils::join(win64, kPlayersJoinNoCheckFile)));
    VAM_TRY(ListFile exclusive, read_list_file(utils::join(win64, kPlayersExclusiveJoinFile)));
    VAM_LOG_DEBUG(kWhitelistCommandsLog,
                  "[WHITELIST-MGMT] Read whitelist data - allowed_cheaters: {} entries, players_no_check: {} "
                  "entries, exclusive_join: {} entries",
                  cheaters.ids.size(), no_check.ids.size(), exclusive.ids.size());
    return WhitelistData{std::move(cheaters.ids), std::move(no_check.ids), std::move(exclusive.ids),
                         cheaters.exists,         no_check.exists,         exclusive.exists};
}

Status save_whitelist_data(std::string install_path, WhitelistSaveRequest data) {
    VAM_LOG_INFO(kWhitelistCommandsLog, "[WHITELIST-MGMT] Saving whitelist data to install_path: {}",
                 install_path);
    const fs::path win64 = utils::win64_dir(install_path);
    VAM_TRY_VOID(write_list_file(utils::allowed_cheaters_path(install_path), data.allowed_cheaters));
    VAM_TRY_VOID(write_list_file(utils::join(win64, kPlayersJoinNoCheckFile), data.players_no_check_win64));
    VAM_TRY_VOID(
        write_list_file(utils::join(win64, kPlayersExclusiveJoinFile), data.players_exclusive_join_win64));
    VAM_LOG_INFO(kWhitelistCommandsLog,
                 "[WHITELIST-MGMT] Successfully saved whitelist data - allowed_cheaters: {} entries, "
                 "players_no_check: {} entries, exclusive_join: {} entries",
                 data.allowed_cheaters.size(), data.players_no_check_win64.size(),
                 data.players_exclusive_join_win64.size());
    return {};
}

Result<ipc::FileContentResult> read_cosmetic_whitelist(std::string install_path) {
    return read_text_file(kCosmeticWhitelist, install_path);
}

Status save_cosmetic_whitelist(std::string install_path, std::string content) {
    return save_text_file(kCosmeticWhitelist, install_path, content);
}

Result<ipc::FileContentResult> read_dynamic_config(std::string install_path) {
    return read_text_file(kDynamicConfig, install_path);
}

Status save_dynamic_config(std::string install_path, std::string content) {
    return save_text_file(kDynamicConfig, install_path, content);
}

[[nodiscard]] awaitable<Result<CosmeticImportPreview>> fetch_official_cosmetic_whitelist(
    std::string source, std::string current_content, ipc::State<DbConn> db) {
    const char* file = source == "pve"   ? "/asa/OfficialPVECosmeticWhitelist.txt"
                       : source == "pvp" ? "/asa/OfficialCosmeticWhitelist.txt"
                                         : nullptr;
    if (!file) co_return err("Invalid source '" + source + "'. Must be 'pve' or 'pvp'.");
    auto base = co_await with_db(db.ptr, [](database::Connection& c) { return official_base_url(c); });
    if (!base.ok()) {
        VAM_LOG_ERROR(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Failed to fetch official whitelist: {}",
                      base.error());
        co_return err("Failed to fetch official whitelist: " + base.error());
    }
    HttpRequest request;
    request.url = *base + file;
    request.timeout = std::chrono::seconds(30);
    VAM_LOG_INFO(kWhitelistCommandsLog,
                 "[COSMETIC-WHITELIST] Fetching official {} cosmetic whitelist from {}", source, request.url);
    // A client of its own: this rare, slow download shares no connection with anything else.
    const HttpClient client;
    auto response = co_await client.send_async(std::move(request));
    if (!response.ok()) {
        VAM_LOG_ERROR(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Failed to fetch official whitelist: {}",
                      response.error());
        co_return err("Failed to fetch official whitelist: " + response.error());
    }
    if (!response->is_success()) {
        const std::string status = status_text(response->status);
        VAM_LOG_ERROR(kWhitelistCommandsLog,
                      "[COSMETIC-WHITELIST] HTTP error fetching official whitelist: {}", status);
        co_return err("HTTP error: " + status);
    }
    const std::string body = body_text(*response);
    VAM_LOG_INFO(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Fetched official whitelist ({} bytes)",
                 body.size());
    const auto official = parse_cosmetic_whitelist(body);
    const auto current = parse_cosmetic_whitelist(current_content);
    VAM_LOG_DEBUG(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Official entries: {}, Current entries: {}",
                  official.size(), current.size());
    CosmeticImportPreview preview;
    preview.entries_to_add = missing_from(current, official);
    preview.official_total = official.size();
    preview.current_total = current.size();
    preview.skipped_count = official.size() - preview.entries_to_add.size();
    VAM_LOG_INFO(kWhitelistCommandsLog,
                 "[COSMETIC-WHITELIST] Import preview: {} new entries, {} skipped (already exist)",
                 preview.entries_to_add.size(), preview.skipped_count);
    co_return preview;
}

Result<std::string> merge_official_cosmetic_whitelist(std::vector<CosmeticEntry> entries_to_add,
                                                      std::string current_content) {
    VAM_LOG_INFO(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Merging {} new entries into current whitelist",
                 entries_to_add.size());
    auto merged = parse_cosmetic_whitelist(current_content);
    auto added = missing_from(merged, entries_to_add);
    merged.insert(merged.end(), added.begin(), added.end());
    VAM_LOG_INFO(kWhitelistCommandsLog, "[COSMETIC-WHITELIST] Merged whitelist now has {} entries",
                 merged.size());
    return cosmetic_whitelist_text(merged);
}

}  // namespace vam::commands::whitelist_commands
