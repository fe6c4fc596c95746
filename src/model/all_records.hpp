#pragma once
// Every record of the shared model as one type list, for code that must treat all of them alike
// (checks of the descriptions, the fuzz target). A record added to one of the headers' lists is
// part of it without further work.
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/alerts.hpp"
#include "model/arkapi.hpp"
#include "model/auto_update.hpp"
#include "model/automated_schedules.hpp"
#include "model/backup_files.hpp"
#include "model/backup_settings.hpp"
#include "model/bans.hpp"
#include "model/bulk_operations.hpp"
#include "model/certificates.hpp"
#include "model/config_scheduler.hpp"
#include "model/cpu_affinity.hpp"
#include "model/crash_detection.hpp"
#include "model/discord.hpp"
#include "model/elevation.hpp"
#include "model/event_scheduler.hpp"
#include "model/events.hpp"
#include "model/file_import.hpp"
#include "model/firewall.hpp"
#include "model/launch_options.hpp"
#include "model/list_files.hpp"
#include "model/long_work.hpp"
#include "model/map_entries.hpp"
#include "model/mod_cache.hpp"
#include "model/monitoring.hpp"
#include "model/pipe_events.hpp"
#include "model/player_lists.hpp"
#include "model/player_profile_backups.hpp"
#include "model/player_storage.hpp"
#include "model/plugins.hpp"
#include "model/profile.hpp"
#include "model/profile_ports.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/rcon_manager_tables.hpp"
#include "model/rcon_results.hpp"
#include "model/record.hpp"
#include "model/requests.hpp"
#include "model/result_bodies.hpp"
#include "model/schedule_requests.hpp"
#include "model/server_files.hpp"
#include "model/server_processes.hpp"
#include "model/server_status.hpp"
#include "model/server_wipe.hpp"
#include "model/settings.hpp"
#include "model/startup_settings.hpp"
#include "model/steamcmd.hpp"
#include "model/stored_json.hpp"
#include "model/web_services.hpp"

namespace vam {

// clang-format off
using AllModelRecords = decltype(RecordList<>{}
    VAM_PROFILE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_REQUEST_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SCHEDULE_REQUEST_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_CONFIG_SCHEDULER_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_RCON_MANAGER_REQUEST_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_ALERT_DISCORD_PLAYER_BACKUP_REQUEST_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_STORED_JSON_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SERVER_FILE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PIPE_EVENT_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SERVER_STATUS_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_WEB_SERVICE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_AUTO_UPDATE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_BULK_OPERATION_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_EVENT_SCHEDULER_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_CPU_AFFINITY_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_CERTIFICATE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_EVENT_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_MONITORING_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_RESULT_BODY_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SERVER_WIPE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_DISCORD_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_ARKAPI_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_FIREWALL_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PROFILE_PORT_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PLUGIN_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_MOD_CACHE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SETTING_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_BACKUP_SETTING_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_FILE_IMPORT_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_LIST_FILE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_ELEVATION_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PLAYER_LIST_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_STEAMCMD_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_SERVER_PROCESS_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_BACKUP_FILE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_LAUNCH_OPTION_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_RCON_RESULT_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_RCON_MANAGER_TABLE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_ALERT_TABLE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_CRASH_DETECTION_TABLE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_BAN_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PLAYER_STORAGE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_STARTUP_SETTING_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_MAP_ENTRY_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_PLAYER_PROFILE_BACKUP_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_AUTOMATED_SCHEDULE_RECORDS(VAM_RECORD_LIST_ITEM)
    VAM_LONG_WORK_RECORDS(VAM_RECORD_LIST_ITEM)
);
// clang-format on

}  // namespace vam
