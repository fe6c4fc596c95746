#include "database/map_database.hpp"

namespace vam::database {

const std::vector<OfficialMap>& official_maps() {
    static const std::vector<OfficialMap> maps = {
        {"Aberration_WP", "Aberration"},        {"Astraeos_WP", "Astraeos"},
        {"BobsMissions_WP", "Club ARK"},        {"Extinction_WP", "Extinction"},
        {"LostColony_WP", "Lost Colony"},       {"Ragnarok_WP", "Ragnarok"},
        {"ScorchedEarth_WP", "Scorched Earth"}, {"TheCenter_WP", "The Center"},
        {"TheIsland_WP", "The Island"},         {"Valguero_WP", "Valguero"},
    };
    return maps;
}

Status init_map_database(Connection& conn) {
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS map_database (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    map_id TEXT NOT NULL,
    label TEXT NOT NULL,
    mod_id TEXT,
    is_official INTEGER NOT NULL DEFAULT 0,
    is_user_added INTEGER NOT NULL DEFAULT 0,
    UNIQUE(map_id)
))"));
    VAM_TRY(Statement exists, conn.prepare("SELECT COUNT(*) > 0 FROM map_database WHERE map_id = ?1"));
    VAM_TRY(Statement promote,
            conn.prepare("UPDATE map_database SET label = ?1, is_official = 1, is_user_added = 0, "
                         "mod_id = NULL WHERE map_id = ?2 AND is_user_added = 1"));
    VAM_TRY(Statement insert, conn.prepare("INSERT INTO map_database (map_id, label, mod_id, is_official, "
                                           "is_user_added) VALUES (?1, ?2, NULL, 1, 0)"));
    for (const auto& m : official_maps()) {
        exists.reset();
        exists.bind_all(m.map_id);
        VAM_TRY_VOID(exists.step_row());
        VAM_TRY(bool present, exists.get_bool(0));
        exists.reset();
        if (present) {
            promote.reset();
            promote.bind_all(m.label, m.map_id);
            VAM_TRY_VOID(promote.run());
        } else {
            insert.reset();
            insert.bind_all(m.map_id, m.label);
            VAM_TRY_VOID(insert.run());
        }
    }
    return {};
}

}  // namespace vam::database
