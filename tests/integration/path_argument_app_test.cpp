// Paths holding NUL, over every command that takes a path, against the running application: each
// call is refused with the same text before anything reads the path (a walk of such a path never
// ended), and other commands are answered all the while.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/running_app.hpp"
#include "model/json.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using testing::RunningApp;

struct NulCall {
    std::string command;
    Json args;
};

bool names_a_path(std::string key) {
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"path", "director", "folder", "filename"})
        if (key.find(word) != std::string::npos) return true;
    return false;
}

// Every built command of the catalogue with a key that names a path, that key set to `path` (a list
// of it where the key is plural), and the commands whose path sits inside a request record.
std::vector<NulCall> nul_calls(const std::string& path) {
    std::vector<NulCall> calls;
    std::ifstream catalogue(std::string(VAM_SOURCE_DIR) + "/src/commands/catalogue.tsv");
    std::string line;
    while (std::getline(catalogue, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream row(line);
        for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
        if (cols.size() < 5 || cols[4] == "planned" || cols[4] == "-") continue;
        std::stringstream keys(cols[4]);
        for (std::string key; std::getline(keys, key, ',');) {
            if (!key.empty() && key.back() == '?') key.pop_back();
            if (!names_a_path(key)) continue;
            const bool plural = key.back() == 's';
            calls.push_back({cols[0], Json{{key, plural ? Json::array({"ok", path}) : Json(path)}}});
        }
    }
    calls.push_back({"export_content_to_file", {{"request", {{"file_path", path}, {"content", "x"}}}}});
    calls.push_back({"export_data_to_file", {{"request", {{"file_path", path}, {"format", "json"}}}}});
    calls.push_back({"backup_player_profile", {{"request", {{"install_path", path}}}}});
    calls.push_back({"restore_player_profile", {{"request", {{"backup_id", 1}, {"install_path", path}}}}});
    calls.push_back({"create_profile", {{"profile", {{"name", "N"}, {"install_path", path}}}}});
    calls.push_back({"update_profile", {{"profile", {{"uuid", "u"}, {"install_path", path}}}}});
    return calls;
}

TEST(PathArguments, ANulInAnyPathIsRefusedAtOnceWhileOtherCommandsAreAnswered) {
    RunningApp app;
    app.start({"--no-window", "--port", "0"});
    ASSERT_FALSE(app.ui_url().empty()) << app.err();
    // A folder with a subfolder: what a walk that did not stop at the NUL would descend into.
    const auto folder = app.home / "walked";
    std::filesystem::create_directories(folder / "sub" / "deeper");
    const std::string nul_path = folder.string() + std::string("\0x", 2);
    const auto calls = nul_calls(nul_path);
    ASSERT_GT(calls.size(), 60u) << "the catalogue was not read";

    struct Outcome {
        std::string command;
        long status = 0;
        std::string body;
        std::chrono::steady_clock::duration took{};
    };
    // Each call four times over from eight callers: more than the blocking pool has threads, so a
    // call that started a walk would leave the other commands unanswered.
    std::vector<Outcome> outcomes(calls.size() * 4);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> callers;
    for (int c = 0; c < 8; ++c)
        callers.emplace_back([&] {
            for (std::size_t i; (i = next++) < outcomes.size();) {
                const auto& call = calls[i % calls.size()];
                const auto began = std::chrono::steady_clock::now();
                auto [status, body] = app.invoke(call.command, call.args.dump());
                outcomes[i] = {call.command, status, body, std::chrono::steady_clock::now() - began};
            }
        });
    int answered = 0, unanswered = 0;
    std::thread other([&] {
        while (!done) (app.invoke("get_app_install_directory").first == 200 ? answered : unanswered)++;
    });
    for (auto& t : callers) t.join();
    done = true;
    other.join();

    std::string expected;
    json_write_escaped(expected, "Invalid path: contains a NUL character");
    auto slowest = std::chrono::steady_clock::duration::zero();
    for (const auto& o : outcomes) {
        EXPECT_EQ(o.status, 400) << o.command << ": " << o.body;
        EXPECT_EQ(o.body, expected) << o.command;
        slowest = std::max(slowest, o.took);
    }
    // An instrumented program on a shared machine answers in a few milliseconds; a call that read
    // the path would not answer at all.
    EXPECT_LT(slowest, 1s);
    std::cout << "slowest refusal: " << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()
              << " ms over " << outcomes.size() << " calls\n";
    EXPECT_GT(answered, 0);
    EXPECT_EQ(unanswered, 0);
    ASSERT_TRUE(app.terminate().ok());
    EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace vam
