#include "database/settings_memo.hpp"

#include "database/settings.hpp"
#include "model/json_append.hpp"

namespace vam::database {

Result<std::string> SettingsListMemo::list_text(Connection& conn) {
    // The mark before the stamp, as the stamp before the rows: a commit between the two leaves
    // what was read newer than its mark, and the next read looks again.
    const auto mark = watch_.mark(conn);
    if (read_ && mark && mark == mark_) return std::string(text_.view());
    mark_.reset();
    VAM_TRY(auto stamp, read_change_stamp(conn, "settings"));
    if (stamp && read_ && stamp == stamp_) {
        mark_ = mark;
        return std::string(text_.view());
    }
    VAM_TRY(auto rows, list_settings(conn));
    std::string reply = json_write_typed(rows);
    for (auto& row : rows) wipe_text(row.value);
    std::string kept = reply;
    read_ = text_.take(kept) && stamp;
    stamp_ = stamp;
    if (read_) mark_ = mark;
    return reply;
}

}  // namespace vam::database
