#include "contract/contract.hpp"

namespace vam::contract {

// The commands whose reply stays free JSON (`unknown` on the pages), and why. Every other handler
// whose reply is or holds JSON it builds itself gives the pages' type in the catalogue's reply
// column; a reply made of records and plain values is typed from the handler alone.
const std::map<std::string, std::string>& free_json_replies() {
    static const std::map<std::string, std::string> list = {
        {"enable_local_bridge", "built key by key by its handler; no record describes it yet"},
        {"get_automated_restart_config", "built key by key by its handler; no record describes it yet"},
        {"get_automated_shutdown_config", "built key by key by its handler; no record describes it yet"},
        {"get_cached_eos_status", "built key by key by its handler; no record describes it yet"},
        {"get_default_alert_messages", "built key by key by its handler; no record describes it yet"},
        {"get_default_discord_appearance", "built key by key by its handler; no record describes it yet"},
        {"get_local_bridge_config", "built key by key by its handler; no record describes it yet"},
        {"get_rcon_config_info", "built key by key by its handler; no record describes it yet"},
        {"get_servers_with_plugin", "built key by key by its handler; no record describes it yet"},
        {"refresh_eos_status", "built key by key by its handler; no record describes it yet"},
        {"set_automated_restart_config", "built key by key by its handler; no record describes it yet"},
        {"set_automated_shutdown_config", "built key by key by its handler; no record describes it yet"},
        {"test_multihome_detection", "built key by key by its handler; no record describes it yet"},
        {"update_automated_restart_config", "built key by key by its handler; no record describes it yet"},
        {"update_automated_shutdown_config", "built key by key by its handler; no record describes it yet"},
    };
    return list;
}

}  // namespace vam::contract
