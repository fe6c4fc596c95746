/*
 * Computes a keyed 64-bit hash of a byte string, with one template for both variants: C rounds
 * follow each 8-byte word and D rounds finish. The words and then a closing word pass through the
 * same four-word state.
 */
#include "utils/siphash.hpp"

namespace vam {

namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct State {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

template <int C, int D>
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), whole = n - n % 8;
    auto compress = [&](std::uint64_t m) {
        s.v3 ^= m;
        for (int i = 0; i < C; ++i) s.round();
        s.v0 ^= m;
    };
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // Assembled byte by byte as little-endian, so the hash does not depend on the machine's
        // byte order.
        for (int k = 0; k < 8; ++k) m |= std::uint64_t(p[i + k]) << (8 * k);
        compress(m);
    }
    // The length modulo 256 fills the top byte and the 0 to 7 leftover bytes the low ones: 11
    // bytes give one whole word, then 11 << 56 with p[8] to p[10] below it.
    std::uint64_t last = std::uint64_t(n & 0xFF) << 56;
    for (std::size_t k = 0; k < n % 8; ++k) last |= std::uint64_t(p[whole + k]) << (8 * k);
    compress(last);
    s.v2 ^= 0xFF;
    for (int i = 0; i < D; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    return siphash<1, 3>(bytes, k0, k1);
}
std::uint64_t siphash24(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    return siphash<2, 4>(bytes, k0, k1);
}

}  // namespace vam
