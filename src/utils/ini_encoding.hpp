#pragma once
// Text decoders for INI files written by other tools: the decoders of the WHATWG Encoding
// Standard for windows-1252, UTF-8 and UTF-16, with byte order mark sniffing. Malformed input
// becomes U+FFFD and is reported, so the caller can warn that some characters were lost.
#include <string>
#include <string_view>

namespace vam::utils {

bool is_valid_utf8(std::string_view bytes);

struct DecodedText {
    std::string text;  // UTF-8
    bool malformed = false;
};

// EF BB BF: UTF-8; FF FE: UTF-16LE; FE FF: UTF-16BE (the mark is dropped); anything else:
// windows-1252.
DecodedText decode_with_bom_sniffing(std::string_view bytes);

std::string decode_windows_1252(std::string_view bytes);
DecodedText decode_utf8(std::string_view bytes);
DecodedText decode_utf16(std::string_view bytes, bool big_endian);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace vam::utils
