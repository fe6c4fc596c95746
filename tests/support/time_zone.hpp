#pragma once
// Runs a test in a chosen time zone and puts the old one back; instants of local and UTC readings.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/local_time.hpp"
#include "utils/time.hpp"

namespace vam::testing {

// Central Europe, with its daylight-saving changes: the zone database's entry when the machine
// has it, else the same rule written out.
inline std::string berlin_zone() {
    if (std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) return "Europe/Berlin";
    return "CET-1CEST,M3.5.0,M10.5.0/3";
}

class InZone {
  public:
    explicit InZone(const std::string& tz) : old_(platform::get_env("TZ")) {
        (void)platform::set_env("TZ", tz);
        platform::reload_time_zone();
    }
    ~InZone() {
        if (old_)
            (void)platform::set_env("TZ", *old_);
        else
            (void)platform::unset_env("TZ");
        platform::reload_time_zone();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

  private:
    std::optional<std::string> old_;
};

// The one instant of a local reading that no clock change touches.
inline std::int64_t local(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    const auto at = platform::local_instants({y, mo, d, h, mi, s});
    EXPECT_EQ(at.count, 1) << y << "-" << mo << "-" << d << " " << h << ":" << mi << ":" << s;
    return at.first;
}
inline std::int64_t utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

}  // namespace vam::testing
