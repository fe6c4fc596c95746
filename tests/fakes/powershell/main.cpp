// Stand-in for the PowerShell host, installed as "powershell.exe" by the tests. The script (the
// argument after -Command) chooses what happens:
//   "say WORD"   prints WORD and ends with 0
//   "fail TEXT"  prints TEXT on standard error and ends with 1, as a terminating error does
//   "hang"       never ends by itself
//   "args"       prints each argument on a line of its own, and their count first
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string script;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-Command") script = args[i + 1];
    if (script.rfind("say ", 0) == 0) {
        std::printf("%s\n", script.substr(4).c_str());
        return 0;
    }
    if (script.rfind("fail ", 0) == 0) {
        std::fprintf(stderr, "%s\n", script.substr(5).c_str());
        return 1;
    }
    if (script == "hang")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (script.rfind("args", 0) == 0) {
        std::printf("%zu\n", args.size());
        for (const auto& a : args) std::printf("%s\n", a.c_str());
        return 0;
    }
    std::fprintf(stderr, "unknown script\n");
    return 2;
}
