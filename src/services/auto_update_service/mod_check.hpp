#pragma once
// The pieces of the mod update check: the mod ids of a server's launch options, the batch request to
// the mod web service and what its answer carries.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "services/curseforge_api.hpp"

namespace vam::auto_update {

// One argument of the launch options, as far as the mod check reads it.
struct ModListArgument {
    std::string name;
    bool enabled = false;
    std::optional<std::string> value;
};

// The ids of the first enabled "mods" argument, then those of the first enabled "passivemods":
// split at commas, trimmed, empty pieces dropped, in order, duplicates kept.
std::vector<std::string> collect_mod_ids(const std::vector<ModListArgument>& arguments);

// The id without a trailing "-dev".
std::string mod_key(std::string_view id);

// An optional sign and digits as a signed 64-bit number; none for anything else.
std::optional<std::int64_t> parse_mod_number(std::string_view key);

// One element of the answer's `data`; missing or odd values take these fallbacks.
struct FetchedMod {
    std::int32_t id = 0;
    std::string name = "Unknown";
    std::string date_released;
    std::optional<std::int64_t> file_size_on_disk;
};
// The elements of a JSON object's non-empty `data` array; anything else gives none.
std::vector<FetchedMod> fetched_mods(const Json& body);

}  // namespace vam::auto_update
