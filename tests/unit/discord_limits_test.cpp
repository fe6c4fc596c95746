// Discord's length limits on the bodies the bot sends: each text over its limit cut to it with "…",
// counted in characters, and the embeds' texts together held to their common limit.
#include <gtest/gtest.h>

#include "services/discord/limits.hpp"

namespace vam::discord {
namespace {

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(DiscordLimits, EachTextIsCutToItsLimitByCharacters) {
    // Used in two places with different limits: as a field name it stays whole, as an option label
    // it is cut to 99 characters and the ellipsis. Counting bytes would cut the label to about
    // half of that.
    const std::string e120 = repeated("\u00e9", 120);  // two bytes each
    // The footer (2048) and the option's description (100) sit exactly on their limits, to show
    // that the limit itself is allowed. After their own cuts the embed's texts add up to 256 + 10
    // + 256 + 2048 + 120 + 1024 = 3714 characters, low enough that the common limit takes nothing
    // more.
    const Json message = {
        {"content", repeated("a", 2001)},
        {"embeds",
         Json::array({{{"title", repeated("t", 300)},
                       {"description", repeated("d", 10)},
                       {"author", {{"name", repeated("\U0001F7E2", 257)}}},
                       {"footer", {{"text", repeated("f", 2048)}}},
                       {"fields", Json::array({{{"name", e120}, {"value", repeated("v", 1025)}}})}}})},
        {"components",
         Json::array(
             {{{"type", 1},
               {"components",
                Json::array({{{"type", 2}, {"label", repeated("b", 81)}, {"custom_id", "x"}}})}},
              {{"type", 1},
               {"components",
                Json::array({{{"type", 3},
                              {"custom_id", repeated("c", 101)},
                              {"placeholder", repeated("p", 151)},
                              {"options", Json::array({{{"label", e120},
                                                        {"value", "uuid:" + repeated("u", 100)},
                                                        {"description", repeated("s", 100)}}})}}})}}})}};
    const Json got = within_message_limits(message);
    EXPECT_EQ(got["content"], repeated("a", 1999) + "\u2026");
    const Json& embed = got["embeds"][0];
    EXPECT_EQ(embed["title"], repeated("t", 255) + "\u2026");
    EXPECT_EQ(embed["description"], repeated("d", 10));
    EXPECT_EQ(embed["author"]["name"], repeated("\U0001F7E2", 255) + "\u2026");
    EXPECT_EQ(embed["footer"]["text"], repeated("f", 2048));
    EXPECT_EQ(embed["fields"][0]["name"], e120);
    EXPECT_EQ(embed["fields"][0]["value"], repeated("v", 1023) + "\u2026");
    EXPECT_EQ(got["components"][0]["components"][0]["label"], repeated("b", 79) + "\u2026");
    const Json& menu = got["components"][1]["components"][0];
    EXPECT_EQ(menu["custom_id"], repeated("c", 99) + "\u2026");
    EXPECT_EQ(menu["placeholder"], repeated("p", 149) + "\u2026");
    EXPECT_EQ(menu["options"][0]["label"], repeated("\u00e9", 99) + "\u2026");
    // The prefix counts as well: 5 characters of "uuid:", 94 letters and the ellipsis make 100.
    EXPECT_EQ(menu["options"][0]["value"], "uuid:" + repeated("u", 94) + "\u2026");
    EXPECT_EQ(menu["options"][0]["description"], repeated("s", 100));

    // A body within every limit goes out unchanged, and so does an interaction response's.
    const Json small = {{"content", "hi"}, {"embeds", Json::array({{{"title", "x"}}})}};
    EXPECT_EQ(within_message_limits(small), small);
    // An interaction response holds its message one level down, under "data"; the cut has to reach
    // it there and leave "type" beside it alone.
    const Json reply =
        within_response_limits(Json{{"type", 4}, {"data", {{"content", repeated("a", 2500)}}}});
    EXPECT_EQ(reply["type"], 4);
    EXPECT_EQ(text_characters(reply["data"]["content"].get<std::string>()), 2000u);
}

TEST(DiscordLimits, TheEmbedsTogetherAreHeldToTheirCommonLimitLongestFirst) {
    Json fields = Json::array();
    for (int i = 0; i < 25; ++i)
        fields.push_back({{"name", repeated("n", 256)}, {"value", "\U0001F534 Offline"}});
    // Uncut, the texts come to 5 + 25 * (256 + 9) = 6630 characters, although each one is within
    // its own limit.
    const Json message = {{"embeds", Json::array({{{"description", "short"}, {"fields", fields}}})}};
    const Json got = within_message_limits(message);
    std::size_t total = text_characters("short");
    for (const auto& f : got["embeds"][0]["fields"]) {
        total +=
            text_characters(f["name"].get<std::string>()) + text_characters(f["value"].get<std::string>());
        // The short texts stay whole; the long names are cut alike.
        EXPECT_EQ(f["value"], "\U0001F534 Offline");
        EXPECT_EQ(f["name"], got["embeds"][0]["fields"][0]["name"]);
    }
    EXPECT_LE(total, kEmbedsTotalLimit);
    // Names cut to one common length can leave up to 24 characters unused, since one more for each
    // of the 25 would pass the limit. This lower bound catches a cut deeper than needed.
    EXPECT_GT(total, kEmbedsTotalLimit - 25);
    EXPECT_EQ(got["embeds"][0]["description"], "short");
}

TEST(DiscordLimits, CutsNeverSplitACharacter) {
    // A text exactly at the limit keeps its last character; only a longer one gives up room for
    // the ellipsis.
    EXPECT_EQ(cut_to_limit("abc", 3), "abc");
    EXPECT_EQ(cut_to_limit("abcd", 3), "ab\u2026");
    EXPECT_EQ(cut_to_limit("\u00e9\u00e9\u00e9\u00e9", 2), "\u00e9\u2026");
    EXPECT_EQ(cut_to_limit("\U0001F4E6\U0001F4E6\U0001F4E6", 2), "\U0001F4E6\u2026");
    // Two, four and one bytes count as three characters.
    EXPECT_EQ(text_characters("\u00e9\U0001F4E6a"), 3u);
}

}  // namespace
}  // namespace vam::discord
