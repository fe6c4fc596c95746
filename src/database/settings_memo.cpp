#include "database/settings_memo.hpp"

#include "database/change_stamps.hpp"
#include "database/settings.hpp"

namespace vam::database {

Result<std::vector<Setting>> list_settings(Connection& conn, SettingsListMemo& memo) {
    VAM_TRY(auto stamp, read_change_stamp(conn, "settings"));
    if (!stamp || !memo.read || memo.stamp != stamp) {
        // The stamp before the rows: a write between the two leaves the rows newer than the stamp,
        // and the next read reads them again.
        VAM_TRY(auto rows, list_settings(conn));
        memo = {stamp, true, std::move(rows)};
    }
    return memo.rows;
}

}  // namespace vam::database
