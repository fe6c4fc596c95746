#include "commands/crash_detection_commands.hpp"

#include <system_error>

#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/file_manager.hpp"
#include "platform/utf8.hpp"
#include "utils/atomic_write.hpp"
#include "utils/crashstack_file.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam::commands::crash_detection_commands {

namespace {

namespace fs = std::filesystem;
using database::Connection;

constexpr const char* kCrashDetectionCommandsLog = "commands::crash_detection_commands";
constexpr const char* kTag = "[CRASH-DETECTION] ";

// A lock a handler cannot have is logged and answered with the lock's own cause.
Err lock_refused(const std::string& cause) {
    VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Database lock error: {}", cause);
    return err(cause);
}

// "[CRASH-DETECTION] [<name> (<uuid>)] " with the uuid as the page sent it.
std::string profile_tag(Connection& conn, const std::string& uuid) {
    return std::string(kTag) + "[" + database::get_profile_name(conn, uuid) + " (" + uuid + ")] ";
}

// ---- Crash-stack lookup.

struct CrashstackLookup {
    fs::path log_dir;
    fs::path archive_dir;
    fs::path live;      // log folder + name
    fs::path archived;  // archive folder + name
    bool found_live = false;
    bool found_archived = false;
    bool found() const { return found_live || found_archived; }
    const fs::path& file() const { return found_live ? live : archived; }
};

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

// Finds the profile's install folder under the lock, then looks for the file without it, so a slow
// disk never holds up other users of the database.
Result<CrashstackLookup> find_crashstack(DbConn& db, const std::string& profile_uuid,
                                         const std::string& name) {
    std::string install_path;
    {
        VAM_TRY(auto guard, db.lock_db(lock_refused));
        auto profiles = database::get_all_profiles(*guard);
        if (!profiles.ok()) {
            VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Failed to list profiles: {}",
                          profiles.error());
            return err("Failed to list profiles: " + profiles.error());
        }
        const Profile* match = nullptr;
        for (const auto& p : *profiles)
            if (p.uuid == profile_uuid) {
                match = &p;
                break;
            }
        if (!match) {
            VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Profile not found: {}",
                          profile_uuid);
            return err("Profile not found: " + profile_uuid);
        }
        install_path = match->install_path;
    }
    CrashstackLookup l;
    l.log_dir = utils::logs_dir(install_path);
    l.archive_dir = l.log_dir / "archived_crashes";
    l.live = l.log_dir / name;
    l.archived = l.archive_dir / name;
    // Only a plain file name is looked for; anything that could point elsewhere counts as missing.
    if (utils::is_single_path_component(name)) {
        l.found_live = entry_exists(l.live);
        l.found_archived = !l.found_live && entry_exists(l.archived);
    }
    return l;
}

std::string not_found_error(const std::string& name) {
    return "Crashstack file not found: " + name + ". It may have been deleted or moved.";
}

// ---- Decoding.

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decode_utf16(std::string_view bytes, bool little_endian) {
    const std::size_t units = bytes.size() / 2;  // an odd last byte is ignored
    auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(little_endian ? (a | (b << 8)) : ((a << 8) | b));
    };
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < units) {
                const char16_t low = unit(i + 1);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                    ++i;
                }
            }
            continue;  // an unpaired high surrogate leaves no trace
        }
        if (u >= 0xDC00 && u <= 0xDFFF) continue;  // nor does an unpaired low one
        append_utf8(out, u);
    }
    return out;
}

}  // namespace

std::string decode_crashstack_bytes(std::string_view bytes) {
    if (bytes.size() >= 2) {
        const auto a = static_cast<unsigned char>(bytes[0]);
        const auto b = static_cast<unsigned char>(bytes[1]);
        if (a == 0xFF && b == 0xFE) return decode_utf16(bytes.substr(2), true);
        if (a == 0xFE && b == 0xFF) return decode_utf16(bytes.substr(2), false);
    }
    return platform::decode_utf8_lossy(bytes);
}

// ---- Settings.

