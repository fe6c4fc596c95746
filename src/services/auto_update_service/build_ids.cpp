/*
 * Extracts the build id from the text of a Steam app manifest and turns such an id into a number
 * that can be compared. The reader walks the manifest line by line and hands back the first value
 * it finds as text, unconverted. The conversion is a separate step without an error result, so a
 * caller that gets 0 has no usable number.
 */
#include "services/auto_update_service/build_ids.hpp"

#include <limits>

#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "utils/atomic_write.hpp"
#include "utils/rcon_text.hpp"

namespace vam::auto_update {

namespace {
constexpr const char* kAutoUpdateServiceBuildIdsLog = "services::auto_update_service";
constexpr std::string_view kBuildIdKey = "\"buildid\"";
}  // namespace

Result<std::string> read_manifest_build_id(const std::filesystem::path& manifest) {
    auto text = utils::read_file_utf8(manifest);
    if (!text.ok()) {
        VAM_LOG_ERROR(kAutoUpdateServiceBuildIdsLog,
                      "[AUTO-UPDATE] Failed to read manifest file (path: {}): {}", manifest.string(),
                      text.error());
        return err("Failed to read manifest file: " + text.error());
    }
    for (std::string_view raw : rcon_text::split_lines(*text)) {
        const std::string_view line = trim_whitespace(raw);
        // The match includes the opening quote and is case-sensitive, so a longer key that merely
        // ends in buildid does not count.
        if (line.size() < kBuildIdKey.size() || line.substr(0, kBuildIdKey.size()) != kBuildIdKey) continue;
        // Pieces between quotes: "", buildid, the blanks, the value.
        std::size_t start = 0;
        // For a line holding "buildid" and "123", the first three passes move start behind one
        // quote each, and piece 3 returns 123. Without a closing quote the rest of the line is
        // returned; with fewer than three quotes the search goes on in the next line.
        for (int piece = 0;; ++piece) {
            const auto quote = line.find('"', start);
            if (piece == 3)
                return std::string(
                    line.substr(start, quote == std::string_view::npos ? line.npos : quote - start));
            if (quote == std::string_view::npos) break;
            start = quote + 1;
        }
    }
    VAM_LOG_ERROR(kAutoUpdateServiceBuildIdsLog, "[AUTO-UPDATE] Build ID not found in manifest (path: {})",
                  manifest.string());
    return err(std::string("Build ID not found in manifest"));
}

std::uint64_t build_id_number(std::string_view id) {
    if (!id.empty() && id.front() == '+') id.remove_prefix(1);
    if (id.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : id) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently: after
        // 1844674407370955161 a digit 5 still fits, a digit 6 gives 0.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace vam::auto_update
