// The configuration page's launch-argument records against the server arguments the back end
// knows: a record the back end does not know, or knows differently, would be written as a custom
// argument or with the wrong prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/cmdline_commands.hpp"
#include "model/json.hpp"

namespace {

namespace fs = std::filesystem;
using vam::Json;
using vam::commands::CustomArgumentKind;
using vam::commands::predefined_arguments;

// Arguments the page stores in the launch options' own members rather than as server arguments.
const std::vector<std::string> settings_catalogue_page_only = {"custom_arguments", "automated_restart",
                                                               "automated_shutdown"};

// A launch-argument record whose name is known counts in matched even when its details differ;
// each difference then adds a problem as well. A record with an unknown name goes to page_only or
// problems and is not counted.
struct SettingsCatalogueCheck {
    int matched = 0;
    std::vector<std::string> page_only;
    std::vector<std::string> problems;
};

// Joins the catalogue files into one array. The order of the names matters, because the tests
// compare the resulting lists element by element. The files are read from the source tree, so the
// checks see the page's own records.
Json settings_catalogue_records() {
    Json all = Json::array();
    const fs::path dir = fs::path(VAM_SOURCE_DIR) / "ui" / "src" / "pages" / "configure" / "catalogue";
    for (const char* name :
         {"general", "rules", "player", "dino", "environment", "structures", "cluster", "mod", "override"}) {
        std::ifstream in(dir / (std::string(name) + ".json"));
        EXPECT_TRUE(in) << name;
        for (auto& r : Json::parse(in)) all.push_back(r);
    }
    return all;
}

// The known arguments hold their defaults as text, so the record's JSON value is turned into text
// first: the string "de" gives de without quotes, the number 5 gives 5, and other values such as
// true take their JSON form.
std::string settings_catalogue_default_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    return v.dump();
}

SettingsCatalogueCheck settings_catalogue_check(const Json& records) {
    SettingsCatalogueCheck out;
    for (const auto& r : records) {
        // Records stored elsewhere, or without a storage field, are left out and counted nowhere.
        if (r.value("storage", "") != "commandline") continue;
        const std::string id = r.value("id", "");
        const std::string name = r.value("argumentName", "");
        const vam::commands::KnownArgument* known = nullptr;
        // Names are compared exactly, including case, so NoAi does not find noAI.
        for (const auto& row : predefined_arguments())
            if (row.name == name) known = &row;
        if (!known) {
            const bool page_only =
                std::find(settings_catalogue_page_only.begin(), settings_catalogue_page_only.end(), name) !=
                settings_catalogue_page_only.end();
            if (page_only)
                out.page_only.push_back(name);
            else
                out.problems.push_back(id + ": no known argument spelled " + name);
            continue;
        }
        // Only the question kind is told apart from the rest; a record without argumentType counts
        // as not being a question.
        const bool question = r.value("argumentType", "") == "question";
        if (question != (known->arg_type == CustomArgumentKind::Question))
            out.problems.push_back(id + ": argument kind differs from " + name);
        if (r.value("hasValue", false) != known->has_value)
            out.problems.push_back(id + ": hasValue differs from " + name);
        // Defaults are compared only when the argument takes a value and both sides state one, so
        // a record may leave its default out.
        if (known->has_value && known->default_value && r.contains("defaultValue") &&
            settings_catalogue_default_text(r["defaultValue"]) != *known->default_value)
            out.problems.push_back(id + ": default differs from " + name);
        ++out.matched;
    }
    return out;
}

TEST(SettingsCatalogue, EveryLaunchArgumentRecordIsAKnownArgument) {
    const auto check = settings_catalogue_check(settings_catalogue_records());
    EXPECT_EQ(check.problems, std::vector<std::string>{});
    // This compares order and repetition too: each page-only name must turn up exactly once, in
    // the listed order.
    EXPECT_EQ(check.page_only, settings_catalogue_page_only);
    // The fixed count catches records that vanish or lose their commandline storage, which would
    // raise no problem. It has to change when a known launch argument is added to or removed from
    // the catalogue.
    EXPECT_EQ(check.matched, 66);
}

TEST(SettingsCatalogue, TheCheckNamesAWrongRecord) {
    Json records = settings_catalogue_records();
    // Each edit breaks one property of one record, so each check must report exactly once. The
    // problems come in catalogue order, not in the order of these edits, and a message starts with
    // the record's id and names the argument after it.
    for (auto& r : records) {
        if (r["id"] == "port") r["argumentType"] = "dash";
        if (r["id"] == "culture") r["defaultValue"] = "de";
        if (r["id"] == "noAI") r["argumentName"] = "NoAi";
        if (r["id"] == "imprintLimit") r["hasValue"] = false;
    }
    const auto check = settings_catalogue_check(records);
    EXPECT_EQ(check.problems, (std::vector<std::string>{"port: argument kind differs from Port",
                                                        "culture: default differs from culture",
                                                        "noAI: no known argument spelled NoAi",
                                                        "imprintLimit: hasValue differs from imprintlimit"}));
}

}  // namespace
