#pragma once
// A profile's uuid as other tables remember it: the clean-up that takes it out of every one of
// them when the profile is deleted, and the automated-restart rows that a new profile copies from
// the one it is made from. Everything runs on a connection the caller holds locked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"

namespace vam::database {

struct StringListRemoval {
    std::vector<std::string> list;  // the parsed list without the uuid
    bool removed = false;
};
// "Failed to parse JSON list: <cause>" when the text is not a JSON array of strings.
Result<StringListRemoval> parse_json_string_list(std::string_view text, const std::string& uuid);

struct MapKeyRemoval {
    std::optional<std::string> text;  // none: the map is now empty (the column becomes NULL)
    bool removed = false;
};
// The text unchanged when the key is absent, else the object without it, written compactly.
// "Failed to parse JSON map: <cause>" when the text is not a JSON object.
Result<MapKeyRemoval> remove_key_from_json_map(std::string_view text, const std::string& uuid);

// Walks every table that names profiles and removes the uuid, deleting rows left with nothing to
// refer to. Every step runs whatever the others did; the failed steps' "<step>: <error>" texts
// are joined with " | ".
Status cleanup_profile_references(Connection& conn, const std::string& uuid);

// One row of automated_restarts.
struct AutomatedRestart {
    std::int64_t id = 0;
    std::string profile_uuid;
    bool enabled = false;
    std::string schedule_type;
    std::string schedule_value;
    std::string restart_time;
    bool monday = false, tuesday = false, wednesday = false, thursday = false, friday = false,
         saturday = false, sunday = false;
    std::optional<std::string> reason;
    bool skip_if_offline = false;
    bool update_before_start = false;
    std::string created_at;
    std::string updated_at;
};

// The row of the profile, or none. Errors are the database's messages.
Result<std::optional<AutomatedRestart>> find_automated_restart(Connection& conn,
                                                               const std::string& profile_uuid);
// Inserts the settings (id and time stamps are ignored; both stamps become the local time now)
// and reads the new row back.
Result<AutomatedRestart> insert_automated_restart(Connection& conn, const AutomatedRestart& settings);

}  // namespace vam::database
