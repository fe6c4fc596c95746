#pragma once
// One map of the map catalogue (`map_database`): the official maps and those the user added.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct MapEntry {
    std::int64_t id = 0;
    std::string map_id;
    std::string label;
    std::optional<std::string> mod_id;
    bool is_official = false;
    bool is_user_added = false;

    bool operator==(const MapEntry&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::MapEntry, "MapEntry", VAM_FIELD(id), VAM_FIELD(map_id), VAM_FIELD(label), VAM_FIELD(mod_id),
           VAM_FIELD(is_official), VAM_FIELD(is_user_added));

// The records of this file; their codecs are compiled once, in map_entries.cpp.
#define VAM_MAP_ENTRY_RECORDS(X) X(vam::MapEntry)
VAM_MAP_ENTRY_RECORDS(VAM_RECORD_EXTERN)
