#pragma once
// When a wipe schedule runs next, from its two stored texts: `schedule_type` and the JSON
// `schedule_value` of that type. One answer for the schedule commands, the scheduler and the wipe
// run alike; times are whole seconds since 1970-01-01 UTC, wall-clock values are local.
//
//   "interval"  {"interval": n, "unit": "minutes" | "hours" | "days"}  now + n units (unit minutes
//               when absent); n below 1 is refused
//   "daily"     {"time": "HH:MM"}                   the next local occurrence strictly after now
//   "cron"      {"expression": "..."}               the first local match strictly after now, read
//               by the shared cron engine (5, 6 or 7 fields, days of week 0-7 with 0 and 7 Sunday)
//   "one_time"  {"datetime": RFC 3339 | "YYYY-MM-DDTHH:MM[:SS]" local}  that instant, past or not
//
// A local time that a clock change skips has no instant and is refused; one that it repeats is
// taken at its first instant, so a wipe runs once.
#include <cstdint>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::wipe_timing {

Result<std::int64_t> calculate_next_wipe_run(std::string_view schedule_type, std::string_view schedule_value,
                                             std::int64_t now);

}  // namespace vam::wipe_timing
