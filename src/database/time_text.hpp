#pragma once
// The text forms in which the tables keep times.
#include <chrono>
#include <cstdint>
#include <string>

namespace vam::database {

// RFC 3339 in UTC: "2025-03-07T14:03:22.125+00:00"; the fraction has 3, 6 or 9 digits as needed and
// is left out when the sub-second part is zero.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
std::string rfc3339_utc_now();

// The form of SQLite's CURRENT_TIMESTAMP: "2025-03-07 14:03:22" (UTC).
std::string sql_datetime_utc(std::chrono::system_clock::time_point t);

// Whole seconds since the Unix epoch.
std::int64_t unix_seconds_now();

}  // namespace vam::database
