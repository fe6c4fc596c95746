#include "utils/ini_encoding.hpp"

#include <cstdint>
#include <cstring>

#include "platform/utf8.hpp"

namespace vam::utils {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The index of windows-1252 for the bytes 0x80 to 0x9F; every other byte maps to the code point
// of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Whether every byte is below 0x80, looked at a word at a time: a configuration file of megabytes
// is checked on every write, and byte by byte that shows.
bool is_ascii_text(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    // Plain ASCII, the usual case, needs no decoding.
    if (is_ascii_text(bytes)) return true;
    // A valid text decodes to itself; every malformed sequence changes the output.
    return platform::decode_utf8_lossy(bytes) == bytes;
}

DecodedText decode_utf8(std::string_view bytes) {
    DecodedText out;
    out.text = platform::decode_utf8_lossy(bytes);
    out.malformed = out.text != bytes;
    return out;
}

std::string decode_windows_1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            append_utf8(out, kWindows1252High[b - 0x80]);
        else
            append_utf8(out, b);
    }
    return out;
}

DecodedText decode_utf16(std::string_view bytes, bool big_endian) {
    DecodedText out;
    out.text.reserve(bytes.size());
    std::optional<char16_t> lead;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        const char16_t unit =
            big_endian ? static_cast<char16_t>((b0 << 8) | b1) : static_cast<char16_t>((b1 << 8) | b0);
        if (lead) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                append_utf8(out.text,
                            0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (unit - 0xDC00));
                lead.reset();
                continue;
            }
            // A lead surrogate not followed by a trail: one replacement, then look at this unit anew.
            append_utf8(out.text, kReplacement);
            out.malformed = true;
            lead.reset();
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            lead = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out.text, kReplacement);
            out.malformed = true;
        } else {
            append_utf8(out.text, unit);
        }
    }
    // An odd byte or a lead surrogate at the end of the input.
    if (lead || bytes.size() % 2 != 0) {
        append_utf8(out.text, kReplacement);
        out.malformed = true;
    }
    return out;
}

DecodedText decode_with_bom_sniffing(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), true);
    return DecodedText{decode_windows_1252(bytes), false};
}

}  // namespace vam::utils
