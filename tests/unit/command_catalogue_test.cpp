#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ipc/command.hpp"

namespace vam::test {
namespace {

struct CatalogueEntry {
    std::string module;
    std::string kind;
    int subsystem = 0;
};

std::map<std::string, CatalogueEntry> load_catalogue() {
    std::ifstream in(std::string(VAM_SOURCE_DIR) + "/tests/data/command_catalogue.tsv");
    EXPECT_TRUE(in.good());
    std::map<std::string, CatalogueEntry> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, subsystem;
        CatalogueEntry e;
        std::getline(fields, name, '\t');
        std::getline(fields, e.module, '\t');
        std::getline(fields, e.kind, '\t');
        std::getline(fields, subsystem, '\t');
        e.subsystem = std::stoi(subsystem);
        EXPECT_TRUE(out.emplace(name, e).second) << "listed twice: " << name;
    }
    return out;
}

TEST(CommandCatalogue, TheListIsComplete) {
    auto catalogue = load_catalogue();
    std::size_t sync = 0;
    std::set<std::string> modules;
    for (const auto& [name, e] : catalogue) {
        sync += e.kind == "sync";
        modules.insert(e.module);
        EXPECT_TRUE(e.kind == "sync" || e.kind == "async") << name;
        EXPECT_GE(name.size(), 10u) << name;
        EXPECT_LE(name.size(), 47u) << name;
    }
    EXPECT_EQ(catalogue.size(), 476u);
    EXPECT_EQ(sync, 20u);
    EXPECT_EQ(modules.size(), 59u);
}

TEST(CommandCatalogue, EveryRegisteredCommandIsListedWithItsModuleAndKind) {
    auto catalogue = load_catalogue();
    auto registered = ipc::CommandTable::instance().all();
    EXPECT_FALSE(registered.empty());
    for (const auto* e : registered) {
        auto it = catalogue.find(e->name);
        ASSERT_NE(it, catalogue.end()) << "not in the catalogue: " << e->name;
        EXPECT_EQ(e->module, it->second.module) << e->name;
        EXPECT_EQ(e->kind == ipc::Kind::Sync ? "sync" : "async", it->second.kind) << e->name;
    }
}

}  // namespace
}  // namespace vam::test
