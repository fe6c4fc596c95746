#pragma once
// The local calendar and clock of the machine's time zone.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vam::platform {

// Broken-down local time of an instant.
std::tm to_local_tm(std::chrono::system_clock::time_point t);

// The instant (seconds since 1970-01-01 UTC) of local midnight at the start of the given date,
// or nothing when that midnight does not exist (clocks jump over it) or happens twice.
std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day);

// Reads the time-zone setting again (after the TZ variable changed).
void reload_time_zone();

// strftime-style formatting of a broken-down time.
std::string format_tm(const std::tm& tm, const char* format);

}  // namespace vam::platform
