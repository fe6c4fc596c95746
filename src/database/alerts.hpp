#pragma once
// The alert tables: per-profile webhook settings, the message template of each alert type, and the
// one row of Discord appearance settings.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

struct AlertMessageSeed {
    std::string_view alert_type;
    std::string_view title;
    std::string_view message;
};
// The built-in texts of each alert type, in seeding order.
const std::vector<AlertMessageSeed>& default_alert_messages();

// Creates the three tables, adds their later columns, seeds the alert types and the appearance row.
Status init_alert_tables(Connection& conn);

}  // namespace vam::database
