// Every profile's ports through the router on a real database, read from real installation
// files: the launch options' game port, the active and the staged RCON port, and the defaults.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "../support/profile_test_support.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "utils/install_paths.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PortListingTest : public ::testing::Test {
  protected:
    // A profile whose installation has these launch options and settings files (none when absent).
    void add(const std::string& uuid, const std::optional<json>& arguments,
             const std::optional<std::string>& active, const std::optional<std::string>& staged) {
        const fs::path dir = root / uuid;
        fs::create_directories(dir);
        if (arguments)
            spit(commands::cmdline_config_path(dir.string()),
                 json{{"map_argument", "TheIsland_WP"},
                      {"arguments", *arguments},
                      {"custom_arguments",
                       {{"question_mark_commands", json::array()}, {"dash_commands", json::array()}}}}
                     .dump());
        if (active) spit(utils::active_ini_path(dir, false), *active);
        if (staged) spit(utils::staging_configs_dir(dir) / "GameUserSettings.ini", *staged);
        router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('" + uuid +
                   "', 'N " + uuid + "', '" + dir.string() + "', 't" + uuid + "')");
    }
    static std::string rcon(int port) {
        return "[ServerSettings]\r\nRCONPort=" + std::to_string(port) + "\r\n";
    }

    ProfileRouter router{false};
    TempDir root{"port-listing"};
};

TEST_F(PortListingTest, NoProfilesGiveAnEmptyList) {
    // At debug: the pages list the ports on every look at the configuration page.
    LogCapture log("commands::port_conflict_commands", spdlog::level::debug);
    EXPECT_EQ(router.call("get_all_profiles_ports", json::object()), "[]");
    EXPECT_TRUE(log.contains("[PORT-CONFLICT] Analyzing ports for 0 profile(s)"));
    EXPECT_TRUE(log.contains("[PORT-CONFLICT] Port analysis complete for 0 profile(s)"));
}

TEST_F(PortListingTest, EachProfileGetsItsPortsOrTheDefaults) {
    add("a", json{{"Port", "7790"}}, rcon(27030), rcon(27040));
    add("b", json{{"Port", "+7790"}}, std::nullopt, std::nullopt);
    add("c", json{{"Port", "70000"}}, rcon(70000), "[ServerSettings]\nRCONPort=\xff\n");
    add("d", json{{"Port", false}}, "[SessionSettings]\nRCONPort=1\n",
        "[ServerSettings]\nSessionName=\xc3\nRCONPort=27050\n");
    add("e", std::nullopt, std::nullopt, std::nullopt);
    const auto got = nlohmann::ordered_json::parse(router.call("get_all_profiles_ports", json::object()));
    ASSERT_EQ(got.size(), 5u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : got[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "name", "install_path", "port", "rcon_port",
                                              "staging_rcon_port"}));
    const std::vector<std::tuple<std::string, int, int, int>> want = {{"a", 7790, 27030, 27040},
                                                                      {"b", 7790, 27020, 27020},
                                                                      {"c", 7777, 27020, 27020},
                                                                      {"d", 7777, 27020, 27020},
                                                                      {"e", 7777, 27020, 27020}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& [uuid, port, rcon_port, staged] = want[i];
        EXPECT_EQ(got[i]["uuid"], uuid);
        EXPECT_EQ(got[i]["name"], "N " + uuid);
        EXPECT_EQ(got[i]["install_path"], (root / uuid).string());
        EXPECT_EQ(got[i]["port"], port) << uuid;
        EXPECT_EQ(got[i]["rcon_port"], rcon_port) << uuid;
        EXPECT_EQ(got[i]["staging_rcon_port"], staged) << uuid;
    }
}

