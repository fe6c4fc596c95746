/*
 * Checks the text and byte layers of the RCON client without a network connection. Whole
 * ListPlayers replies go in as strings and come out as entries, a count or SteamID names, while
 * packets travel from the encoder into a reader that is fed chunks and asked for the next packet.
 * The tests keep three outcomes of the reader apart: a packet, an empty optional when more bytes
 * are needed, and an error.
 */
#include <gtest/gtest.h>

#include <random>

#include "services/rcon_client.hpp"
#include "services/rcon_pool.hpp"

namespace vam {
namespace {

TEST(RconPlayers, EntriesFromBothReplyFormats) {
    auto e = parse_player_entries(
        "0. Alice, 0002aaa\n 3. Dr. Who , 0002bbb \r\nBob,,SteamID: 765\nCarol, SteamID:1\n");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].index, 0u);
    EXPECT_EQ(*e[0].account_name, "Alice");
    EXPECT_EQ(e[0].eosid, "0002aaa");
    EXPECT_EQ(e[1].index, 3u);  // only the first "." and "," count
    EXPECT_EQ(*e[1].account_name, "Dr. Who");
    EXPECT_EQ(e[1].eosid, "0002bbb");
    EXPECT_EQ(e[2].index, 2u);             // SteamID lines: the number of entries before them
    EXPECT_EQ(*e[2].account_name, "Bob");  // trailing commas go
    EXPECT_EQ(e[2].eosid, "765");
    EXPECT_EQ(*e[3].account_name, "Carol,");  // the blank before "SteamID:" keeps a comma in the name
    EXPECT_TRUE(e[0].name.empty());
    EXPECT_FALSE(e[0].level.has_value());
}

// The cases cover a reply with no players, blank text, a comma that is missing or precedes the
// dot, an index that is empty, not a number or too large for 32 bits, and an empty name or id.
TEST(RconPlayers, LinesThatAreSkipped) {
    for (const char* reply :
         {"No Players Connected", "   \n\t", "1. Alice without comma", "1, Alice. x", ". Alice, 1",
          "x. Alice, 1", "1. , id", "1. Alice,  ", "Name SteamID:", "99999999999. A, b"})
        EXPECT_TRUE(parse_player_entries(reply).empty()) << reply;
    EXPECT_TRUE(
        parse_player_entries("0. Alice, 1\nNo Players here").empty());  // the text anywhere empties the list
}

TEST(RconPlayers, CountRecognisesPlayersOrFails) {
    EXPECT_EQ(*parse_player_count(""), 0u);
    EXPECT_EQ(*parse_player_count(" \r\n"), 0u);
    EXPECT_EQ(*parse_player_count("No Players Connected\n"), 0u);
    EXPECT_EQ(*parse_player_count("0. Alice, 1\n1. Bob, 2\n"), 2u);
    EXPECT_EQ(*parse_player_count("Alice, SteamID: 1\nBob, SteamID: 2\nCarol, SteamID: 3"), 3u);
    // A banner or error text is not one player.
    auto banner = parse_player_count("Server received. But no response!!");
    ASSERT_FALSE(banner.ok());
    EXPECT_EQ(banner.error(), "Unrecognised ListPlayers reply: 'Server received. But no response!!'");
}

// Lines with an id yield the text before the comma, and a leading "3. " stays in it, unlike in
// parse_player_entries.
TEST(RconPlayers, SteamIdLineNames) {
    PlayerListLines none("0. Alice, 0002aaa\n1. Bob, 0002bbb");
    EXPECT_FALSE(none.next());
    PlayerListLines lines("3. Alice, SteamID: 123\r\nno id here\nWhole SteamID line\n");
    EXPECT_EQ(*lines.next(), "3. Alice");
    EXPECT_EQ(*lines.next(), "Whole SteamID line");
    EXPECT_FALSE(lines.next());
}

TEST(RconPacketReader, ReassemblesSplitPacketsAndRejectsBadSizes) {
    std::string bytes = encode_rcon_packet(7, kRconResponseValue, "hello") + encode_rcon_packet(8, 2, "");
    RconPacketReader r;
    for (char c : bytes) r.feed(&c, 1);  // one byte at a time
    auto a = r.next();
    ASSERT_TRUE(a.ok() && a->has_value());
    EXPECT_EQ((*a)->id, 7);
    EXPECT_EQ((*a)->body, "hello");
    auto b = r.next();
    ASSERT_TRUE(b.ok() && b->has_value());
    EXPECT_EQ((*b)->type, 2);
    EXPECT_FALSE(r.next()->has_value());

    // The size counts the id, the type and two closing zero bytes, so 10 is the least possible and
    // 9 just misses it. Only the four size bytes are fed, so the refusal comes before any body
    // arrives.
    for (std::int32_t size : {9, -1, int(kRconMaxPacket) + 1}) {
        RconPacketReader bad;
        std::string head(reinterpret_cast<const char*>(&size), 4);
        bad.feed(head.data(), head.size());
        auto res = bad.next();
        ASSERT_FALSE(res.ok());
        EXPECT_EQ(res.error(), "invalid packet from the server: size " + std::to_string(size));
        EXPECT_FALSE(bad.next().ok());  // stays failed
    }
}

TEST(RconPacketReader, ArbitraryBytesNeverBreakIt) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 2000; ++round) {
        RconPacketReader r;
        std::string bytes(rng() % 64, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        // Odd rounds put a well-formed packet first, so random bytes are also read after a packet
        // boundary.
        if (round % 2) bytes = encode_rcon_packet(static_cast<int>(rng()), 0, bytes) + bytes;
        r.feed(bytes.data(), bytes.size());
        // Ten calls suffice: after the built packet at most 63 random bytes remain, room for four
        // more packets of at least 14 bytes.
        for (int i = 0; i < 10; ++i) {
            auto p = r.next();
            if (!p.ok() || !p->has_value()) break;
        }
    }
}

TEST(RconUtf8, Validation) {
    EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
    // In order: a lead byte without its continuation, an overlong form, a surrogate, a code point
    // above U+10FFFF and a byte that UTF-8 never uses.
    for (std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(is_valid_utf8(bad));
}

}  // namespace
}  // namespace vam
