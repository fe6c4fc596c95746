// Test peer: a process with several threads that only wait, for tests that pin a running process's
// threads to cores.
//
//   thread_host [ARGS...]   runs THREAD_HOST_THREADS threads in all (4 when unset, the main one
//                            included), prints "ready" once they run and waits until it is
//                            killed; ARGS are ignored (a marker such as -as<id> rides on them), so
//                            it can stand in for a server started from run.cmd
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    const char* wanted = std::getenv("THREAD_HOST_THREADS");
    const int threads = wanted && *wanted ? std::atoi(wanted) : 4;
    std::atomic<int> started{1};
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i)
        others.emplace_back([&started] {
            ++started;
            for (;;) ::pause();
        });
    while (started.load() < threads) std::this_thread::yield();
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
