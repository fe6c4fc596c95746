/*
 * Checks how shutdown and cancel messages are filled in: seconds put into words, the time and
 * reason placeholders, line breaks typed as escapes, and the placeholders of a cancel alert. The
 * functions take what they need as arguments, so tables of input and expected text do without a
 * fixture. The cancel alert also carries a timestamp, which changes from run to run, and its text
 * is therefore compared in pieces.
 */
#include <gtest/gtest.h>

#include "commands/server_management/graceful_shutdown.hpp"
#include "services/shutdown_templates.hpp"

namespace vam::commands::server_management {
namespace {

TEST(ShutdownTemplates, SecondsInWords) {
    const TimeLabels labels;
    // Minutes are the largest unit, so 3600 stays "60 minutes". 125 splits into 2 minutes and 5
    // seconds; a seconds part of zero is dropped after minutes, as in 120, but 0 alone is still
    // written. Singular or plural is chosen for each part by itself.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {3600, "60 minutes"},
        {600, "10 minutes"},
        {125, "2 minutes 5 seconds"},
        {119, "1 minute 59 seconds"},
        {120, "2 minutes"},
        {90, "1 minute 30 seconds"},
        {61, "1 minute 1 second"},
        {60, "1 minute"},
        {59, "59 seconds"},
        {1, "1 second"},
        {0, "0 seconds"},
    };
    for (auto [s, text] : cases) EXPECT_EQ(shutdown_time_text(s, labels), text) << s;
    const TimeLabels other{"Minute", "Minuten", "Sekunde", "Sekunden"};
    EXPECT_EQ(shutdown_time_text(61, other), "1 Minute 1 Sekunde");
}

TEST(ShutdownTemplates, TimeAndReasonPlaceholders) {
    const TimeLabels labels;
    struct Case {
        const char* tmpl;
        std::uint64_t seconds;
        std::optional<std::string> reason;
        const char* label;
        const char* expected;
    };
    // An absent reason and one made of blanks act alike: the placeholder vanishes together with
    // the white space before and after it at the end of the text. A template without that
    // placeholder keeps its trailing blanks. A given reason is trimmed and follows the label
    // wherever the placeholder stands.
    const Case cases[] = {
        {"Shutdown in {time}! {time} left", 90, std::nullopt,
         "Reason: ", "Shutdown in 1 minute 30 seconds! 1 minute 30 seconds left"},
        {"No placeholder, trailing blanks  ", 10, std::nullopt,
         "Reason: ", "No placeholder, trailing blanks  "},
        {"Going down in {time}\n{reason}", 600, std::string("  patch day "),
         "Reason: ", "Going down in 10 minutes\nReason: patch day"},
        {"Going down in {time}\n\n{reason}", 600, std::nullopt, "Reason: ", "Going down in 10 minutes"},
        {"Going down\r\n{reason} \t", 5, std::string(" \t "), "Reason: ", "Going down"},
        {"  lead {reason}", 5, std::string(""), "Reason: ", "  lead"},
        {"Down: {reason}", 5, std::string("update"), "", "Down: update"},
        {"{reason} / {reason}", 5, std::string("x"), "R=", "R=x / R=x"},
        // Unicode white space counts: a no-break space before the placeholder is trimmed too.
        {"Bye\xC2\xA0{reason}", 5, std::nullopt, "Reason: ", "Bye"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_shutdown_message(c.tmpl, c.seconds, c.reason, labels, c.label), c.expected)
            << c.tmpl;
}

TEST(ShutdownTemplates, TypedLineBreaks) {
    // The raw strings hold a backslash and a letter, not a line break. A typed \r\n gives one
    // break, so the pair has to be taken before its halves. Real control characters and a lone
    // backslash at the end pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {R"(a\r\nb)", "a\nb"},    {R"(a\nb\rc)", "a\nb\nc"},
        {R"(a\n\nb)", "a\n\nb"},  {"real\nbreak\r", "real\nbreak\r"},
        {R"(ends\)", R"(ends\)"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(unescape_newlines(in), out) << in;
}

TEST(ShutdownTemplates, CancelAlertPlaceholders) {
    auto text = render_cancel_alert_placeholders(
        "{server_name} cancelled at {timestamp}. {game_update} {mod_update} "
        "{update_context}\n{reason}",
        "Island", std::string("EU"), std::string(" admin "), "Reason: ");
    // These 23 characters end before the timestamp, so the comparison doesn't depend on the clock.
    EXPECT_EQ(text.substr(0, 23), "EU - Island cancelled a");
    // Absent update texts get a default sentence, and a placeholder the function doesn't know
    // stays in the text as typed.
    EXPECT_NE(text.find(" UTC. No game update. No mod updates. {update_context}\nReason: admin"),
              std::string::npos)
        << text;
    EXPECT_EQ(render_cancel_alert_placeholders("{server_name}\n{reason}", "Island", std::string(""),
                                               std::nullopt, "Reason: "),
              "Island");
}

}  // namespace
}  // namespace vam::commands::server_management
