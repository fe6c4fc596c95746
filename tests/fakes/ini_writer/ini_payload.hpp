#pragma once
// The INI contents the crash-safety test writes: version v is a GameUserSettings.ini of at least
// 1 MB in which every line names v, so any mix of two versions, a cut-off file or an empty one is
// told apart from a whole version.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vam::fake {

inline constexpr std::size_t kIniPayloadBytes = 1024 * 1024;

inline std::string ini_payload(int version) {
    const std::string v = std::to_string(version);
    std::string out = "[ServerSettings]\nVersion=" + v + "\n";
    out.reserve(kIniPayloadBytes + 128);
    // Each line in one buffer: the writer and the test's reader build a payload for every version
    // they meet, and string temporaries per line made that most of the test's time.
    char text[64];
    for (int line = 0; out.size() < kIniPayloadBytes; ++line) {
        const int n = std::snprintf(text, sizeof text, "Key%d=%s:", line, v.c_str());
        std::memset(text + n, 'a' + (version + line) % 26, 63 - static_cast<std::size_t>(n));
        text[63] = '\n';
        out.append(text, sizeof text);
    }
    return out;
}

// The version whose payload `text` is exactly, or nothing.
inline std::optional<int> whole_payload_version(const std::string& text) {
    constexpr std::string_view kHead = "[ServerSettings]\nVersion=";
    if (text.compare(0, kHead.size(), kHead) != 0) return std::nullopt;
    const auto end = text.find('\n', kHead.size());
    if (end == std::string::npos || end == kHead.size() || end - kHead.size() > 9) return std::nullopt;
    int version = 0;
    for (std::size_t i = kHead.size(); i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        version = version * 10 + (text[i] - '0');
    }
    if (text != ini_payload(version)) return std::nullopt;
    return version;
}

}  // namespace vam::fake