// A folder that is not there reads as the defaults; what is made or edited there later, outside the
// program, shows in the next listing. The INI key and section match case and all.
TEST_F(PortListingTest, LaterFilesShowInTheNextListing) {
    const fs::path later = root / "later";
    router.run("INSERT INTO profiles (uuid, name, install_path, tracking_id) VALUES ('l', 'L', '" +
               later.string() + "', 'tl')");
    add("m", json{{"Port", true}}, "[serversettings]\nRCONPort=27031\n",
        "[ServerSettings]\nrconport=27032\n");
    auto listed = [&] {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& p : json::parse(router.call("get_all_profiles_ports", json::object())))
            out.emplace_back(p["port"], p["rcon_port"], p["staging_rcon_port"]);
        return out;
    };
    using Ports = std::vector<std::tuple<int, int, int>>;
    EXPECT_EQ(listed(), (Ports{{7777, 27020, 27020}, {7777, 27020, 27020}}));
    EXPECT_FALSE(fs::exists(later));  // a listing makes no folder

    auto launch_options = [](int port) {
        return json{{"map_argument", nullptr},
                    {"arguments", {{"Port", std::to_string(port)}}},
                    {"custom_arguments",
                     {{"question_mark_commands", json::array()}, {"dash_commands", json::array()}}}}
            .dump();
    };
    spit(commands::cmdline_config_path(later.string()), launch_options(7801));
    spit(utils::active_ini_path(later, false), rcon(27041));
    spit(commands::cmdline_config_path((root / "m").string()), launch_options(7802));
    spit(utils::staging_configs_dir(root / "m") / "GameUserSettings.ini", rcon(27042));
    EXPECT_EQ(listed(), (Ports{{7801, 27041, 27020}, {7802, 27020, 27042}}));

    // An edit of the same length within the same second is seen too.
    spit(commands::cmdline_config_path(later.string()), launch_options(7803));
    spit(utils::active_ini_path(later, false), rcon(27043));
    EXPECT_EQ(listed(), (Ports{{7803, 27043, 27020}, {7802, 27020, 27042}}));
}

// Files written long before the listing are kept by their stamps, so a listing that finds them
// unchanged reads none of them; an edit within the second the kept file had (its time put back),
// a file replaced by another of the same size and time, and a removed file each show at once.
TEST_F(PortListingTest, KeptPortsFollowEachFilesStamp) {
    const fs::path dir = root / "k";
    add("k", json{{"Port", "7790"}}, rcon(27030), rcon(27040));
    const fs::path cmdline = commands::cmdline_config_path(dir.string());
    const fs::path active = utils::active_ini_path(dir, false);
    const fs::path staged = utils::staging_configs_dir(dir) / "GameUserSettings.ini";
    // Written an hour ago, on a whole second.
    const auto old =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(dir)) fs::last_write_time(e.path(), old);
    fs::last_write_time(dir, old);
    auto listed = [&] {
        const auto p = json::parse(router.call("get_all_profiles_ports", json::object())).at(0);
        return std::tuple<int, int, int>(p["port"], p["rcon_port"], p["staging_rcon_port"]);
    };
    using Ports = std::tuple<int, int, int>;
    ASSERT_EQ(listed(), (Ports{7790, 27030, 27040}));
    {
        LogCapture reads("commands::cmdline_commands", spdlog::level::debug);
        ASSERT_EQ(listed(), (Ports{7790, 27030, 27040}));
        ASSERT_FALSE(reads.contains("[CMDLINE] Reading command line config")) << "the ports were not kept";
    }

    // The same file written again, its time then set as given.
    auto in_place = [](const fs::path& p, const std::string& text, fs::file_time_type time) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(p, time);
    };
    const std::string arguments = slurp(cmdline);
    ASSERT_NE(arguments.find("\"7790\""), std::string::npos) << arguments;
    auto with_port = [&](const char* port) {
        std::string text = arguments;
        text.replace(text.find("\"7790\""), 6, std::string("\"") + port + "\"");
        return text;
    };
    const struct {
        const char* what;
        std::function<void()> edit;
        Ports ports;
    } cases[] = {
        {"same size, later in the same second",
         [&] { in_place(cmdline, with_port("7791"), old + std::chrono::milliseconds(500)); },
         {7791, 27030, 27040}},
        {"other size, the same time", [&] { in_place(active, rcon(2703), old); }, {7791, 2703, 27040}},
        {"another file of the same size and time",
         [&] {
             spit(staged, rcon(27041));
             fs::last_write_time(staged, old);
         },
         {7791, 2703, 27041}},
        {"the active settings removed", [&] { fs::remove(active); }, {7791, 27020, 27041}},
        {"the staged settings removed", [&] { fs::remove(staged); }, {7791, 27020, 27020}},
        // The read writes the default launch options again.
        {"the launch options removed", [&] { fs::remove(cmdline); }, {7777, 27020, 27020}},
    };
    for (const auto& c : cases) {
        c.edit();
        EXPECT_EQ(listed(), c.ports) << c.what;
    }
}

}  // namespace
}  // namespace vam::test
