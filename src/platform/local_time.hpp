#pragma once
// The local calendar and clock of the machine's time zone.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>

namespace vam::platform {

// Broken-down local time of an instant.
std::tm to_local_tm(std::chrono::system_clock::time_point t);

// The instant (seconds since 1970-01-01 UTC) of local midnight at the start of the given date,
// or nothing when that midnight does not exist (clocks jump over it) or happens twice.
std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day);

// A wall-clock reading of the local time zone (month and day from 1, seconds 0-59).
struct LocalDateTime {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

// The local reading of an instant (seconds since 1970-01-01 UTC).
LocalDateTime to_local(std::int64_t unix_seconds);

// The instants whose local reading is a given date and time. A reading that a clock change skips
// has none, one that a clock change repeats has two (earlier first). `past_change` is set for
// those two: for a skipped reading it is the instant the skipped stretch ends at (the first
// reading after the gap); for a repeated reading it is the first instant whose reading lies past
// the repeated stretch.
struct LocalInstants {
    int count = 0;
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::int64_t past_change = 0;
};
LocalInstants local_instants(const LocalDateTime& reading);

// The answers of `local_instants` and `to_local` remembered for one batch of calculations (say a
// list of schedules against one `now`), so that rows asking about the same days ask the C library
// once. The zone is taken as it was at each first question: keep a memo for one batch only.
class LocalTimeMemo {
  public:
    LocalInstants instants(const LocalDateTime& reading);
    LocalDateTime local(std::int64_t unix_seconds);

  private:
    struct ReadingHash {
        std::size_t operator()(const LocalDateTime& r) const noexcept;
    };
    std::unordered_map<LocalDateTime, LocalInstants, ReadingHash> instants_;
    std::unordered_map<std::int64_t, long> offsets_;  // seconds east of UTC at an instant
    std::unordered_map<std::int64_t, LocalDateTime> readings_;
};

// The local offset from UTC in minutes at an instant (east positive).
int utc_offset_minutes(std::int64_t unix_seconds);

// Reads the time-zone setting again (after the TZ variable changed).
void reload_time_zone();

// strftime-style formatting of a broken-down time.
std::string format_tm(const std::tm& tm, const char* format);

}  // namespace vam::platform
