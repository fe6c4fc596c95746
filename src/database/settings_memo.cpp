#include "database/settings_memo.hpp"

#include "database/change_stamps.hpp"
#include "database/settings.hpp"
#include "model/json_append.hpp"

namespace vam::database {

Result<std::string> SettingsListMemo::list_text(Connection& conn) {
    VAM_TRY(auto stamp, read_change_stamp(conn, "settings"));
    if (stamp && read_ && stamp == stamp_) return std::string(text_.view());
    // The stamp before the rows: a write between the two leaves the rows newer than the stamp, and
    // the next read reads them again.
    VAM_TRY(auto rows, list_settings(conn));
    std::string reply = json_write_typed(rows);
    for (auto& row : rows) wipe_text(row.value);
    std::string kept = reply;
    read_ = text_.take(kept) && stamp;
    stamp_ = stamp;
    return reply;
}

}  // namespace vam::database
