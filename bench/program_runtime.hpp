#pragma once
// The main of a benchmark that drives the runtime: it starts the runtime as the program does, with a
// task worker for each processor this process may use, not the machine's count.
#include <benchmark/benchmark.h>

#include "platform/system_info.hpp"
#include "runtime/runtime.hpp"

namespace vam::bench {

inline int run_with_the_programs_workers(int argc, char** argv) {
    Runtime::set_worker_count(platform::usable_processor_count());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vam::bench
