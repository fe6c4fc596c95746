/*
 * Checks and lower-cases typed names with ICU, working on UTF-8 directly without a UTF-16 copy of
 * the caller's text.
 */
#include "utils/unicode_names.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>

#include "utils/ini_encoding.hpp"

namespace vam::utils {

bool is_name_text(std::string_view utf8, std::string_view punctuation) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto n = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        // U8_NEXT moves i past each character and gives a negative c for a broken sequence.
        if (c < 0) return false;
        // The ASCII test comes first because the cast keeps only the low byte: U+012D would
        // otherwise pass as "-" (0x2D).
        if (c < 0x80 && punctuation.find(static_cast<char>(c)) != std::string_view::npos) continue;
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        const auto type = u_charType(c);
        if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) continue;
        return false;
    }
    return true;
}

std::string lower_full(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) return std::string(utf8);
    const auto n = static_cast<std::int32_t>(utf8.size());
    std::string out(utf8.size() + 16, '\0');
    std::int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                            utf8.data(), n, &status);
    // On overflow ICU still reports the full length needed. The status must be cleared first,
    // because ICU calls do nothing while it holds an error. The second buffer fits exactly,
    // without room for a terminator; that is only a warning, which U_FAILURE does not count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(len), '\0');
        len = ucasemap_utf8ToLower(map.get(), out.data(), len, utf8.data(), n, &status);
    }
    if (U_FAILURE(status)) return std::string(utf8);
    out.resize(static_cast<std::size_t>(len));
    return out;
}

}  // namespace vam::utils
