#pragma once
// A profile's uuid as other tables remember it: the clean-up that takes it out of every one of
// them when the profile is deleted. Everything runs on a connection the caller holds locked.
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

}  // namespace vam::database
