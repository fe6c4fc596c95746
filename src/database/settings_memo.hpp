#pragma once
// The settings list kept between reads: the rows as list_settings gives them, under the settings
// table's change stamp at that read (see change_stamps.hpp). A read while the stamp stays gives the
// kept rows; any write to the table, by any code on any connection, renews the stamp, so the next
// read reads the table again.
#include <cstdint>
#include <optional>
#include <vector>

#include "database/sqlite.hpp"
#include "model/settings.hpp"

namespace vam::database {

struct SettingsListMemo {
    std::optional<std::int64_t> stamp;
    bool read = false;
    std::vector<Setting> rows;
};

// Every row, ordered by key, as list_settings gives them.
Result<std::vector<Setting>> list_settings(Connection& conn, SettingsListMemo& memo);

}  // namespace vam::database