Result<std::optional<CrashDetectionSettings>> get_crash_detection_settings_by_profile(
    Db db, std::string profile_uuid) {
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    const std::string tag = profile_tag(c, profile_uuid);
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "{}Retrieving crash detection settings", tag);
    auto row = database::find_crash_detection_settings(c, profile_uuid);
    if (!row.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "{}Failed to get crash detection settings: {}", tag,
                      row.error());
        return err("Failed to get crash detection settings: " + row.error());
    }
    return row;
}

Result<std::vector<CrashDetectionSettings>> get_all_enabled_crash_detection_settings(Db db) {
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog,
                  "[CRASH-DETECTION] Retrieving all enabled crash detection settings");
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    auto rows = database::list_enabled_crash_detection_settings(*guard);
    if (!rows.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog,
                      "[CRASH-DETECTION] Failed to get enabled crash detection settings: {}", rows.error());
        return err("Failed to get enabled crash detection settings: " + rows.error());
    }
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog,
                  "[CRASH-DETECTION] Retrieved {} enabled crash detection settings", rows->size());
    return rows;
}

namespace {

// The insert shared by create and by the update's creation branch.
Result<CrashDetectionSettings> insert_settings(Connection& c,
                                               const CreateCrashDetectionSettingsRequest& request) {
    auto row = database::insert_crash_detection_settings(c, request);
    if (!row.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog,
                      "[CRASH-DETECTION] Failed to create crash detection settings: {}", row.error());
        return err("Failed to create crash detection settings: " + row.error());
    }
    return row;
}

}  // namespace

Result<CrashDetectionSettings> create_crash_detection_settings(Db db,
                                                               CreateCrashDetectionSettingsRequest request) {
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "{}Creating crash detection settings",
                 profile_tag(c, request.profile_uuid));
    return insert_settings(c, request);
}

Result<CrashDetectionSettings> update_crash_detection_settings(Db db, std::string profile_uuid,
                                                               UpdateCrashDetectionSettingsRequest request) {
    // One hold of the lock from the existence check to the write, so nothing can slip in between.
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    const std::string tag = profile_tag(c, profile_uuid);
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "{}Updating crash detection settings", tag);
    auto existing = database::find_crash_detection_settings(c, profile_uuid);
    if (!existing.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Failed to check existing settings: {}",
                      existing.error());
        return err(existing.take_error());
    }
    if (*existing) {
        auto row = database::update_crash_detection_settings_row(c, profile_uuid, request);
        if (!row.ok()) {
            VAM_LOG_ERROR(kCrashDetectionCommandsLog, "{}Failed to update crash detection settings: {}", tag,
                          row.error());
            return err("Failed to update crash detection settings: " + row.error());
        }
        return row;
    }
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "{}Settings not found, creating new crash detection settings",
                 tag);
    CreateCrashDetectionSettingsRequest create;
    static_cast<UpdateCrashDetectionSettingsRequest&>(create) = std::move(request);
    create.profile_uuid = profile_uuid;
    return insert_settings(c, create);
}

Status delete_crash_detection_settings(Db db, std::string profile_uuid) {
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    const std::string tag = profile_tag(c, profile_uuid);
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "{}Deleting crash detection settings", tag);
    auto done = database::delete_crash_detection_settings_row(c, profile_uuid);
    if (!done.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "{}Failed to delete crash detection settings: {}", tag,
                      done.error());
        return err("Failed to delete crash detection settings: " + done.error());
    }
    return {};
}

// ---- Events.

Result<std::vector<CrashEvent>> get_crash_events_by_profile(Db db, std::string profile_uuid,
                                                            std::optional<std::int32_t> limit) {
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    const std::string tag = profile_tag(c, profile_uuid);
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "{}Retrieving crash events (limit: {})", tag,
                  limit ? "Some(" + std::to_string(*limit) + ")" : std::string("None"));
    auto rows = database::list_crash_events_by_profile(c, profile_uuid, limit);
    if (!rows.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "{}Failed to get crash events: {}", tag, rows.error());
        return err("Failed to get crash events: " + rows.error());
    }
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "{}Retrieved {} crash events", tag, rows->size());
    return rows;
}

