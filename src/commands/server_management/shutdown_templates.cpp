#include "commands/server_management/shutdown_templates.hpp"

#include "model/error_text.hpp"

namespace vam::commands::server_management {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

TimeLabels time_labels_of(const database::ServerShutdownSettings& s) {
    return TimeLabels{s.time_label_minute, s.time_label_minutes, s.time_label_second, s.time_label_seconds};
}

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
    replace_all(text, "{time}", shutdown_time_text(seconds_left, labels));
    if (text.find("{reason}") == std::string::npos) return text;
    return apply_reason_placeholder(std::move(text), reason, reason_label);
}

std::string_view trim_end_whitespace(std::string_view s) {
    auto trimmed = trim_whitespace(s);
    if (trimmed.empty()) return s.substr(0, 0);
    return s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

std::string apply_reason_placeholder(std::string text, const std::optional<std::string>& reason,
                                     std::string_view reason_label) {
    auto filler = compose_reason_text(reason_label, reason);
    if (!filler.empty()) {
        replace_all(text, "{reason}", filler);
        return text;
    }
    replace_all(text, "{reason}", "");
    return std::string(trim_end_whitespace(text));
}

std::string unescape_newlines(std::string_view text) {
    std::string out(text);
    replace_all(out, "\\r\\n", "\n");
    replace_all(out, "\\n", "\n");
    replace_all(out, "\\r", "\n");
    return out;
}

}  // namespace vam::commands::server_management
