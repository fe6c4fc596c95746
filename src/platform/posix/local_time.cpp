#include <time.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "platform/local_time.hpp"

namespace vam::platform {

std::tm to_local_tm(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    std::tm out{};
    ::localtime_r(&secs, &out);
    return out;
}

namespace {

long offset_at(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The first instant in (lo, hi] whose offset differs from the one at lo; hi's offset must differ.
std::time_t change_between(std::time_t lo, std::time_t hi) {
    const long before = offset_at(lo);
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        if (offset_at(mid) == before)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

}  // namespace

int utc_offset_minutes(std::int64_t unix_seconds) {
    return static_cast<int>(offset_at(static_cast<std::time_t>(unix_seconds)) / 60);
}

LocalDateTime to_local(std::int64_t unix_seconds) {
    const std::time_t secs = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    return {tm.tm_year + 1900,
            static_cast<unsigned>(tm.tm_mon + 1),
            static_cast<unsigned>(tm.tm_mday),
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec};
}

LocalInstants local_instants(const LocalDateTime& r) {
    std::tm wall{};
    wall.tm_year = r.year - 1900;
    wall.tm_mon = static_cast<int>(r.month) - 1;
    wall.tm_mday = static_cast<int>(r.day);
    wall.tm_hour = r.hour;
    wall.tm_min = r.minute;
    wall.tm_sec = r.second;
    // The reading taken as if it were UTC; a real instant is that minus the offset in force at it.
    // The offsets a day either side cover any single change of offset near the reading.
    const std::time_t as_utc = ::timegm(&wall);
    const long offsets[] = {offset_at(as_utc - 86400), offset_at(as_utc), offset_at(as_utc + 86400)};
    std::set<std::time_t> hits;
    for (long off : offsets) {
        const std::time_t candidate = as_utc - off;
        if (offset_at(candidate) == off) hits.insert(candidate);
    }
    LocalInstants out;
    out.count = static_cast<int>(std::min<std::size_t>(hits.size(), 2));
    if (hits.size() >= 2) {
        out.first = *hits.begin();
        out.second = *std::next(hits.begin());
        out.past_change = change_between(out.first, out.second) + (out.second - out.first);
    } else if (hits.size() == 1) {
        out.first = *hits.begin();
    } else {
        // Skipped: the instant before the gap reads earlier, the one after reads later.
        const long lo_off = std::max(offsets[0], offsets[2]);
        const long hi_off = std::min(offsets[0], offsets[2]);
        if (lo_off != hi_off)
            out.past_change = change_between(as_utc - lo_off, as_utc - hi_off);
        else
            out.past_change = as_utc - offsets[1] + 1;
    }
    return out;
}

std::optional<std::int64_t> local_midnight(int year, unsigned month, unsigned day) {
    const LocalInstants at = local_instants({year, month, day, 0, 0, 0});
    if (at.count != 1) return std::nullopt;
    return static_cast<std::int64_t>(at.first);
}

void reload_time_zone() {
    ::tzset();
}

std::string format_tm(const std::tm& tm, const char* format) {
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

}  // namespace vam::platform
