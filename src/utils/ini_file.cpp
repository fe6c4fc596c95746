#include "utils/ini_file.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"

namespace vam::utils {

namespace fs = std::filesystem;

namespace {

// A file is known by its last-write time and its size: the time alone is that of the clock's last
// tick, which a copy landing just after a write can share.
struct CacheEntry {
    IniFile file;
    fs::file_time_type modified;
    std::uintmax_t size = 0;
};
struct IniCache {
    std::mutex m;
    std::map<std::string, CacheEntry> entries;
};
IniCache& cache() {
    static IniCache c;
    return c;
}

AtomicWriteOptions ini_write_options(bool use_lock, bool create_backup = true) {
    return AtomicWriteOptions{std::string("ini.bak"), create_backup, use_lock, ContentValidation::Ini};
}

constexpr const char* kForeignSections[] = {
    "Startup",
    "ScalabilityGroups",
    "/Script/ShooterGame.ShooterGameUserSettings",
    "/Script/Engine.GameUserSettings",
    "/Script/Engine.GameSession",
};

void print_err_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// "%Y%m%d_%H%M%S" of the current time in UTC.
std::string utc_stamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day ymd{day};
    const hh_mm_ss hms{now - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u_%02ld%02ld%02ld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return buf;
}

}  // namespace

const char* ini_file_name(bool game_ini) {
    return game_ini ? "Game.ini" : "GameUserSettings.ini";
}

Result<bool> parse_ini_file_type(std::string_view file_type) {
    if (file_type == "Game") return true;
    if (file_type == "GameUserSettings") return false;
    return err("Invalid file type: " + std::string(file_type));
}

fs::path staged_ini_path(const std::string& install_path, bool game_ini) {
    return join(staging_configs_dir(install_path), ini_file_name(game_ini));
}

std::string generate_admin_password() {
    // The first half of a random version-4 UUID: 16 lower-case hex digits, the 13th always "4".
    std::random_device rd;
    unsigned char bytes[8];
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

std::string default_ini_content(bool game_ini) {
    if (game_ini) return "[/Script/ShooterGame.ShooterGameMode]\n\n[ServerSettings]\n";
    return "[SessionSettings]\nSessionName=New ARK Server\n\n[ServerSettings]\nServerAdminPassword=" +
           generate_admin_password() +
           "\nRCONEnabled=True\n\n[MessageOfTheDay]\nDuration=20\nMessage=Welcome to our ARK server!\n";
}

Status ensure_default_ini(const std::string& install_path, bool game_ini) {
    const auto path = staged_ini_path(install_path, game_ini);
    const char* file = ini_file_name(game_ini);
    if (metadata_readable(path)) return {};
    VAM_LOG_INFO("utils::ini_file", "[INI] Creating default {} file at: {}", file, path.string());
    // A read of a profile still being made races its files' copy: the copy's file, come while the
    // default was being written, is the one kept.
    auto created = atomic_create_file(path, default_ini_content(game_ini), ini_write_options(true, false));
    if (!created.ok()) {
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to create default {} file at {}: {}", file,
                      path.string(), created.error());
        return err("Failed to create default " + std::string(file) + " file: " + created.error());
    }
    if (*created)
        VAM_LOG_INFO("utils::ini_file", "[INI] Successfully created default {} file", file);
    else
        VAM_LOG_INFO("utils::ini_file", "[INI] {} was written meanwhile: no default written", file);
    return {};
}

void invalidate_ini_cache(const fs::path& path) {
    std::lock_guard l(cache().m);
    cache().entries.erase(path.string());
}

Result<IniFile> read_ini_file(const std::string& install_path, bool game_ini) {
    if (auto there = require_installation(install_path); !there.ok())
        return err("Failed to create default " + std::string(ini_file_name(game_ini)) +
                   " file: " + there.error());
    VAM_TRY_VOID(ensure_default_ini(install_path, game_ini));
    if (!game_ini) (void)clean_gameusersettings_sections(install_path);
    const auto path = staged_ini_path(install_path, game_ini);
    const std::string file = ini_file_name(game_ini);

    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    const auto size = ec ? 0 : fs::file_size(path, ec);
    if (ec) {
        const auto e = platform::os_error_text(ec);
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to get metadata for {}: {}", path.string(), e);
        return err("Failed to get metadata: " + e);
    }
    {
        std::lock_guard l(cache().m);
        auto it = cache().entries.find(path.string());
        if (it != cache().entries.end() && it->second.modified == modified && it->second.size == size) {
            VAM_LOG_DEBUG("utils::ini_file", "[INI] Cache hit for {}", file);
            return it->second.file;
        }
    }
    VAM_LOG_DEBUG("utils::ini_file", "[INI] Reading {} from: {}", file, path.string());
    auto bytes = read_file_bytes(path);
    if (!bytes.ok()) {
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to read {} file from {}: {}", file, path.string(),
                      bytes.error());
        return err("Failed to read " + file + " file: " + bytes.error());
    }
    std::string text = std::move(bytes).value();
    if (!is_valid_utf8(text)) {
        print_err_line("\xE2\x84\xB9\xEF\xB8\x8F  Converting " + file + " from Windows-1252 to UTF-8");
        VAM_LOG_INFO("utils::ini_file", "[INI] Converting {} from Windows-1252 to UTF-8", file);
        auto decoded = decode_with_bom_sniffing(text);
        if (decoded.malformed) {
            print_err_line("\xE2\x9A\xA0\xEF\xB8\x8F  Some characters in " + file +
                           " couldn't be decoded perfectly");
            VAM_LOG_WARN("utils::ini_file", "[INI] Some characters in {} couldn't be decoded perfectly",
                         file);
        }
        auto written = atomic_write_file(path, decoded.text, ini_write_options(true));
        if (!written.ok()) {
            VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to convert {} file to UTF-8: {}", file,
                          written.error());
            return err("Failed to convert " + file + " file to UTF-8: " + written.error());
        }
        VAM_LOG_INFO("utils::ini_file", "[INI] Successfully converted {} to UTF-8", file);
        text = std::move(decoded.text);
    }
    // The mark is dropped from the view only: a read leaves the file as the game or an editor wrote
    // it, and an edit keeps its mark (see `TextForm`).
    if (const auto body = without_bom(text); body.size() != text.size()) {
        VAM_LOG_DEBUG("utils::ini_file", "[INI] {} starts with a UTF-8 byte-order mark", file);
        text.erase(0, text.size() - body.size());
    }
    IniFile parsed = parse_ini(std::move(text));
    VAM_LOG_DEBUG("utils::ini_file", "[INI] Successfully read {} with {} sections", file,
                  parsed.sections.size());
    {
        std::lock_guard l(cache().m);
        cache().entries[path.string()] = CacheEntry{parsed, modified, size};
    }
    return parsed;
}

