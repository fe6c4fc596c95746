#include "model/stored_json.hpp"

namespace vam {

std::string json_write_wipe_options(const WipeOptions& o) {
    return json_write(to_json(o));
}

Result<WipeOptions> command_arg_wipe_options(const Json& arg, std::string_view command) {
    auto r = from_json<WipeOptions>(arg);
    if (!r.ok())
        return err("invalid args `wipe_options` for command `" + std::string(command) + "`: " + r.error());
    return r;
}

Json json_write_mod_update_list(const std::vector<ModUpdateInfo>& mods) {
    return to_json(mods);
}

Result<std::vector<ModUpdateInfo>> parse_mod_update_list(std::string_view text) {
    return json_read_text<std::vector<ModUpdateInfo>>(text);
}

Json json_write_config_entry(const ConfigEntry& e) {
    return to_json(e);
}

void json_field_config_entries(Json& object, const std::optional<std::vector<ConfigEntry>>& entries) {
    object["config_entries"] = to_json(entries);
}

Result<std::vector<MultikeyPair>> parse_multikey_pairs(std::string_view text) {
    return json_read_text<std::vector<MultikeyPair>>(text);
}

}  // namespace vam

// The codecs of the records declared in stored_json.hpp, compiled here only.
VAM_STORED_JSON_RECORDS(VAM_RECORD_INSTANTIATE)
