#pragma once
// Discord's length limits on what a message may hold, applied to every message body the REST client
// sends: a text over its limit is cut to the limit, its last kept character replaced by "…". Lengths
// are counted in characters (code points), and a cut never falls inside one.
#include <cstddef>
#include <string>
#include <string_view>

#include "model/json.hpp"

namespace vam::discord {

inline constexpr std::size_t kContentLimit = 2000;
inline constexpr std::size_t kEmbedTitleLimit = 256;
inline constexpr std::size_t kEmbedDescriptionLimit = 4096;
inline constexpr std::size_t kFieldNameLimit = 256;
inline constexpr std::size_t kFieldValueLimit = 1024;
inline constexpr std::size_t kFooterTextLimit = 2048;
inline constexpr std::size_t kAuthorNameLimit = 256;
// Title, description, field names and values, footer and author names of all embeds together.
inline constexpr std::size_t kEmbedsTotalLimit = 6000;
inline constexpr std::size_t kButtonLabelLimit = 80;
inline constexpr std::size_t kCustomIdLimit = 100;
inline constexpr std::size_t kPlaceholderLimit = 150;
inline constexpr std::size_t kOptionTextLimit = 100;  // an option's label, value and description

inline constexpr std::string_view kCutMark = "\u2026";

// Characters of a UTF-8 text (its bytes that begin a character).
std::size_t text_characters(std::string_view text);
// The first `count` characters.
std::string_view first_characters(std::string_view text, std::size_t count);
// The text, or when it is longer than `limit` characters its first limit - 1 and "…".
std::string cut_to_limit(std::string_view text, std::size_t limit);

// A message body (content, embeds, components) with every text within its limit.
Json within_message_limits(Json message);
// An interaction response: its message data within the limits.
Json within_response_limits(Json response);

}  // namespace vam::discord
