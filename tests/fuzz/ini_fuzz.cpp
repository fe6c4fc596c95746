// Feeds arbitrary bytes to the INI reader, the decoders and every INI edit. Nothing may crash, and
// what the edits promise must hold for any text: the decoders give valid UTF-8, a key update leaves
// its key line in the text and a duplicate-key update all of its lines. For texts without carriage
// returns the layout pass is idempotent and every edit's result is already in the standard layout
// (a CR that is not right before a line feed stays part of its line, so a later pass may see a CR LF
// that an earlier one did not).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "utils/atomic_write.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/ini_text.hpp"

namespace {

using namespace vam::utils;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "ini_fuzz: %s\n", what);
    std::abort();
}

bool has_line(const std::string& text, const std::string& line) {
    const auto lines = split_lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Texts without line breaks, as the edit commands accept them.
std::string one_line(FuzzedDataProvider& in, std::size_t max) {
    std::string s = in.ConsumeRandomLengthString(max);
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string section = one_line(in, 24);
    const std::string key = one_line(in, 24);
    const std::string value = one_line(in, 24);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const auto decoded = decode_with_bom_sniffing(text);
    check(is_valid_utf8(decoded.text), "decoder output is not UTF-8");
    check(!decoded.malformed || decoded.text.find("\xEF\xBF\xBD") != std::string::npos,
          "malformed input without a replacement character");
    check(is_valid_utf8(decode_utf16(text, true).text), "UTF-16BE output is not UTF-8");

    for (const std::string& t : {text, decoded.text}) {
        (void)parse_ini(t);
        (void)validate_content(t, ContentValidation::Ini);
        (void)trim_ws(t);

        const bool no_cr = t.find('\r') == std::string::npos;
        const auto normal = normalize_ini_layout(t);
        check(!no_cr || normalize_ini_layout(normal) == normal, "layout pass is not idempotent");

        const auto updated = update_ini_content(t, section, key, value);
        check(has_line(updated, key_line(key, value)), "updated key line missing");
        check(!no_cr || normalize_ini_layout(updated) == updated, "key update not in the standard layout");

        std::vector<KeyValueUpdate> updates{{key, {value, section}}, {section, {}}};
        const auto dup = update_ini_duplicate_keys(t, section, updates);
        check(has_line(dup, key_line(key, value)) && has_line(dup, key_line(key, section)),
              "duplicate-key lines missing");
        check(!no_cr || normalize_ini_layout(dup) == dup, "duplicate-key update not in the standard layout");

        const auto removed = remove_ini_section(t, section);
        check(!no_cr || removed == t || normalize_ini_layout(removed) == removed,
              "section removal not in the standard layout");
    }
    return 0;
}
