/*
 * Builds the shutdown texts by plain placeholder replacement. `format_shutdown_message` fills in
 * the time first, then hands the text to `apply_reason_placeholder` if it names a reason. A
 * "{time}" typed inside the reason therefore stays as typed.
 */
#include "services/shutdown_templates.hpp"

#include "model/error_text.hpp"

namespace vam::commands::server_management {

TimeLabels time_labels_of(const database::ServerShutdownSettings& s) {
    return TimeLabels{s.time_label_minute, s.time_label_minutes, s.time_label_second, s.time_label_seconds};
}

// Zero takes the plural and a zero remainder is left out: 125 gives "2 minutes 5 seconds", 120
// gives "2 minutes".
std::string shutdown_time_text(std::uint64_t s, const TimeLabels& labels) {
    auto secs = [&](std::uint64_t n) {
        return std::to_string(n) + " " + (n == 1 ? labels.second : labels.seconds);
    };
    if (s < 60) return secs(s);
    std::uint64_t m = s / 60, r = s % 60;
    std::string text = std::to_string(m) + " " + (m == 1 ? labels.minute : labels.minutes);
    if (r != 0) text += " " + secs(r);
    return text;
}

std::string format_shutdown_message(std::string_view tmpl, std::uint64_t seconds_left,
                                    const std::optional<std::string>& reason, const TimeLabels& labels,
                                    std::string_view reason_label) {
    std::string text(tmpl);
    text = replace_all(std::move(text), "{time}", shutdown_time_text(seconds_left, labels));
    // Without the placeholder the template's own trailing white space is kept, as the trimming
    // happens in the call below.
    if (text.find("{reason}") == std::string::npos) return text;
    return apply_reason_placeholder(std::move(text), reason, reason_label);
}

std::string_view trim_end_whitespace(std::string_view s) {
    auto trimmed = trim_whitespace(s);
    // For all-white text the trimmed view need not point into `s`, so no offset is taken from it.
    if (trimmed.empty()) return s.substr(0, 0);
    // Leading space stays: for "  hi  " the offset 2 plus the length 2 keeps "  hi".
    return s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

std::string apply_reason_placeholder(std::string text, const std::optional<std::string>& reason,
                                     std::string_view reason_label) {
    auto filler = compose_reason_text(reason_label, reason);
    if (!filler.empty()) {
        return replace_all(std::move(text), "{reason}", filler);
    }
    text = replace_all(std::move(text), "{reason}", "");
    return std::string(trim_end_whitespace(text));
}

std::string unescape_newlines(std::string_view text) {
    // The longest escape goes first; otherwise a typed "\r\n" would end as two line feeds.
    auto out = replace_all(std::string(text), "\\r\\n", "\n");
    out = replace_all(std::move(out), "\\n", "\n");
    return replace_all(std::move(out), "\\r", "\n");
}

}  // namespace vam::commands::server_management
