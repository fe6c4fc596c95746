#include "commands/map_database_commands.hpp"

#include "model/error_text.hpp"

namespace vam::commands::map_database_commands {

namespace {

using database::Connection;
using database::MapEntry;

struct CustomMap {
    std::string map_id;
    std::string label;
    std::optional<std::string> mod_id;
};

// The trimmed values; the empty checks run before the database is touched.
Result<CustomMap> checked_custom_map(const std::string& map_id, const std::string& label,
                                     const std::optional<std::string>& mod_id) {
    CustomMap m{std::string(trim_whitespace(map_id)), std::string(trim_whitespace(label)), std::nullopt};
    if (mod_id) {
        std::string trimmed(trim_whitespace(*mod_id));
        if (!trimmed.empty()) m.mod_id = std::move(trimmed);
    }
    if (m.map_id.empty()) return err("Map ID cannot be empty");
    if (m.label.empty()) return err("Label cannot be empty");
    return m;
}

// Fails when another row than `own_id` holds the map id.
Status check_map_id_free(Connection& c, const std::string& map_id, std::optional<std::int64_t> own_id) {
    auto existing = database::find_map_entry(c, map_id);
    if (!existing.ok()) return err("Failed to check existing map: " + existing.error());
    if (*existing && (!own_id || (*existing)->id != *own_id))
        return err("A map with ID '" + map_id + "' already exists");
    return {};
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<MapEntry>>> get_all_maps(Db db) {
    co_return co_await with_db(db.ptr, [](Connection& c) -> Result<std::vector<MapEntry>> {
        auto maps = database::list_map_entries(c);
        if (!maps.ok()) return err("Failed to get maps: " + maps.error());
        return maps;
    });
}

[[nodiscard]] awaitable<Result<std::optional<MapEntry>>> get_map_by_map_id(Db db, std::string map_id) {
    co_return co_await with_db(db.ptr, [map_id](Connection& c) -> Result<std::optional<MapEntry>> {
        auto entry = database::find_map_entry(c, map_id);
        if (!entry.ok()) return err("Failed to get map: " + entry.error());
        return entry;
    });
}

[[nodiscard]] awaitable<Result<MapEntry>> add_custom_map(Db db, std::string map_id, std::string label,
                                                         std::optional<std::string> mod_id) {
    auto checked = checked_custom_map(map_id, label, mod_id);
    if (!checked.ok()) co_return err(checked.take_error());
    co_return co_await with_db(db.ptr, [m = std::move(checked).value()](Connection& c) -> Result<MapEntry> {
        VAM_TRY_VOID(check_map_id_free(c, m.map_id, std::nullopt));
        auto inserted = database::insert_user_map(c, m.map_id, m.label, m.mod_id);
        if (!inserted.ok()) return err("Failed to add custom map: " + inserted.error());
        return MapEntry{*inserted, m.map_id, m.label, m.mod_id, false, true};
    });
}

[[nodiscard]] awaitable<Result<bool>> update_custom_map(Db db, std::int64_t id, std::string map_id,
                                                        std::string label,
                                                        std::optional<std::string> mod_id) {
    auto checked = checked_custom_map(map_id, label, mod_id);
    if (!checked.ok()) co_return err(checked.take_error());
    co_return co_await with_db(db.ptr, [id, m = std::move(checked).value()](Connection& c) -> Result<bool> {
        VAM_TRY_VOID(check_map_id_free(c, m.map_id, id));
        auto changed = database::update_user_map(c, id, m.map_id, m.label, m.mod_id);
        if (!changed.ok()) return err("Failed to update custom map: " + changed.error());
        return changed;
    });
}

[[nodiscard]] awaitable<Result<bool>> remove_custom_map(Db db, std::int64_t id) {
    co_return co_await with_db(db.ptr, [id](Connection& c) -> Result<bool> {
        auto removed = database::delete_user_map(c, id);
        if (!removed.ok()) return err("Failed to remove custom map: " + removed.error());
        return removed;
    });
}

}  // namespace vam::commands::map_database_commands
