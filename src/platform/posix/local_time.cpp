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
template <class Offset>
std::time_t change_between(std::time_t lo, std::time_t hi, Offset& offset) {
    const long before = offset(lo);
    while (hi - lo > 1) {
        const std::time_t mid = lo + (hi - lo) / 2;
        if (offset(mid) == before)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

template <class Offset>
LocalInstants instants_of(const LocalDateTime& r, Offset& offset) {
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
    const long offsets[] = {offset(as_utc - 86400), offset(as_utc), offset(as_utc + 86400)};
    std::set<std::time_t> hits;
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        const long off = offsets[i];
        // An offset seen already gives the same candidate and the same answer.
        if (std::find(offsets, offsets + i, off) != offsets + i) continue;
        const std::time_t candidate = as_utc - off;
        if (offset(candidate) == off) hits.insert(candidate);
    }
    LocalInstants out;
    out.count = static_cast<int>(std::min<std::size_t>(hits.size(), 2));
    if (hits.size() >= 2) {
        out.first = *hits.begin();
        out.second = *std::next(hits.begin());
        out.past_change = change_between(out.first, out.second, offset) + (out.second - out.first);
    } else if (hits.size() == 1) {
        out.first = *hits.begin();
    } else {
        // Skipped: the instant before the gap reads earlier, the one after reads later.
        const long lo_off = std::max(offsets[0], offsets[2]);
        const long hi_off = std::min(offsets[0], offsets[2]);
        if (lo_off != hi_off)
            out.past_change = change_between(as_utc - lo_off, as_utc - hi_off, offset);
        else
            out.past_change = as_utc - offsets[1] + 1;
    }
    return out;
}

LocalDateTime reading_of(const std::tm& tm) {
    return {tm.tm_year + 1900,
            static_cast<unsigned>(tm.tm_mon + 1),
            static_cast<unsigned>(tm.tm_mday),
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec};
}

}  // namespace

int utc_offset_minutes(std::int64_t unix_seconds) {
    return static_cast<int>(offset_at(static_cast<std::time_t>(unix_seconds)) / 60);
}

LocalDateTime to_local(std::int64_t unix_seconds) {
    const std::time_t secs = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    return reading_of(tm);
}

LocalInstants local_instants(const LocalDateTime& r) {
    long (*offset)(std::time_t) = &offset_at;
    return instants_of(r, offset);
}

std::size_t LocalTimeMemo::ReadingHash::operator()(const LocalDateTime& r) const noexcept {
    std::uint64_t h = static_cast<std::uint32_t>(r.year);
    for (std::uint64_t part :
         {std::uint64_t{r.month}, std::uint64_t{r.day}, static_cast<std::uint64_t>(r.hour),
          static_cast<std::uint64_t>(r.minute), static_cast<std::uint64_t>(r.second)})
        h = h * 64 + part;
    return std::hash<std::uint64_t>{}(h);
}

LocalInstants LocalTimeMemo::instants(const LocalDateTime& reading) {
    if (auto it = instants_.find(reading); it != instants_.end()) return it->second;
    auto offset = [this](std::time_t t) {
        auto [it, added] = offsets_.try_emplace(static_cast<std::int64_t>(t), 0);
        if (added) it->second = offset_at(t);
        return it->second;
    };
    const LocalInstants found = instants_of(reading, offset);
    instants_.emplace(reading, found);
    return found;
}

LocalDateTime LocalTimeMemo::local(std::int64_t unix_seconds) {
    auto [it, added] = readings_.try_emplace(unix_seconds);
    if (added) it->second = to_local(unix_seconds);
    return it->second;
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
