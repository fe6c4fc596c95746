#pragma once
// Whole numbers kept as decimal text: an optional sign followed by one or more digits and nothing
// else (no blanks). The stored settings and columns are read with these rules.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vam::database {

enum class NumberError { InvalidDigit, TooLarge };

struct UnsignedParse {
    std::optional<std::uint64_t> value;
    NumberError error = NumberError::InvalidDigit;
};

// An optional "+" then digits, at most `max` (which is at least 9).
UnsignedParse parse_unsigned_decimal(std::string_view text, std::uint64_t max);

// An optional "+" or "-" then digits, within the signed 32-bit range.
std::optional<std::int32_t> parse_i32_decimal(std::string_view text);

}  // namespace vam::database