Result<std::vector<CrashEvent>> get_all_crash_events(Db db) {
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Retrieving all crash events");
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    auto rows = database::list_all_crash_events(*guard);
    if (!rows.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Failed to get all crash events: {}",
                      rows.error());
        return err("Failed to get all crash events: " + rows.error());
    }
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Retrieved {} crash events", rows->size());
    return rows;
}

Result<std::int32_t> get_recent_crash_count(Db db, std::string profile_uuid, std::int32_t window_minutes) {
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    Connection& c = *guard;
    const std::string tag = profile_tag(c, profile_uuid);
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "{}Getting recent crash count (window: {} min)", tag,
                  window_minutes);
    auto count = database::count_recent_crash_events(c, profile_uuid, window_minutes);
    if (!count.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "{}Failed to get recent crash count: {}", tag,
                      count.error());
        return err("Failed to get recent crash count: " + count.error());
    }
    VAM_LOG_DEBUG(kCrashDetectionCommandsLog, "{}{} crash(es) in the last {} minutes", tag, *count,
                  window_minutes);
    return count;
}

Result<std::uint64_t> cleanup_old_crash_events(Db db, std::int32_t retention_days) {
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Cleaning up crash events older than {} days",
                 retention_days);
    VAM_TRY(auto guard, db->lock_db(lock_refused));
    auto deleted = database::delete_crash_events_older_than(*guard, retention_days);
    if (!deleted.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Failed to cleanup old crash events: {}",
                      deleted.error());
        return err("Failed to cleanup old crash events: " + deleted.error());
    }
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Cleaned up {} old crash events", *deleted);
    return deleted;
}

// ---- Crash-stack files.

Result<std::string> read_crashstack_file(Db db, std::string profile_uuid, std::string crashstack_filename) {
    VAM_TRY(CrashstackLookup l, find_crashstack(*db, profile_uuid, crashstack_filename));
    if (!l.found()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog,
                      "[CRASH-DETECTION] Crashstack file not found: {} (checked {} and archived)",
                      crashstack_filename, l.live.string());
        return err(not_found_error(crashstack_filename));
    }
    auto head = utils::read_crashstack_head(l.file());
    if (!head.ok()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Failed to read crashstack file: {}",
                      head.error());
        return err("Failed to read crashstack file: " + head.error());
    }
    std::string text = decode_crashstack_bytes(head->bytes);
    if (head->truncated) text += utils::kCrashstackTruncatedNote;
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Read crashstack file: {} ({} bytes)",
                 l.file().string(), text.size());
    return text;
}

Status open_crashstack_file(Db db, std::string profile_uuid, std::string crashstack_filename) {
    VAM_TRY(CrashstackLookup l, find_crashstack(*db, profile_uuid, crashstack_filename));
    if (!l.found()) {
        VAM_LOG_ERROR(kCrashDetectionCommandsLog,
                      "[CRASH-DETECTION] Crashstack file not found: {} (checked {} and {})",
                      crashstack_filename, l.live.string(), l.archived.string());
        return err(not_found_error(crashstack_filename));
    }
    if (l.found_live)
        VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Opening crashstack file: {}",
                     l.live.string());
    else
        VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Opening archived crashstack file: {}",
                     l.archived.string());
    return platform::open_in_default_app(l.file().string());
}

Status open_crashstack_directory(Db db, std::string profile_uuid, std::string crashstack_filename) {
    VAM_TRY(CrashstackLookup l, find_crashstack(*db, profile_uuid, crashstack_filename));
    const fs::path& folder = l.found_archived ? l.archive_dir : l.log_dir;
    // The file manager is only ever handed a folder that is there.
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return err("Failed to open directory: '" + folder.string() + "' is not an existing folder");
    if (auto started = platform::open_in_file_manager(folder.string()); !started.ok())
        return err("Failed to open directory: " + started.error());
    VAM_LOG_INFO(kCrashDetectionCommandsLog, "[CRASH-DETECTION] Opened crashstack directory: {}",
                 folder.string());
    return {};
}

}  // namespace vam::commands::crash_detection_commands
