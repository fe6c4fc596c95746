#pragma once
// The texts sent to players during a graceful shutdown: "{time}" as the time left in words,
// "{reason}" as the labelled reason (or nothing, with the trailing white space it leaves), and the
// line-break escapes that operators type into setting fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/settings.hpp"

namespace vam::commands::server_management {

struct TimeLabels {
    std::string minute = "minute";
    std::string minutes = "minutes";
    std::string second = "second";
    std::string seconds = "seconds";
};
TimeLabels time_labels_of(const database::ServerShutdownSettings& s);

// "2 minutes 5 seconds", "1 minute", "0 seconds"; hours are never used.
std::string shutdown_time_text(std::uint64_t seconds_left, const TimeLabels& labels);

std::string format_shutdown_message(std::string_view tmpl, std::uint64_t seconds_left,
                                    const std::optional<std::string>& reason, const TimeLabels& labels,
                                    std::string_view reason_label);

// Fills every "{reason}" with the label and the trimmed reason; without a reason removes the
// placeholder and the white space then left at the end of the text.
std::string apply_reason_placeholder(std::string text, const std::optional<std::string>& reason,
                                     std::string_view reason_label);

// The typed "\r\n", then "\n", then "\r" each become one line feed.
std::string unescape_newlines(std::string_view text);

// The text without the Unicode white space at its end.
std::string_view trim_end_whitespace(std::string_view s);

}  // namespace vam::commands::server_management
