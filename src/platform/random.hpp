#pragma once
// Random numbers for choices that need no secrecy (weighted picks): one generator per thread,
// seeded by the operating system, so no two threads share its state.
#include <random>

namespace vam::platform {

inline std::mt19937_64& thread_random() {
    static thread_local std::mt19937_64 gen{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    return gen;
}

}  // namespace vam::platform
