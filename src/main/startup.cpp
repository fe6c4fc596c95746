#include "main/startup.hpp"

#include <cstdio>

namespace vam {
int run_application(int, char**) {
    std::printf("velkor-ark-manager: start-up is being built\n");
    return 0;
}
}  // namespace vam
