#pragma once
// A fleet of running fake game servers for the benchmarks: one installation per server under a
// temporary folder, the executables hard links to one copy of the fake, each started with its
// tracking marker and waited for until it has written its start-up line.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/process.hpp"

namespace vam::bench {

inline std::filesystem::path fake_server_path() {
    auto exe = platform::current_exe_path();
    if (!exe.ok()) throw std::runtime_error(exe.error());
    return exe->parent_path() / "fakes" / "ark_server";
}

struct Fleet {
    Fleet(int servers, const std::string& tag, const std::function<std::string(int)>& tracking_id) {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / ("vam-" + tag + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        // One copy of the fake; every installation links to it.
        const fs::path master = root / "ArkAscendedServer.exe";
        fs::copy_file(fake_server_path(), master);
        for (int i = 0; i < servers; ++i) {
            const fs::path install = root / ("server" + std::to_string(i));
            const fs::path bin = install / "ShooterGame" / "Binaries" / "Win64";
            fs::create_directories(bin);
            fs::create_hard_link(master, bin / "ArkAscendedServer.exe");
            platform::ChildCommand cmd;
            cmd.program = (bin / "ArkAscendedServer.exe").string();
            cmd.args = {"TheIsland_WP?listen", "-NoBattlEye", "-as" + tracking_id(i)};
            cmd.working_dir = bin;
            auto child = platform::ChildProcess::start(cmd);
            if (!child.ok()) throw std::runtime_error(child.error());
            children.push_back(std::move(child).value());
            installs.push_back(install.string());
        }
        // Every server has written its start-up line.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (const auto& install : installs) {
            const fs::path log = fs::path(install) / "ShooterGame/Saved/Logs/ShooterGame.log";
            for (;;) {
                std::ifstream in(log);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("advertising for join") != std::string::npos) break;
                if (std::chrono::steady_clock::now() > deadline)
                    throw std::runtime_error("fake servers did not start");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Fleet() {
        for (auto& c : children) (void)c.terminate();
        for (auto& c : children) (void)c.wait(std::chrono::seconds(10));
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    std::filesystem::path root;
    std::vector<platform::ChildProcess> children;
    std::vector<std::string> installs;
};

}  // namespace vam::bench
