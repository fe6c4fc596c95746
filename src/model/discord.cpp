/*
 * Reads decimal id text into 64-bit numbers; the reading of stored ids builds on the strict parse
 * and folds 0 into none.
 */
#include "model/discord.hpp"

#include <charconv>

// The codecs of the records and enumerations declared in discord.hpp, compiled here only.
VAM_DISCORD_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_DISCORD_ENUMS(VAM_ENUM_INSTANTIATE)

namespace vam {

std::optional<std::uint64_t> parse_discord_id(std::string_view text) {
    // Just one sign is dropped: "++5" still fails the digit check, and a lone "+" is left empty.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits reach this point, so a failure here means overflow, as with
    // 18446744073709551616.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> stored_discord_id(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto id = parse_discord_id(*text);
    if (!id || *id == 0) return std::nullopt;
    return id;
}

Result<std::uint64_t> forum_thread_id_or_error(std::uint64_t thread_id) {
    if (thread_id == 0) return err("Forum thread ID not set");
    return thread_id;
}

}  // namespace vam
