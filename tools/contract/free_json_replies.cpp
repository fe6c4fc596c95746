#include "contract/contract.hpp"

namespace vam::contract {

// The commands whose reply stays free JSON (`unknown` on the pages), and why. Every other handler
// whose reply is or holds JSON it builds itself gives the pages' type in the catalogue's reply
// column; a reply made of records and plain values is typed from the handler alone.
const std::map<std::string, std::string>& free_json_replies() {
    static const std::map<std::string, std::string> list = {
        {"enable_local_bridge", "the bridge plugin's configuration as its file holds it; no page reads it"},
        {"get_cached_eos_status",
         "the online services' status as last fetched, kept as it came; no page reads it"},
        {"get_default_alert_messages", "a table of default texts built in place; no page reads it"},
        {"get_default_discord_appearance", "a table of default texts built in place; no page reads it"},
        {"get_local_bridge_config",
         "the bridge plugin's configuration as its file holds it; no page reads it"},
        {"execute_rcon_command_pool",
         "each server's result for each command drawn, keyed by both; the page narrows it with isPoolRun"},
        {"get_rcon_command_history_for_export",
         "the history rows with their server names and local times, handed on to the export command as "
         "they are; no page reads their fields"},
        {"get_rcon_config_info", "a diagnostic report built key by key; no page reads it"},
        {"refresh_eos_status", "the online services' status as fetched, kept as it came; no page reads it"},
        {"test_all_rcon_connectivity", "each server's login test keyed by profile; no page reads it"},
        {"test_multihome_detection", "a diagnostic report built key by key; no page reads it"},
    };
    return list;
}

// The record fields that stay free JSON, and why. Every other field has a record's type or a plain
// one, so that a page that reads it is checked against the back end's description.
const std::map<std::string, std::string>& free_json_fields() {
    static const std::map<std::string, std::string> list = {
        {"ExportDataToFileRequest.data",
         "whatever a page exports (rows, settings), written to the file as the page gives it"},
        {"JsonFileReadResult.content",
         "a JSON file's content as the file holds it; the page that imports it checks each field"},
        {"ScheduleCommandRequest.schedule_value",
         "a time, a number of minutes, a cron line or a start-up grace, as its schedule type has it; "
         "stored as its JSON text and read by that type's rules"},
        {"UpdateScheduleCommandRequest.schedule_value",
         "a time, a number of minutes, a cron line or a start-up grace, as its schedule type has it; "
         "stored as its JSON text and read by that type's rules"},
    };
    return list;
}

}  // namespace vam::contract
