#pragma once

namespace vam {
// Runs the whole start-up sequence and the event loop; returns the process exit code.
int run_application(int argc, char** argv);
}  // namespace vam
