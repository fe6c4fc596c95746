// Arbitrary bytes through every record reader, from text and from a parsed value: a reader may
// refuse, never crash. The first byte picks the record, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/alert_discord_player_backup_requests.hpp"
#include "model/pipe_events.hpp"
#include "model/profile.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/requests.hpp"
#include "model/schedule_requests.hpp"
#include "model/server_files.hpp"
#include "model/stored_json.hpp"
#include "model/web_services.hpp"

namespace {

template <class T>
void feed(std::string_view text) {
    auto t = vam::json_read_text<T>(text);
    if (t.ok()) (void)vam::json_write(vam::to_json(*t));
    auto v = vam::json_parse_value(text);
    if (v.ok()) {
        auto r = vam::from_json<T>(*v);
        if (r.ok()) (void)vam::json_write(vam::to_json(*r));
    }
}

template <class... T>
void feed_one_of(std::size_t pick, std::string_view text) {
    std::size_t i = 0;
    ((pick % sizeof...(T) == i++ ? feed<T>(text) : void()), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace vam;
    feed_one_of<Profile, WipeOptions, std::vector<ModUpdateInfo>, std::vector<TribeMemberInfo>,
                AlertTypeEmbedSettingsMap, AlertTypePlainTextSettingsMap, std::vector<DiscordEmbedField>,
                std::vector<ConfigEntry>, std::vector<MultikeyPair>, ShutdownTracking, UserCommandLineConfig,
                LegacyCommandLineConfig, PluginConfig, PipeResponse, ServerStatusEvent, CurseForgeModResponse,
                BatchModsResponse, std::vector<GitHubRelease>, SupportersData, SponsorPartnerData,
                ComponentsResponse, ServerShutdownSettings, BulkShutdownOptions, ExportDataToFileRequest,
                CreateAutomatedRestartRequest, UpdateConfigScheduledChangeRequest,
                UpdateScheduleCommandRequest, UpdateCommandPoolRequest, UpdateDiscordAppearanceRequest,
                BanPlayerRequest, WhitelistSaveRequest, CreateCrashDetectionSettingsRequest>(data[0], text);
    return 0;
}
