#pragma once
// What the scheduler's loop and its two handlers share in reading rows and writing lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/rcon_manager.hpp"

namespace vam::rcon_scheduler {

// Every active row, newest first; failures as "Failed to get scheduled commands: {error}".
Result<std::vector<database::ScheduledCommand>> read_active_rows(database::Connection& c);
// A row's startup or shutdown tracking, none for NULL or no row; failures as
// "{failure_prefix}{error}".
Result<std::optional<std::string>> read_tracking(database::Connection& c, std::int64_t id,
                                                 database::TrackingColumn column,
                                                 const std::string& failure_prefix);
// Texts in brackets, each in double quotes with JSON escapes, separated by ", ".
std::string quoted_list(const std::vector<std::string>& texts);

}  // namespace vam::rcon_scheduler
