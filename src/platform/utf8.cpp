#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vam::platform {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool in(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}
}  // namespace

// Replaces the longest prefix of a would-be sequence that went wrong by one U+FFFD and resumes
// at the first byte that broke it (the "maximal subpart" rule).
std::string decode_utf8_lossy(std::string_view bytes) {
    // Most output is plain ASCII: that part is copied whole.
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == n) return std::string(bytes);
    std::string out;
    out.reserve(n + 8);
    out.assign(bytes.data(), i);
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Bounds of the second byte and the count of continuation bytes after it.
        unsigned char lo = 0x80, hi = 0xBF;
        std::size_t more = 0;
        if (in(c, 0xC2, 0xDF)) {
            more = 0;
        } else if (c == 0xE0) {
            lo = 0xA0, more = 1;
        } else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) {
            more = 1;
        } else if (c == 0xED) {
            hi = 0x9F, more = 1;
        } else if (c == 0xF0) {
            lo = 0x90, more = 2;
        } else if (in(c, 0xF1, 0xF3)) {
            more = 2;
        } else if (c == 0xF4) {
            hi = 0x8F, more = 2;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool good = j < n && in(static_cast<unsigned char>(bytes[j]), lo, hi);
        if (good) {
            ++j;
            for (std::size_t k = 0; k < more; ++k, ++j) {
                if (j >= n || !in(static_cast<unsigned char>(bytes[j]), 0x80, 0xBF)) {
                    good = false;
                    break;
                }
            }
        }
        if (good) {
            out.append(bytes.substr(i, j - i));
        } else {
            out += kReplacement;
        }
        i = j;
    }
    return out;
}

}  // namespace vam::platform
