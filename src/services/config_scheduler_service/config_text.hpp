#pragma once
// The text model of the configuration files the config scheduler edits: the staging INI files and
// DynamicConfig.txt. A file reads as lines (a byte-order mark at its start set aside, "\r\n" taken
// as "\n"), and an edited file is written back in the form of the file it was read from
// (utils::TextForm: its line ending, its byte-order mark, its final line end), so that a revert
// gives back the bytes the apply found.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/config_scheduler.hpp"
#include "runtime/result.hpp"

namespace vam::config_text {

std::vector<std::string> split_lines(std::string_view text);
// The lines in the form of `original`, the text they were split from.
std::string join_lines(const std::vector<std::string>& lines, std::string_view original);
// Leading and trailing Unicode white space removed.
std::string_view trim(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

// ---- INI. Edits of one section's key; `section` is used as given ("" gives the header "[]").
std::vector<std::string> set_ini_value(std::vector<std::string> lines, const std::string& section,
                                       const std::string& key, const std::string& value);
// Each pair replaces (or, with an empty value, removes) the first free line of the key whose value
// equals its match; pairs without a match, and matches not found, add lines. The matches not found
// are returned for the caller's warning.
std::vector<std::string> set_ini_multikey(std::vector<std::string> lines, const std::string& section,
                                          const std::string& key, const std::vector<MultikeyPair>& pairs,
                                          std::vector<std::string>* unmatched = nullptr);
// Every line of the key under every header of the section dropped (an absent section is "").
std::vector<std::string> remove_ini_key_lines(const std::vector<std::string>& lines, std::string_view section,
                                              std::string_view key);
// The value of the first line of the key in the section (the section compared without trimming,
// letter case aside), none when there is none.
std::optional<std::string> find_ini_value(std::string_view text, std::string_view section,
                                          std::string_view key);

// ---- DynamicConfig.txt: key=value lines without sections.
std::optional<std::string> get_dynamic_config_value(std::string_view text, std::string_view key);
// Every line of the key gets the value; the key is appended when no line has it.
std::string set_dynamic_config_value(std::string_view text, const std::string& key, const std::string& value);
std::string remove_dynamic_config_key(std::string_view text, std::string_view key);

}  // namespace vam::config_text
