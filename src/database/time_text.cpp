#include "database/time_text.hpp"

#include <fmt/format.h>

namespace vam::database {

namespace {

std::string date_and_time(std::chrono::system_clock::time_point t, char separator) {
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(t - day)};
    return fmt::format("{:04}-{:02}-{:02}{}{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), separator,
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
    std::string out = date_and_time(t, 'T');
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t - std::chrono::floor<std::chrono::seconds>(t))
            .count();
    if (ns != 0) {
        if (ns % 1000000 == 0)
            out += fmt::format(".{:03}", ns / 1000000);
        else if (ns % 1000 == 0)
            out += fmt::format(".{:06}", ns / 1000);
        else
            out += fmt::format(".{:09}", ns);
    }
    return out + "+00:00";
}

std::string rfc3339_utc_now() {
    return rfc3339_utc(std::chrono::system_clock::now());
}

std::string sql_datetime_utc(std::chrono::system_clock::time_point t) {
    return date_and_time(t, ' ');
}

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vam::database
