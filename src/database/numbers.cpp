#include "database/numbers.hpp"

namespace vam::database {

UnsignedParse parse_unsigned_decimal(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return {};
    std::uint64_t v = 0;
    bool too_large = false;
    for (char c : text) {
        if (c < '0' || c > '9') return {};
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (too_large || v > (max - d) / 10) {
            too_large = true;
            continue;
        }
        v = v * 10 + d;
    }
    if (too_large) return {std::nullopt, NumberError::TooLarge};
    return {v};
}

std::optional<std::int32_t> parse_i32_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign ("+-5", "-+5") is refused here rather than by the unsigned reader.
    if (!text.empty() && text.front() == '+') return std::nullopt;
    auto magnitude = parse_unsigned_decimal(text, negative ? 2147483648ULL : 2147483647ULL);
    if (!magnitude.value) return std::nullopt;
    const auto m = static_cast<std::int64_t>(*magnitude.value);
    return static_cast<std::int32_t>(negative ? -m : m);
}

}  // namespace vam::database