Status require_staged_ini(const std::string& install_path, bool game_ini) {
    const auto path = staged_ini_path(install_path, game_ini);
    std::error_code ec;
    if (fs::exists(path, ec) || ec) return {};  // a file that cannot be looked at fails on its read
    VAM_LOG_WARN("utils::ini_file", "[INI] Refusing to edit a missing {} at {}", ini_file_name(game_ini),
                 path.string());
    return err(std::string(ini_file_name(game_ini)) + " file not found: " + path.string());
}

Status edit_ini_locked(const std::string& install_path, bool game_ini, const IniEdit& edit,
                       MissingIni missing) {
    if (missing == MissingIni::create) VAM_TRY_VOID(ensure_default_ini(install_path, game_ini));
    const auto path = staged_ini_path(install_path, game_ini);
    const std::string file = ini_file_name(game_ini);
    VAM_TRY(auto lock, acquire_file_lock(path));
    // Under the lock, so a deletion between the check and the write cannot be written over.
    if (missing == MissingIni::refuse) VAM_TRY_VOID(require_staged_ini(install_path, game_ini));
    auto text = read_file_utf8(path);
    if (!text.ok()) {
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to read {} file from {}: {}", file, path.string(),
                      text.error());
        return err("Failed to read " + file + " file: " + text.error());
    }
    auto changed = edit(*text);
    if (!changed) return {};
    auto written = atomic_write_file(path, *changed, ini_write_options(false));
    if (!written.ok()) {
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to write {} file to {}: {}", file, path.string(),
                      written.error());
        return err("Failed to write " + file + " file: " + written.error());
    }
    invalidate_ini_cache(path);
    return {};
}

Result<std::vector<std::string>> clean_gameusersettings_sections(const std::string& install_path) {
    std::vector<std::string> removed;
    VAM_TRY_VOID(
        edit_ini_locked(install_path, false, [&](const std::string& original) -> std::optional<std::string> {
            std::string text = original;
            for (const char* name : kForeignSections) {
                if (text.find("[" + std::string(name) + "]") == std::string::npos) continue;
                VAM_LOG_DEBUG("utils::ini_file", "[INI] Removing unnecessary section: [{}]", name);
                text = remove_ini_section(text, name);
                removed.emplace_back(name);
            }
            if (removed.empty()) {
                VAM_LOG_DEBUG("utils::ini_file", "[INI] No unnecessary sections found to clean");
                return std::nullopt;
            }
            VAM_LOG_INFO("utils::ini_file", "[INI] Cleaned {} unnecessary sections from GameUserSettings.ini",
                         removed.size());
            return normalize_ini_layout(text);
        }));
    return removed;
}

