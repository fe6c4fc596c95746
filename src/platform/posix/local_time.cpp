#include <time.h>

#include <set>

#include "platform/local_time.hpp"

namespace vam::platform {

std::tm to_local_tm(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    std::tm out{};
    ::localtime_r(&secs, &out);
    return out;
}

std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day) {
    std::tm wall{};
    wall.tm_year = year - 1900;
    wall.tm_mon = static_cast<int>(month) - 1;
    wall.tm_mday = static_cast<int>(day);
    // The wall-clock reading taken as if it were UTC; the real instant is that minus the offset in
    // force at it. Offsets seen up to two days around it cover every change of the zone's offset
    // near that midnight, so each instant whose local reading is that midnight is among these.
    std::tm as_utc_tm = wall;
    const std::time_t as_utc = ::timegm(&as_utc_tm);
    std::set<std::time_t> hits;
    for (int k = -2; k <= 2; ++k) {
        const std::time_t probe = as_utc + k * 86400;
        std::tm probe_tm{};
        if (!::localtime_r(&probe, &probe_tm)) continue;
        const std::time_t candidate = as_utc - probe_tm.tm_gmtoff;
        std::tm got{};
        if (!::localtime_r(&candidate, &got)) continue;
        if (got.tm_year == wall.tm_year && got.tm_mon == wall.tm_mon && got.tm_mday == wall.tm_mday &&
            got.tm_hour == 0 && got.tm_min == 0 && got.tm_sec == 0)
            hits.insert(candidate);
    }
    if (hits.size() != 1) return std::nullopt;
    return static_cast<std::int64_t>(*hits.begin());
}

void reload_time_zone() { ::tzset(); }

std::string format_tm(const std::tm& tm, const char* format) {
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace vam::platform
