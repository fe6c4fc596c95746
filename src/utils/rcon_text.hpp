#pragma once
// Small text rules shared by the RCON modules: trimming of Unicode white space (texts from the game
// and from settings files are UTF-8), and the strict decimal numbers of the settings and replies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vam::rcon_text {

// Removes Unicode white space (ASCII blanks and controls \t..\r, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at both ends.
std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);

// An optional single '+', then one or more ASCII digits, within the type's range.
std::optional<std::uint16_t> parse_u16(std::string_view s);
std::optional<std::uint32_t> parse_u32(std::string_view s);

// Cuts at '\n', dropping one '\r' that ends a piece. The empty piece after a final '\n' is no line.
std::vector<std::string_view> split_lines(std::string_view s);

std::string ascii_lower(std::string_view s);

}  // namespace vam::rcon_text
