#include <gtest/gtest.h>

#include "markers/server_state.hpp"
#include "model/error_text.hpp"
#include "utils/locked.hpp"
#include "utils/time.hpp"

namespace vam::test {
namespace {

TEST(ModelErrorText, PoisonedLockThroughThePrefixLeavesItUnlocked) {
    Locked<int> db(1);
    try {
        (void)db.with([](int&) -> int { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
    }
    auto r = with_prefix(db.lock(), kDatabaseLockError);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Database lock error: poisoned lock: another task failed inside");
    // Unlocked afterwards: a second attempt reports the same instead of waiting forever.
    EXPECT_EQ(with_prefix(db.lock(), kLockError).error(),
              "Lock error: poisoned lock: another task failed inside");
}

TEST(ModelErrorText, PrefixesChainAndPassSuccessThrough) {
    Result<int> ok = 5;
    EXPECT_EQ(*with_prefix(ok, kFailedToBackupSaveGames), 5);
    Result<int> failed = err("Failed to copy file a: No space left on device");
    EXPECT_EQ(with_prefix(failed, kFailedToBackupSaveGames).error(),
              "Failed to backup SaveGames: Failed to copy file a: No space left on device");
    EXPECT_EQ(prefixed(kFailedToSaveBackupRecord, std::runtime_error("database is locked")).text,
              "Failed to save backup record: database is locked");
    EXPECT_EQ(prefixed(kSystemTimeError, std::make_error_code(std::errc::invalid_argument)).text,
              "System time error: Invalid argument");
}

TEST(ModelErrorText, LoggingConversionsReturnTheirTexts) {
    EXPECT_EQ(backup_enabled_status_error("Failed to update setting: disk I/O error").text,
              "Failed to update setting: disk I/O error");
    EXPECT_EQ(backup_interval_error("x").text, "x");
    EXPECT_EQ(backup_schedule_error("disk I/O error").text, "Failed to set schedule: disk I/O error");
    EXPECT_EQ(player_backup_zip_entry_error("[Island (u)]", "zip closed").text,
              "Failed to start zip file entry: zip closed");
    EXPECT_EQ(shutdown_sessions_lock_error("Island", "u", kPoisonedLock).text,
              "Lock error: poisoned lock: another task failed inside");
}

// ASCII and wider white space mixed at both ends; a malformed or non-space byte ends the trim.
TEST(ModelErrorText, TrimsUnicodeWhiteSpaceAroundAsciiAndWideText) {
    const std::pair<const char*, const char*> cases[] = {
        {" \t\xC2\xA0 a b \xE3\x80\x80\r\n", "a b"},
        {"\xE2\x80\x83x\xE2\x80\x83", "x"},
        {"\xC3\xA9 ", "\xC3\xA9"},
        {" \xFF ", "\xFF"},
        {" \x0B\x0C ", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_whitespace(text), trimmed) << text;
}

TEST(ModelErrorText, DefaultTextsAndChoices) {
    EXPECT_EQ(compose_reason_text(reason_label_or_default(std::nullopt), "   "), "");
    EXPECT_EQ(compose_reason_text(reason_label_or_default(std::nullopt), " maintenance "),
              "Reason: maintenance");
    EXPECT_EQ(compose_reason_text("Why: ", "\xC2\xA0update\t"), "Why: update");  // no-break space trimmed too
    EXPECT_EQ(compose_reason_text("Why: ", std::nullopt), "");
    EXPECT_EQ(update_context_text("shutdown_update_check", std::nullopt, std::nullopt), "after shutdown");
    EXPECT_EQ(update_context_text("Shutdown_Update_Check", std::nullopt, std::nullopt), "before starting");
    EXPECT_EQ(update_context_text(std::nullopt, "on start", "on stop"), "on start");
    EXPECT_EQ(update_context_text("shutdown_update_check", "on start", "on stop"), "on stop");
    EXPECT_EQ(non_blank("   "), std::nullopt);
    EXPECT_EQ(non_blank(" a "), " a ");
    EXPECT_EQ(non_blank(std::string()), std::nullopt);
    EXPECT_EQ(invalid_eosid_error("abc", "Rex").text, "Invalid EOSID 'abc' for player Rex");
    EXPECT_EQ(known_or_stored_time(5, "1970-01-02 00:00:00"), 5);
    EXPECT_EQ(known_or_stored_time(std::nullopt, "1970-01-02 00:00:00"), 86400);
}

TEST(ModelErrorText, UpdateOfAMissingProfileClearsItsPreStartMarker) {
    MarkerManager markers;
    ASSERT_TRUE(markers.set_pre_start_updating("u1").ok());
    ASSERT_TRUE(markers.set_pre_start_updating("u2").ok());
    EXPECT_EQ(auto_update_profile_not_found(markers, "u1").text, "Profile not found");
    EXPECT_FALSE(MarkerManager::is_marked(markers.pre_start_updating, "u1"));
    EXPECT_TRUE(MarkerManager::is_marked(markers.pre_start_updating, "u2"));
    // A profile that was never marked, or a broken marker lock, still gives the same error.
    EXPECT_EQ(auto_update_profile_not_found(markers, "u3").text, "Profile not found");
    markers.pre_start_updating->poison_for_test();
    EXPECT_EQ(auto_update_profile_not_found(markers, "u2").text, "Profile not found");
}

TEST(ModelTime, StoredDateTimes) {
    struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"1970-01-02 00:00:00", 86400},
        {"2024-02-29 12:34:56", 1709210096},
        {"1969-12-31 23:59:59", -1},
        {"1970-01-02T00:00:00", std::nullopt},
        {"1970-01-02 00:00", std::nullopt},
        {"1970-02-30 00:00:00", std::nullopt},
        {"2023-02-29 00:00:00", std::nullopt},
        {"1970-01-02 24:00:00", std::nullopt},
        {"1970-01-02 00:00:00 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_utc_datetime(c.text), c.seconds) << c.text;
}

TEST(ModelTime, Rfc3339) {
    EXPECT_EQ(format_rfc3339(0), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(format_rfc3339(1709210096, 500000000), "2024-02-29T12:34:56.500+00:00");
    EXPECT_EQ(format_rfc3339(1709210096, 123456000), "2024-02-29T12:34:56.123456+00:00");
    EXPECT_EQ(format_rfc3339(1709210096, 1), "2024-02-29T12:34:56.000000001+00:00");
    EXPECT_EQ(format_rfc3339(1709210096, 0, 120), "2024-02-29T14:34:56+02:00");
    EXPECT_EQ(format_rfc3339(0, 0, -330), "1969-12-31T18:30:00-05:30");
    EXPECT_EQ(format_rfc3339(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              "1969-12-31T23:59:59.999+00:00");
}

}  // namespace
}  // namespace vam::test