Status check_ini_text(std::string_view what, std::string_view text) {
    if (has_line_break(text))
        return err("Invalid INI setting: the " + std::string(what) + " contains a line break");
    return {};
}

Status update_ini_settings_locked(const std::string& install_path, bool game_ini,
                                  const std::vector<IniUpdate>& updates, MissingIni missing) {
    const std::string file = ini_file_name(game_ini);
    VAM_LOG_DEBUG("utils::ini_file", "[INI] Updating {} with {} settings", file, updates.size());
    for (const auto& u : updates) {
        VAM_TRY_VOID(check_ini_text("section", u.section));
        VAM_TRY_VOID(check_ini_text("key", u.key));
        VAM_TRY_VOID(check_ini_text("value", u.value));
    }
    VAM_TRY_VOID(edit_ini_locked(
        install_path, game_ini,
        [&](const std::string& text) -> std::optional<std::string> {
            std::string out = text;
            for (const auto& u : updates) out = update_ini_content(out, u.section, u.key, u.value);
            return out;
        },
        missing));
    VAM_LOG_INFO("utils::ini_file", "[INI] Successfully updated {} with batch updates", file);
    return {};
}

Status copy_staging_to_active(const std::string& install_path) {
    VAM_LOG_INFO("utils::ini_file", "[INI] Copying staging configs to active location: {}", install_path);
    VAM_LOG_DEBUG("utils::ini_file", "[INI] Starting staging configs copy operation");
    const auto staging = staging_configs_dir(install_path);
    if (!metadata_readable(staging)) {
        VAM_LOG_INFO("utils::ini_file", "[INI] Creating staging directory at: {}", staging.string());
        std::error_code cec;
        fs::create_directories(staging, cec);
        if (cec) {
            const auto e = platform::os_error_text(cec);
            VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to create staging directory at {}: {}",
                          staging.string(), e);
            return err("Failed to create staging directory: " + e);
        }
    }
    for (bool game : {false, true}) {
        const std::string file = ini_file_name(game);
        const auto source = join(staging, file);
        const auto destination = active_ini_path(install_path, game);
        VAM_LOG_DEBUG("utils::ini_file", "[INI] Copying {} from staging to active", file);
        VAM_TRY_VOID(ensure_default_ini(install_path, game));
        std::error_code cec;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, cec);
        if (cec) {
            const auto e = platform::os_error_text(cec);
            VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to copy {} from {} to {}: {}", file,
                          source.string(), destination.string(), e);
            return err("Failed to copy " + file + " from staging to active: " + e);
        }
        std::fputs(("\xE2\x9C\x93 Copied " + file + " from staging to active location\n").c_str(), stdout);
        std::fflush(stdout);
        VAM_LOG_INFO("utils::ini_file", "[INI] Successfully copied {} from staging to active", file);
    }
    VAM_LOG_INFO("utils::ini_file", "[INI] All staging configs copied to active location");
    return {};
}

Result<std::string> backup_ini_file(const std::string& install_path, bool game_ini) {
    const std::string file = ini_file_name(game_ini);
    const auto source = staged_ini_path(install_path, game_ini);
    if (!metadata_readable(source)) {
        VAM_LOG_ERROR("utils::ini_file", "[INI] {} file not found at: {}", file, source.string());
        return err(file + " file not found");
    }
    // Two backups within one second get distinct names, so neither replaces the other.
    const std::string base = file + ".backup." + utc_stamp();
    for (int n = 1;; ++n) {
        const auto target = join(source.parent_path(), n == 1 ? base : base + "_" + std::to_string(n));
        std::error_code cec;
        fs::copy_file(source, target, fs::copy_options::none, cec);
        if (!cec) {
            VAM_LOG_INFO("utils::ini_file", "[INI] Successfully created backup at: {}", target.string());
            return target.string();
        }
        if (cec == std::errc::file_exists && n < 1000) continue;
        // The name was free, so a file under it now is this copy cut short (a full disk): it must
        // not pass for a backup.
        if (cec != std::errc::file_exists) {
            std::error_code rec;
            fs::remove(target, rec);
        }
        const auto e = platform::os_error_text(cec);
        VAM_LOG_ERROR("utils::ini_file", "[INI] Failed to create backup of {} to {}: {}", file,
                      target.string(), e);
        return err("Failed to create backup: " + e);
    }
}

}  // namespace vam::utils
