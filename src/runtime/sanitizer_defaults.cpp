// Linked into the instrumented executables only (CMakeLists.txt): a failed undefined-behaviour check
// stops at an illegal instruction, and AddressSanitizer then reports it with the stack, naming the
// check's file, line and column. ASAN_OPTIONS still adds to or overrides these.
extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}
