#pragma once
// Unicode character classes and case mapping for names that people type (group names), by ICU.
#include <string>
#include <string_view>

namespace vam::utils {

// True when the text is valid UTF-8 and each character is a letter or a digit in Unicode's sense
// (Alphabetic, or a number of category Nd, Nl or No) or one of the ASCII characters of
// `punctuation`. An empty text is true: length rules are the caller's.
bool is_name_text(std::string_view utf8, std::string_view punctuation = "-_");

// Full Unicode lower-casing (one character may become several, a word-final capital sigma becomes
// the final form), independent of any locale. Invalid UTF-8 comes back unchanged.
std::string lower_full(std::string_view utf8);

}  // namespace vam::utils
