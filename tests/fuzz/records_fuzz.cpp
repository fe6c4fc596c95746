// Arbitrary bytes through every record reader, from text and from a parsed value: a reader may
// refuse, never crash. The first byte picks the reader, the rest is the text. What a reader
// accepts must also be written and read back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "model/all_records.hpp"

namespace {

template <class T>
void feed(std::string_view text) {
    auto t = vam::json_read_text<T>(text);
    if (t.ok()) {
        const std::string written = vam::json_write(vam::to_json(*t));
        auto back = vam::json_read_text<T>(written);
        if (!back.ok() || !(*back == *t)) std::abort();
    }
    auto v = vam::json_parse_value(text);
    if (v.ok()) {
        auto r = vam::from_json<T>(*v);
        if (r.ok()) {
            auto back = vam::from_json<T>(vam::to_json(*r));
            if (!back.ok() || !(*back == *r)) std::abort();
        }
    }
}

template <class... T>
void feed_one_of(std::size_t pick, std::string_view text, vam::RecordList<T...>) {
    std::size_t i = 0;
    ((pick % sizeof...(T) == i++ ? feed<T>(text) : void()), ...);
}

// Every record, then the forms that database columns and answers hold them in.
using Readers = decltype(
    vam::AllModelRecords{} +
    vam::RecordList<
        std::vector<vam::KeyValueUpdate>, std::vector<vam::ModUpdateInfo>, std::vector<vam::TribeMemberInfo>,
        vam::AlertTypeEmbedSettingsMap, vam::AlertTypePlainTextSettingsMap,
        std::vector<vam::DiscordEmbedField>, std::vector<vam::ConfigEntry>, std::vector<vam::MultikeyPair>,
        vam::ShutdownTracking, std::vector<vam::GitHubRelease>, std::vector<vam::PlayerSyncData>,
        std::vector<vam::UpdateButtonPermissionRequest>, std::vector<vam::CosmeticEntry>, vam::ServerStatus,
        vam::ScheduleType, vam::CustomArgumentKind, vam::ComponentStatus, vam::LongWorkKind, vam::PanelMode,
        vam::BackupScheduleType, vam::WipeScheduleType, vam::CommandScheduleType>{});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    feed_one_of(data[0], text, Readers{});
    return 0;
}
