#pragma once
// SipHash-1-3 and SipHash-2-4 over a byte string, with a 128-bit key given as two 64-bit halves.
#include <cstdint>
#include <string_view>

namespace vam {

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
std::uint64_t siphash24(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace vam
