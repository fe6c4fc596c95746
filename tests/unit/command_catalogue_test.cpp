/*
 * Checks the tab-separated command list in the source tree against the command table linked into
 * the test and against the text of the handler sources. Each test parses the list afresh into a
 * map keyed by command name. The keys column steers the comparison: rows marked `planned` are
 * counted but must be absent from the table, and no handler is looked for. Both the list and the
 * sources are found through VAM_SOURCE_DIR, so the test needs the source tree when it runs, not
 * just its binary.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ipc/command.hpp"
#include "main/command_table.hpp"

namespace vam::test {
namespace {

namespace fs = std::filesystem;

// One row without its name, which is the map key. `keys` holds a comma-separated list with `?`
// marking some keys, `-` for none, or `planned`.
struct CatalogueEntry {
    std::string module;
    std::string kind;
    int subsystem = 0;
    std::string keys;
};

std::map<std::string, CatalogueEntry> load_catalogue() {
    std::ifstream in(std::string(VAM_SOURCE_DIR) + "/src/commands/catalogue.tsv");
    // EXPECT rather than ASSERT, because ASSERT macros only work in functions returning void. An
    // unreadable list therefore records a failure and yields an empty map.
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
        std::getline(fields, e.keys, '\t');
        // A row with fewer than four columns leaves this text empty, and std::stoi then throws,
        // which fails the calling test.
        e.subsystem = std::stoi(subsystem);
        // On a repeated name emplace keeps the first row and returns false.
        EXPECT_TRUE(out.emplace(name, e).second) << "listed twice: " << name;
    }
    return out;
}

// A file that cannot be opened gives an empty string and no failure, so callers check that the
// path exists first.
std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `text` has `name(` with no identifier character before the name. A plain search: a
// regular expression over every source for each command took minutes in the sanitizer build.
bool names_call(const std::string& text, const std::string& name) {
    const std::string needle = name + "(";
    // The search resumes one character on, so a rejected hit such as `restart_it(` does not hide a
    // later `start_it(`.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        // The space stands for the start of the text, and the cast keeps negative char values away
        // from isalnum, where they are undefined.
        const unsigned char before = at == 0 ? ' ' : static_cast<unsigned char>(text[at - 1]);
        if (!std::isalnum(before) && before != '_') return true;
    }
    return false;
}

// commands::a::b -> src/commands/a/b
fs::path module_path(const std::string& module) {
    return fs::path(VAM_SOURCE_DIR) / "src" / std::regex_replace(module, std::regex("::"), "/");
}

TEST(CommandCatalogue, TheListIsComplete) {
    auto catalogue = load_catalogue();
    std::size_t sync = 0;
    std::set<std::string> modules;
    for (const auto& [name, e] : catalogue) {
        sync += e.kind == "sync";
        modules.insert(e.module);
        EXPECT_TRUE(e.kind == "sync" || e.kind == "async") << name;
        EXPECT_FALSE(e.keys.empty()) << name << ": keys are a list, - or planned";
        EXPECT_GE(name.size(), 10u) << name;
        EXPECT_LE(name.size(), 47u) << name;
    }
    // These totals are fixed by hand: adding or removing a row, changing its kind or using a new
    // module means updating them too.
    EXPECT_EQ(catalogue.size(), 485u);
    EXPECT_EQ(sync, 19u);
    EXPECT_EQ(modules.size(), 60u);
}

// The router's table is the catalogue's built rows, with their modules, kinds and payload keys;
// a planned command stays unknown to the router.
TEST(CommandCatalogue, TheTableHoldsExactlyTheBuiltRows) {
    auto catalogue = load_catalogue();
    std::set<std::string> built;
    for (const auto& [name, e] : catalogue)
        if (e.keys != "planned") built.insert(name);
    std::set<std::string> registered;
    for (const auto* e : command_table().all()) {
        registered.insert(e->name);
        auto it = catalogue.find(e->name);
        // ASSERT, since the iterator is dereferenced just below.
        ASSERT_NE(it, catalogue.end()) << "not in the catalogue: " << e->name;
        EXPECT_EQ(e->module, it->second.module) << e->name;
        EXPECT_EQ(e->kind == ipc::Kind::Sync ? "sync" : "async", it->second.kind) << e->name;
        std::string keys;
        // Joined in table order, so a different order of the same keys fails as well.
        for (const auto& k : e->keys) keys += (keys.empty() ? "" : ",") + k;
        // The optional marks are stripped first: a row `a,b?` is compared as `a,b`.
        EXPECT_EQ(keys.empty() ? "-" : keys, std::regex_replace(it->second.keys, std::regex("\\?"), ""))
            << e->name;
    }
    // The loop only catches table entries the list lacks; this also catches built rows the table
    // lacks.
    EXPECT_EQ(registered, built);
}

// File = module: a command's handler is declared in the header named after its module and defined
// in the source of that name or in a source of the folder of that name.
TEST(CommandCatalogue, EveryHandlerLivesInTheFilesOfItsModule) {
    // Many commands share a module, so each file is read once. References into a std::map survive
    // later insertions, which lets text_of return one.
    std::map<fs::path, std::string> texts;
    auto text_of = [&](const fs::path& p) -> const std::string& {
        auto it = texts.find(p);
        if (it == texts.end()) it = texts.emplace(p, read_text(p)).first;
        return it->second;
    };
    for (const auto& [name, e] : load_catalogue()) {
        if (e.keys == "planned") continue;
        const auto base = module_path(e.module);
        const auto header = fs::path(base.string() + ".hpp");
        ASSERT_TRUE(fs::exists(header)) << name << ": " << header;
        EXPECT_TRUE(names_call(text_of(header), name)) << name << " is not declared in " << header;

        std::vector<fs::path> sources;
        if (fs::exists(base.string() + ".cpp")) sources.emplace_back(base.string() + ".cpp");
        // A module may have a source, a folder or both; the folder is searched at every depth.
        if (fs::is_directory(base))
            for (const auto& f : fs::recursive_directory_iterator(base))
                if (f.path().extension() == ".cpp") sources.push_back(f.path());
        bool defined = false;
        for (const auto& s : sources) defined = defined || names_call(text_of(s), name);
        EXPECT_TRUE(defined) << name << " is not defined in " << base << ".cpp or " << base << "/";
    }
}

}  // namespace
}  // namespace vam::test
