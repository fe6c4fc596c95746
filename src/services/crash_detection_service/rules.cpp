// The rules of crash detection that need nothing but their inputs: names of its records, the
// restart limiter, the alert's texts, and the garbage-collection line of the game's log.
#include <algorithm>
#include <cstdio>

#include "model/error_text.hpp"
#include "services/crash_detection_service.hpp"
#include "utils/ini_encoding.hpp"

namespace vam {

namespace {

// Both limits count UTF-8 scalar values, not bytes, because utf8_prefix applies them.
constexpr std::size_t kAlertContentChars = 1500;
constexpr std::size_t kGcLineChars = 120;

// The first `n` scalar values of UTF-8 text, and the count of them all.
std::pair<std::string, std::size_t> utf8_prefix(const std::string& text, std::size_t n) {
    std::size_t count = 0, cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A continuation byte (10xxxxxx) belongs to the scalar before it, so only lead bytes are
        // counted and a cut never falls inside a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The lead byte met after n scalars is where the prefix ends: for "éa" and n = 1 that is
        // byte 2. The loop runs on because the caller also wants the full count.
        if (count == n) cut = std::min(cut, i);
        ++count;
    }
    return {text.substr(0, cut), count};
}

// Milliseconds since the epoch of "YYYY.MM.DD-HH.MM.SS.mmm" (UTC), read whole or not at all.
std::optional<std::int64_t> parse_game_stamp(const std::string& s) {
    int y, mo, d, h, mi, se, ms, used = 0;
    // The stamp is 23 characters long, and %n, which sscanf leaves out of its count of 7, shows
    // that the fields used them all; trailing text or a short field gives none.
    if (s.size() != 23 ||
        std::sscanf(s.c_str(), "%4d.%2d.%2d-%2d.%2d.%2d.%3d%n", &y, &mo, &d, &h, &mi, &se, &ms, &used) != 7 ||
        used != 23)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{y},
                                           std::chrono::month{static_cast<unsigned>(mo)},
                                           std::chrono::day{static_cast<unsigned>(d)}};
    // ok() refuses days the calendar lacks, such as 30 February. Second 60 is let through and
    // carries into the next minute.
    if (!date.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    const auto t = std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) +
                   std::chrono::seconds(se) + std::chrono::milliseconds(ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

std::string plugin_health_name(const PluginHealth& h) {
    switch (h.kind) {
        case PluginHealth::Kind::Healthy:
            return "Healthy";
        case PluginHealth::Kind::HealthyPostGC:
            return "HealthyPostGC { gc_duration_ms: " + std::to_string(h.gc_duration_ms) + " }";
        case PluginHealth::Kind::Timeout:
            return "Timeout";
        case PluginHealth::Kind::NotAvailable:
            return "NotAvailable";
        case PluginHealth::Kind::Latched:
            return "Latched";
        case PluginHealth::Kind::Starting:
            return "Starting";
        case PluginHealth::Kind::Error:
            return "Error";
    }
    // Reached only by a value outside the enumerators, which then reads as an error.
    return "Error";
}

// The views returned here and by crash_type_column point at string literals, so they stay valid
// for the whole run.
std::string_view crash_type_display(CrashType type) {
    switch (type) {
        case CrashType::Terminated:
            return "Server Terminated (No Crashstack)";
        case CrashType::TerminatedWithCrashstack:
            return "Server Terminated (Crashstack)";
        case CrashType::Hung:
            return "Server Hung/Frozen";
    }
    return "";
}

std::string_view crash_type_column(CrashType type) {
    switch (type) {
        case CrashType::Terminated:
            return "terminated";
        case CrashType::TerminatedWithCrashstack:
            return "terminated_with_crashstack";
        case CrashType::Hung:
            return "hung";
    }
    return "";
}

std::size_t count_recent_restart_attempts(const std::vector<CrashMonitorEntry::Instant>& attempts,
                                          CrashMonitorEntry::Instant now, std::int32_t window_minutes) {
    // Widened before the multiplication, so a large number of minutes cannot overflow 32 bits.
    const std::int64_t window = static_cast<std::int64_t>(window_minutes) * 60;
    return static_cast<std::size_t>(std::count_if(attempts.begin(), attempts.end(), [&](auto a) {
        // Ages are cut to whole seconds: with a window of 10 minutes, 599.9 s still counts and 600
        // s does not. An attempt stamped later than `now` has age 0 and counts as recent, unless
        // the window is zero or less, when nothing counts.
        return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - a).count()) <
               window;
    }));
}

