// The server arguments the system knows. Their order is visible everywhere: the configuration
// view lists them in it and the server's argument string emits them in it.
#include "commands/cmdline_commands.hpp"

namespace vam::commands {

namespace {

using K = CustomArgumentKind;

KnownArgument flag(const char* name, const char* description) {
    return KnownArgument{name, description, std::nullopt, K::Dash, false, false, false};
}
KnownArgument valued(const char* name, const char* description, std::optional<const char*> def,
                     bool needs_quotes = false) {
    return KnownArgument{name, description, def, K::Dash, true, needs_quotes, false};
}

}  // namespace

const char* kind_log_name(CustomArgumentKind kind) {
    return kind == K::Dash ? "Dash" : "Question";
}

const std::vector<KnownArgument>& predefined_arguments() {
    static const std::vector<KnownArgument> table = {
        {"listen", "Enable server listening mode", std::nullopt, K::Question, false, false, true},
        {"Port", "Main server port", "7777", K::Question, true, false, true},
        flag("forceuseperfthreads", "Force the server to use performance threads."),
        flag("noperfthreads", "Disable the server's performance threads."),
        flag("AlwaysTickDedicatedSkeletalMeshes", "Keep animating skeletal meshes on the dedicated server."),
        flag("nocombineclientmoves", "Process each client movement separately instead of combining them."),
        flag("nosound", "Run the server without sound."),
        flag("StasisKeepControllers", "Keep AI controllers of creatures in stasis."),
        flag("disabledinonetrangescaling", "Disable network range scaling for creatures."),
        flag("UseServerNetSpeedCheck", "Check players' network speed on the server."),
        flag("ForceCharRespec", "Let every player re-spec their character once."),
        flag("EnableIdlePlayerKick", "Kick players who stay idle too long."),
        valued("GBUsageToForceRestart", "Memory GB threshold to force restart", "35"),
        flag("forcerespawndinos", "Destroy wild creatures at start-up so that they respawn."),
        flag("NoDinosExceptForcedSpawn", "Spawn no wild creatures except forced spawns."),
        flag("NoDinosExceptStreamingSpawn", "Spawn no wild creatures except streaming spawns."),
        flag("NoDinosExceptManualSpawn", "Spawn no wild creatures except manual spawns."),
        flag("NoDinosExceptWaterSpawn", "Spawn no wild creatures except water spawns."),
        flag("NoAI", "Disable the AI of creatures."),
        flag("UnstasisDinoObstructionCheck", "Check for obstructions when creatures leave stasis."),
        flag("EasterColors", "Use the Easter event colours for wild creatures."),
        flag("NoDinos", "Spawn no wild creatures."),
        flag("NoWildBabies", "Prevent wild baby creatures from spawning."),
        flag("noundermeshchecking", "Disable the check for players under the map mesh."),
        flag("converttostore", "Convert the save data to the store format."),
        flag("usestore", "Use the store format for the save data."),
        flag("DisableCustomCosmetics", "Disable custom cosmetics."),
        flag("noundermeshkilling", "Do not kill players found under the map mesh."),
        flag("exclusivejoin", "Allow only players on the exclusive join list to join."),
        flag("DoCustomCosmeticValidation", "Validate custom cosmetics on the server."),
        valued("MULTIHOME", "Enable multihoming; optionally set -MULTIHOME=IP to bind", std::nullopt),
        KnownArgument{"WinLiveMaxPlayers", "Maximum number of players", "70", K::Dash, true, false, true},
        flag("onethread", "Run the server on one thread."),
        flag("NoBattlEye", "Run the server without the anti-cheat service."),
        flag("noantispeedhack", "Disable the speed-hack detection."),
        flag("NoHangDetection", "Disable the detection of a hung server."),
        flag("SecureSendArKPayload", "Send survivor payloads securely between servers."),
        flag("BattlEyeServerRecheck", "Recheck players with the anti-cheat service."),
        flag("ignoredupeditems", "Ignore duplicated items."),
        flag("NotifyAdminCommandsInChat", "Announce admin commands in the chat."),
        flag("servergamelog", "Write the server game log."),
        flag("servergamelogincludetribelogs", "Include tribe logs in the server game log."),
        flag("ServerRCONOutputTribeLogs", "Send tribe logs to RCON."),
        valued("RCONServerGameLogBuffer",
               "Sets the maximum number of entries retained in the RCON server game log buffer.", "600"),
        flag("DisableDupeLogDeletes", "Keep duplicated items instead of deleting them when logging."),
        flag("ForceDupeLog", "Always log duplicated items."),
        valued("clusterid", "Unique identifier for this cluster", ""),
        valued("ClusterDirOverride", "Override the default cluster directory path", "", true),
        flag("NoTransferFromFiltering", "Allow transfers from unfiltered servers of the cluster."),
        flag("OldConsole", "Use the old server console (needed by the plugin framework)."),
        flag("DisableRailgunPVP", "Disable the railgun in PvP."),
        flag("ServerUseEventColors", "Use event colours for creatures."),
        flag("BackupTransferPlayerDatas", "Keep a backup of transferred player data."),
        flag("UseDynamicConfig", "Read the dynamic configuration file."),
        flag("NoGameAnalytics", "Send no game analytics."),
        valued("culture", "Set server culture/language", "en"),
        valued("MaxNumOfSaveBackups", "Maximum number of save backups", "20"),
        flag("UseTameEffectivenessClamp", "Clamp the taming effectiveness of creatures."),
        flag("ForceAllowCaveFlyers", "Allow flying creatures in caves."),
        valued("imprintlimit", "Maximum imprint percentage limit (0-100)", "101"),
        valued(
            "mods",
            "Specifies CurseForge Mod Project IDs. Mods are updated automatically when starting the server.",
            ""),
        valued("passivemods", "This option disables a mod's functionality while still loading its data.", ""),
        flag("ForceRecreateSaveGameDatabaseOnFirstSave",
             "Recreate the save game database at the first save."),
        flag("FixThrallStats", "Repair the stats of thralls."),
        flag("AutoDestroyStructures", "Destroy abandoned structures automatically."),
        flag("ForceClampItemQuality", "Clamp the quality of items."),
        flag("ForceWipeTinkerExploit", "Remove items made through the tinker exploit."),
    };
    return table;
}

const KnownArgument* find_predefined_argument(std::string_view name) {
    for (const auto& row : predefined_arguments()) {
        const std::string_view n = row.name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
            same = lower(n[i]) == lower(name[i]);
        }
        if (same) return &row;
    }
    return nullptr;
}

}  // namespace vam::commands
