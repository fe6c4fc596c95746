/*
 * Builds the error values and small texts that other subsystems report. The error helpers mostly
 * log a line under a fixed target name and then return the text for the caller, which may differ
 * from the logged one. The text helpers rest on one UTF-8 aware trim: it decides what counts as
 * blank, and the optional-text and reason helpers follow it. No state is kept between calls.
 */
#include "model/error_text.hpp"

#include "logging/log.hpp"
#include "utils/time.hpp"

namespace vam {

Err backup_enabled_status_error(std::string text) {
    VAM_LOG_ERROR("commands::backup_commands", "[BACKUP] Failed to set automated backups enabled status: {}",
                  text);
    // The move has to come after the log line, which still reads the text.
    return Err{std::move(text)};
}

Err backup_interval_error(std::string text) {
    VAM_LOG_ERROR("commands::backup_commands", "[BACKUP] Failed to set automated backups interval: {}", text);
    return Err{std::move(text)};
}

Err backup_schedule_error(std::string_view db_error) {
    VAM_LOG_ERROR("commands::backup_commands", "[BACKUP] Failed to set automated backups schedule: {}",
                  db_error);
    return prefixed("Failed to set schedule: ", db_error);
}

Err player_backup_zip_entry_error(std::string_view profile_tag, std::string_view archive_error) {
    VAM_LOG_ERROR("commands::player_profile_backup_commands",
                  "[PLAYER_BACKUP] {} Failed to start zip file entry: {}", profile_tag, archive_error);
    return prefixed("Failed to start zip file entry: ", archive_error);
}

Err shutdown_sessions_lock_error(std::string_view profile_name, std::string_view profile_uuid,
                                 std::string_view lock_text) {
    // The log names the shutdown sessions lock, while the caller gets the shorter kLockError
    // prefix with the same cause.
    std::string message = "Failed to acquire shutdown sessions lock: " + std::string(lock_text);
    VAM_LOG_ERROR("commands::server_management::graceful_shutdown", "[SERVER][SHUTDOWN] [{} ({})] {}",
                  profile_name, profile_uuid, message);
    return prefixed(kLockError, lock_text);
}

Err invalid_eosid_error(std::string_view eosid, std::string_view player_name) {
    return err("Invalid EOSID '" + std::string(eosid) + "' for player " + std::string(player_name));
}

namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The code point starting at s[i] and its length in bytes (1 for a malformed byte, never space).
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xE3 starts three bytes, while a
    // continuation byte such as 0x80 gives 0 and counts as malformed.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
    if (n == 1) return {b, 1};
    // The mask keeps the payload bits of the first byte: for n = 3 it is 0x0F, so E3 80 80 becomes
    // 0x3000.
    std::uint32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 0x2) return {0xFFFD, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, n};
}

}  // namespace

// The result is a view into the caller's buffer and must not outlive it. Text that is all white
// space gives an empty view.
std::string_view trim_whitespace(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        // Plain ASCII is decided without decoding: a long output is trimmed line by line.
        if (const auto b = static_cast<unsigned char>(s[start]); b < 0x80) {
            if (!is_white_space(b)) break;
            ++start;
            continue;
        }
        auto [cp, n] = decode_at(s, start);
        if (!is_white_space(cp)) break;
        start += n;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the first byte of the last code point.
        std::size_t k = end - 1;
        if (const auto b = static_cast<unsigned char>(s[k]); b < 0x80) {
            if (!is_white_space(b)) break;
            end = k;
            continue;
        }
        while (k > start && (static_cast<unsigned char>(s[k]) >> 6) == 0x2) --k;
        auto [cp, n] = decode_at(s, k);
        // The length must reach `end` exactly. In "a", space, 0x80 the step back lands on the
        // space, whose length 1 stops short of the stray byte, so both stay.
        if (k + n != end || !is_white_space(cp)) break;
        end = k;
    }
    return s.substr(start, end - start);
}

std::optional<std::string> non_blank(std::optional<std::string> text) {
    // Trimming serves the test only; the text is returned with its outer blanks.
    if (!text || trim_whitespace(*text).empty()) return std::nullopt;
    return text;
}

// Inserted text is not scanned again, and matches do not overlap: "aaa" with "aa" replaced by "b"
// gives "ba".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    // A hit moves `pos` to at least 1, as `from` is not empty, so 0 means nothing matched.
    if (pos == 0) return text;
    out.append(text, pos, std::string::npos);
    return out;
}

std::string reason_label_or_default(const std::optional<std::string>& label) {
    return label ? *label : std::string(kDefaultReasonLabel);
}

std::string compose_reason_text(std::string_view label, const std::optional<std::string>& reason) {
    if (!reason) return {};
    auto trimmed = trim_whitespace(*reason);
    // A blank reason drops the label too, so no bare "Reason: " is shown.
    if (trimmed.empty()) return {};
    return std::string(label) + std::string(trimmed);
}

std::string update_context_text(const std::optional<std::string>& origin,
                                const std::optional<std::string>& startup_text,
                                const std::optional<std::string>& shutdown_text) {
    // A configured text is used even when empty; only an absent one falls back to the default.
    if (origin && *origin == kShutdownUpdateCheckOrigin)
        return shutdown_text ? *shutdown_text : std::string(kDefaultUpdateContextShutdown);
    return startup_text ? *startup_text : std::string(kDefaultUpdateContextStartup);
}

std::optional<std::int64_t> known_or_stored_time(std::optional<std::int64_t> known, std::string_view stored) {
    // With a known time the stored text is not parsed at all, so its content cannot matter.
    if (known) return known;
    return parse_utc_datetime(stored);
}

}  // namespace vam
