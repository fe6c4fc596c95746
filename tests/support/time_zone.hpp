#pragma once
// Runs a test in a chosen time zone and puts the old one back.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/local_time.hpp"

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

}  // namespace vam::testing
