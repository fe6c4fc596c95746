#pragma once
// The fixed-width local time texts that schedules store: "%H:%M" (a time of day) and
// "%Y-%m-%dT%H:%M" (a local date and time to the minute). Failures say what was wrong.
#include <string_view>

#include "platform/local_time.hpp"
#include "runtime/result.hpp"

namespace vam::time_patterns {

struct HourMinute {
    int hour = 0;
    int minute = 0;
};

// One or two digits of hour (0-23), ":", one or two of minute (0-59), nothing after.
Result<HourMinute> parse_hour_minute(std::string_view text);
// A date of the calendar, "T", then a time of day as above; seconds 0.
Result<platform::LocalDateTime> parse_local_date_minute(std::string_view text);

}  // namespace vam::time_patterns