bool should_auto_restart(const std::vector<CrashMonitorEntry::Instant>& attempts,
                         const CrashDetectionSettings& settings, CrashType type,
                         CrashMonitorEntry::Instant now) {
    // A hang obeys its own switch; both kinds of termination share the other. The attempt limit
    // below is common to all three.
    const bool enabled =
        type == CrashType::Hung ? settings.auto_restart_hung_enabled : settings.auto_restart_enabled;
    if (!enabled) return false;
    const auto recent = static_cast<std::int64_t>(
        count_recent_restart_attempts(attempts, now, settings.restart_window_minutes));
    // With a maximum of 3, two recent attempts allow another and three do not. Zero allows none,
    // and a negative maximum means no limit.
    return recent < settings.max_restart_attempts || settings.max_restart_attempts < 0;
}

std::string decode_text_file(std::string_view b) {
    // substr stops at the end of the text, so a file shorter than the mark simply does not match.
    auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
    // Byte order marks are tested first and removed before decoding: FF FE is little-endian, FE FF
    // big-endian. Neither byte occurs in valid UTF-8, so such text is not mistaken for UTF-16.
    if (starts("\xFF\xFE")) return utils::decode_utf16(b.substr(2), false).text;
    if (starts("\xFE\xFF")) return utils::decode_utf16(b.substr(2), true).text;
    if (starts("\xEF\xBB\xBF")) return utils::decode_utf8(b.substr(3)).text;
    if (utils::is_valid_utf8(b)) return std::string(b);
    if (b.size() > 3 && b[1] == '\0' && b[3] == '\0') return utils::decode_utf16(b, false).text;
    return utils::decode_utf8(b).text;
}

std::string crash_alert_mentions(const CrashDetectionSettings& settings) {
    std::string out;
    if (settings.ping_everyone) out += "@everyone ";
    if (settings.ping_role_ids && !settings.ping_role_ids->empty()) {
        std::string_view rest = *settings.ping_role_ids;
        for (;;) {
            auto comma = rest.find(',');
            auto piece = std::string(trim_whitespace(rest.substr(0, comma)));
            // Blank pieces are skipped: "12, ,34" gives "<@&12> <@&34> ". The trailing blank lets
            // further text follow directly.
            if (!piece.empty()) out += "<@&" + piece + "> ";
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return out;
}

std::string crashstack_alert_contents(const std::string& text) {
    auto [head, count] = utf8_prefix(text, kAlertContentChars);
    // A text of exactly 1500 characters passes unchanged; at 1501 it is cut to 1500, and the note
    // is added on top of that limit.
    if (count <= kAlertContentChars) return text;
    return head + "...\n\n*(Truncated - full file has " + std::to_string(count) + " characters)*";
}

std::optional<RecentGc> find_recent_gc_line(std::string_view tail,
                                            std::chrono::system_clock::time_point now) {
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::size_t end = tail.size();
    while (end > 0) {
        // Walks the lines from the last to the first, so the newest match wins. `end` is one past
        // the current line: for "a\nb\n" the lines seen are "", "b" and "a".
        auto nl = tail.rfind('\n', end - 1);
        const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        std::string line(tail.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        end = nl == std::string_view::npos ? 0 : nl;
        if (line.find("Garbage Collection Triggered") == std::string::npos) continue;
        const auto close = line.find(']');
        // With the bracket at position 0, `close - 1` below would wrap around and take the rest of
        // the line as the stamp.
        if (close == std::string::npos || close == 0) continue;
        std::string stamp = line.substr(1, close - 1);
        // Lets a stamp with a colon before its milliseconds, as in "03.04.05:678", fit the dotted
        // form parse_game_stamp reads.
        std::replace(stamp.begin(), stamp.end(), ':', '.');
        auto at = parse_game_stamp(stamp);
        if (!at) continue;
        const auto age_ms = now_ms - *at;
        // Accepts ages from -999 to 119,999 ms, so a stamp slightly ahead of `now` still counts. A
        // line outside the range is passed over and the search goes on to older ones.
        if (age_ms >= 120'000 || age_ms <= -1'000) continue;
        auto [cut, count] = utf8_prefix(line, kGcLineChars);
        (void)count;
        return RecentGc{std::max<std::int64_t>(0, age_ms / 1000), cut};
    }
    return std::nullopt;
}

}  // namespace vam
