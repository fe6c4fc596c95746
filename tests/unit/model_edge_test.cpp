// The edge cases of the shared records that their field kinds alone do not cover: exact texts of
// failures (with positions where read from text), renamed keys, skipped keys, defaults of array
// positions, enumerations, and the named writers.
#include <gtest/gtest.h>

#include <functional>

#include "model/alert_discord_player_backup_requests.hpp"
#include "model/pipe_events.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/requests.hpp"
#include "model/schedule_requests.hpp"
#include "model/server_files.hpp"
#include "model/stored_json.hpp"
#include "model/web_services.hpp"

namespace vam::test {
namespace {

// The written record, or "error: " and the failure text.
template <class T>
std::string from_value(std::string_view text) {
    // The text is parsed into a Json value before the record is read, so positions are gone by the
    // time a field is refused. Outcomes listed for this reader therefore never end in "at line L
    // column C".
    auto r = from_json<T>(Json::parse(text));
    // The record is written back rather than compared field by field, so one string shows defaults
    // filled in, keys dropped or renamed, and key order. The result is dereferenced only after
    // ok().
    return r.ok() ? json_write(to_json(*r)) : "error: " + r.error();
}
template <class T>
std::string from_text(std::string_view text) {
    auto r = json_read_text<T>(text);
    return r.ok() ? json_write(to_json(*r)) : "error: " + r.error();
}

// One row of a table: `read` turns `input` into a string, and that string must equal `outcome`
// exactly. Failures are strings as well, so accepted and refused inputs can share a table.
struct Case {
    // std::function lets a row hold either an instance of the two templates above or a lambda
    // local to a test, such as one that reports just part of a record.
    std::function<std::string(std::string_view)> read;
    // Owned by the row, because many inputs are temporaries joined from fragments. The string_view
    // given to `read` stays valid for the whole call.
    std::string input;
    std::string outcome;
};

// Runs the rows in order. EXPECT_EQ lets the remaining rows run after a mismatch, and the input is
// printed because every row fails at this same source line.
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.read(c.input), c.outcome) << c.input;
}

// Every row here reads from a parsed value, so the messages have no position. Together they
// separate a key left out, which may take a default, from a key given as null, which a defaulted
// field still refuses.
TEST(ModelEdges, CommandRequests) {
    // An array is refused at its first required position without a value: "[true]" fills position
    // 0 and fails at position 1, hence "invalid length 1". 3000000000 is above the i32 maximum of
    // 2147483647, and the string "60" is not converted to a number. A key in another spelling,
    // `profile_uuids`, does not count as `profileUuids`, so the field is reported missing. One bad
    // element fails a whole list. The null in `data` is a value in its own right and does not make
    // the field missing.
    run({
        {from_value<UpdateStartupSettingsRequest>, R"({"enabled":true,"delete_mods_before_start":false})",
         R"({"enabled":true,"delete_mods_before_start":false,"update_before_start":false})"},
        {from_value<UpdateStartupSettingsRequest>,
         R"({"enabled":true,"delete_mods_before_start":false,"update_before_start":null})",
         "error: invalid type: null, expected a boolean"},
        // A defaulted position past the end of the array takes its default; a required one fails
        // at its own position.
        {from_value<UpdateStartupSettingsRequest>, "[true,false]",
         R"({"enabled":true,"delete_mods_before_start":false,"update_before_start":false})"},
        {from_value<UpdateStartupSettingsRequest>, "[true]",
         "error: invalid length 1, expected struct UpdateStartupSettingsRequest with 3 elements"},
        {from_value<UpdateSettingRequest>, "[]",
         "error: invalid length 0, expected struct UpdateSettingRequest with 1 element"},
        {from_value<BulkShutdownOptions>,
         R"({"profileUuids":[],"mode":"kill","restartAfterShutdown":false,"checkForUpdates":true})",
         R"({"profileUuids":[],"mode":"kill","restartAfterShutdown":false,"checkForUpdates":true,"reason":null})"},
        {from_value<BulkShutdownOptions>,
         R"({"profile_uuids":[],"mode":"kill","restartAfterShutdown":false,"checkForUpdates":true})",
         "error: missing field `profileUuids`"},
        {from_value<AutoUpdateSettings>,
         R"({"enabled":true,"check_interval_minutes":3000000000,"game_updates_enabled":true,"mod_updates_enabled":true,"game_update_message":"","mod_update_message":"","combined_update_message":"","excluded_profile_uuids":[]})",
         "error: invalid value: integer `3000000000`, expected i32"},
        {from_value<AutoUpdateSettings>,
         R"({"enabled":true,"check_interval_minutes":"60","game_updates_enabled":true,"mod_updates_enabled":true,"game_update_message":"","mod_update_message":"","combined_update_message":"","excluded_profile_uuids":[]})",
         "error: invalid type: string \"60\", expected i32"},
        {from_value<std::vector<KeyValueUpdate>>, R"([{"key":"a","values":["1"]},{"key":"b"}])",
         "error: missing field `values`"},
        {from_value<ProfileInstallationCheck>, R"(["u","C:\\srv"])",
         R"({"uuid":"u","install_path":"C:\\srv"})"},
        {from_value<ExportDataToFileRequest>, R"({"file_path":"f","format":"json","data":null})",
         R"({"file_path":"f","format":"json","data":null,"csv_headers":null,"csv_fields":null})"},
    });
}

// Most rows read from text, so the column numbers are part of what is checked. Changing the
// spacing or a key in an input moves the column expected in its outcome.
TEST(ModelEdges, StoredJson) {
    // Not valid JSON until PORT is replaced. The placeholder stands without quotes so that a row
    // can put in either a number or a quoted string.
    const std::string db =
        R"({"enabled":true,"host":"h","user":"u","password":"p","database":"d","port":PORT,"tables":[]})";
    // The text before the port is 75 characters long, so the value starts at column 76 and an
    // error is reported at its last character. The six characters of "3306" with its quotes end at
    // column 81, and the five of 65536 end at column 80.
    auto with_port = [&](const std::string& port) {
        // Works on a copy, so the template keeps its placeholder for the next row. The search is
        // case-sensitive and passes over the lower-case key "port".
        std::string s = db;
        // std::string::replace returns a reference to the local string. The lambda's deduced
        // return type drops the reference, so the caller gets its own copy; a reference return
        // type would dangle.
        return s.replace(s.find("PORT"), 4, port);
    };
    run({
        {from_text<WipeOptions>,
         R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":true,"note":"x"})",
         R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":true,"wipe_save_games":false,"wipe_crashes":false,"database_wipes":[]})"},
        {from_text<WipeOptions>, "[true,false,true]",
         R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":true,"wipe_save_games":false,"wipe_crashes":false,"database_wipes":[]})"},
        {from_text<WipeOptions>, "[true,false]",
         "error: invalid length 2, expected struct WipeOptions with 6 elements at line 1 column 11"},
        {from_value<WipeOptions>, "[true,false]",
         "error: invalid length 2, expected struct WipeOptions with 6 elements"},
        {from_text<WipeOptions>, R"({"wipe_logs":true})",
         "error: missing field `wipe_saved_arks` at line 1 column 17"},
        {from_text<WipeOptions>, "{\n  \"wipe_logs\": 1\n}",
         "error: invalid type: integer `1`, expected a boolean at line 2 column 16"},
        {from_text<DatabaseWipeConfig>, with_port("\"3306\""),
         "error: invalid type: string \"3306\", expected u16 at line 1 column 81"},
        {from_text<DatabaseWipeConfig>, with_port("65536"),
         "error: invalid value: integer `65536`, expected u16 at line 1 column 80"},
        {from_text<DatabaseWipeConfig>, with_port("3306"),
         R"({"enabled":true,"host":"h","user":"u","password":"p","database":"d","port":3306,"tables":[],"drop_entire_database":false,"name":null})"},
        {from_text<ModUpdateInfo>, R"({"mod_id":"123","name":"n","current_version":"","last_updated":""})",
         "error: invalid type: string \"123\", expected i32 at line 1 column 15"},
        {from_text<std::vector<ModUpdateInfo>>,
         R"([{"mod_id":1,"name":"n","current_version":"","last_updated":"d"}])",
         R"([{"mod_id":1,"name":"n","current_version":"","last_updated":"d","file_size_on_disk":null}])"},
        {from_text<TribeMemberInfo>, R"({"name":"a"})", R"({"name":"a","player_data_id":null})"},
        {from_text<TribeMemberInfo>, R"(["a"])", R"({"name":"a","player_data_id":null})"},
        {from_text<TribeMemberInfo>, R"({"name":"a","player_data_id":-1})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 31"},
        {from_text<AlertTypeEmbedSettingsMap>, R"({"server_online":{}})",
         R"({"server_online":{"color":null,"author_name":null,"author_url":null,"author_icon_url":null,"thumbnail_url":null,"image_url":null,"footer_text":null,"footer_icon_url":null,"include_timestamp":null,"fields":null}})"},
        {from_text<AlertTypePlainTextSettingsMap>, R"({"a":{"template":null},"b":[]})",
         "error: invalid length 0, expected struct AlertTypePlainTextSettings with 1 element at line 1 "
         "column 28"},
        {from_text<ConfigEntry>, R"({"key":"k","value":"v"})",
         R"({"section":null,"key":"k","value":"v","is_multikey":false})"},
        {from_text<ConfigEntry>, R"([null,"k"])",
         "error: invalid length 2, expected struct ConfigEntry with 4 elements at line 1 column 9"},
        {from_text<std::vector<MultikeyPair>>, R"([{"value":"x"}])", R"([{"match":"","value":"x"}])"},
        {from_text<MultikeyPair>, "[]",
         "error: invalid length 1, expected struct MultikeyPair with 2 elements at line 1 column 1"},
        {from_text<ShutdownTracking>, R"({"b":{"session_id":"s","executed_at":1.5}})",
         "error: invalid type: floating point `1.5`, expected i64 at line 1 column 40"},
    });

    // Wipe options arrive as a command argument and are stored as written.
    auto arg = command_arg_wipe_options(Json::parse(R"({"wipe_logs":true})"), "create_server_wipe_schedule");
    // The argument and command names are put in front of the reader's own message. There is no
    // position, since the argument is already a parsed value.
    EXPECT_EQ(arg.error(),
              "invalid args `wipe_options` for command `create_server_wipe_schedule`: missing field "
              "`wipe_saved_arks`");
    // The initialisers are positional and five of them are bools, so reordering the members would
    // still compile. Only the first is true, so the text below shows a move of `wipe_logs` but not
    // a swap among the other four.
    WipeOptions w{true, false, false, false, false, {}};
    // The empty list of database wipes is written as [] and not left out, so the stored text holds
    // all six keys.
    EXPECT_EQ(
        json_write_wipe_options(w),
        R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":false,"wipe_save_games":false,"wipe_crashes":false,"database_wipes":[]})");

    // A scheduled change sent to the pages carries its entries as an array, or null.
    Json change = Json::object();
    // No entries still adds the key, with null as its value, so a reader of the change can tell
    // null from an empty array.
    json_field_config_entries(change, std::nullopt);
    EXPECT_EQ(json_write(change), R"({"config_entries":null})");
    // The same object is used again on purpose: the second call must replace the null under
    // `config_entries`, not add a second key or leave the old value in place.
    json_field_config_entries(change, std::vector<ConfigEntry>{{"S", "k", "v", false}});
    EXPECT_EQ(json_write(change),
              R"({"config_entries":[{"section":"S","key":"k","value":"v","is_multikey":false}]})");

    // The tracking object keeps every profile's entry when another is added.
    auto tracking = json_read_text<ShutdownTracking>(
        R"({"p1":{"session_id":"a","executed_at":1},"p2":{"session_id":"b","executed_at":2}})");
    // This has to be an ASSERT, because the next statement dereferences the result.
    ASSERT_TRUE(tracking.ok()) << tracking.error();
    (*tracking)["p3"] = {"c", 3};
    // Both earlier entries must come through unchanged beside the new one. Losing one here would
    // mean that recording one profile's shutdown erases another's.
    EXPECT_EQ(
        json_write(to_json(*tracking)),
        R"({"p1":{"session_id":"a","executed_at":1},"p2":{"session_id":"b","executed_at":2},"p3":{"session_id":"c","executed_at":3}})");
}

// These records mix fixed fields with free-form content, and they differ in how an absent optional
// value is written: LegacyCommandLineArgument writes null, while PluginConfig leaves out
// `log_level`.
TEST(ModelEdges, ServerFiles) {
    // A bare member without braces. It is required, so a row that tests something else has to
    // include it or it would fail on the missing field instead.
    const std::string custom = R"("custom_arguments":{"question_mark_commands":[],"dash_commands":[]})";
    // Nothing is put between the two parts, so `head` must end with its own comma.
    auto user = [&](const std::string& head) { return "{" + head + custom + "}"; };
    // Inside the free-form `arguments` object keys come out sorted by byte value, so "SessionName"
    // precedes "n", and a repeated key keeps its last value: {"a":1,"a":2} becomes {"a":2}. An
    // enumeration is case-sensitive and may also be an object with a single key whose value is
    // null. With {"question":null,"dash":null} the error is at column 54, the end of the first
    // null, where the object should have closed. A byte order mark is refused at column 1.
    // PluginConfig accepts a missing `log_level` key, yet its array form still needs all three
    // positions.
    run({
        {from_text<UserCommandLineConfig>,
         user(R"("arguments":{"n":5,"o":{"b":[1],"a":null},"SessionName":"x"},)"),
         R"({"map_argument":null,"arguments":{"SessionName":"x","n":5,"o":{"a":null,"b":[1]}},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})"},
        {from_text<UserCommandLineConfig>,
         user(R"("map_argument":null,"arguments":{"a":1,"a":2},"extra":[],)"),
         R"({"map_argument":null,"arguments":{"a":2},"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})"},
        {from_text<UserCommandLineConfig>, R"({"map_argument":"m","arguments":{}})",
         "error: missing field `custom_arguments` at line 1 column 34"},
        {from_text<LegacyCommandLineConfig>, R"({"map_argument":"m","arguments":[]})",
         "error: missing field `custom_arguments` at line 1 column 34"},
        {from_text<UserCommandLineConfig>, "\xEF\xBB\xBF{}", "error: expected value at line 1 column 1"},
        {from_text<LegacyCommandLineArgument>, R"({"name":"a","enabled":true,"arg_type":"Dash"})",
         "error: unknown variant `Dash`, expected `dash` or `question` at line 1 column 44"},
        {from_text<LegacyCommandLineArgument>, R"({"name":"a","enabled":true,"arg_type":{"question":null}})",
         R"({"name":"a","enabled":true,"value":null,"description":null,"arg_type":"question","needs_quotes":null})"},
        {from_text<LegacyCommandLineArgument>, R"({"name":"a","enabled":true,"arg_type":{"question":1}})",
         "error: invalid type: integer `1`, expected unit at line 1 column 51"},
        {from_text<LegacyCommandLineArgument>,
         R"({"name":"a","enabled":true,"arg_type":{"question":null,"dash":null}})",
         "error: expected value at line 1 column 54"},
        {from_text<LegacyCommandLineArgument>, R"({"name":"a","enabled":true,"arg_type":5})",
         "error: expected value at line 1 column 39"},
        {from_text<LegacyCommandLineArgument>, R"(["a",true,"v"])",
         R"({"name":"a","enabled":true,"value":"v","description":null,"arg_type":null,"needs_quotes":null})"},
        {from_text<LegacyCommandLineArgument>, R"(["a",true])",
         "error: invalid length 2, expected struct LegacyCommandLineArgument with 6 elements at line 1 "
         "column 9"},
        {from_text<PluginConfig>, R"({"server_uuid":"u","token":"t","log_level":null})",
         R"({"server_uuid":"u","token":"t"})"},
        {from_text<PluginConfig>, R"(["u","t"])",
         "error: invalid length 2, expected struct PluginConfig with 3 elements at line 1 column 8"},
    });

    // A default-constructed config must already be writable. The expected text fixes the layout
    // too: two-space indentation, empty containers kept on one line, and no newline at the end.
    UserCommandLineConfig empty;
    EXPECT_EQ(write_user_command_line_config(empty),
              "{\n  \"map_argument\": null,\n  \"arguments\": {},\n  \"custom_arguments\": {\n"
              "    \"question_mark_commands\": [],\n    \"dash_commands\": []\n  }\n}");
    // Without a level the key is left out altogether, so the object closes after `token` with no
    // comma left behind.
    EXPECT_EQ(write_plugin_config({"u", "t", std::nullopt}),
              "{\n  \"server_uuid\": \"u\",\n  \"token\": \"t\"\n}");
    // With a level the key follows `token`, which then needs a comma. The pair of checks covers
    // both forms of the ending.
    EXPECT_EQ(write_plugin_config({"u", "t", "debug"}),
              "{\n  \"server_uuid\": \"u\",\n  \"token\": \"t\",\n  \"log_level\": \"debug\"\n}");
    // The helper parses its input as JSON, so the inner quotes belong to the text and make it a
    // JSON string. A bare enumeration is refused with the same words as one inside a record.
    EXPECT_EQ(from_value<CustomArgumentKind>(R"("Dash")"),
              "error: unknown variant `Dash`, expected `dash` or `question`");
}

// Covers both directions of the pipe, the responses read and the requests written, then the status
// event, whose two enumeration fields read and write the same variant names.
TEST(ModelEdges, PipeAndEvents) {
    const std::string player = R"({"character_name":"c","account_name":"a","eosid":"e"})";
    // The text before the player is 22 characters long, so a column inside the player is shifted
    // by 22. With `eosid` missing, the last character before the player's closing brace is its
    // 40th, which gives column 62.
    auto with_player = [](const std::string& p) { return R"({"ok":true,"players":[)" + p + "]}"; };
    // Reduces a response to its player list. "absent" covers both a missing key and null, and
    // stays distinct from "[]", which means that the list was sent and is empty.
    auto players_of = [](std::string_view line) {
        // Goes through the pipe's own entry point and not the generic text reader, so the rows
        // also fix what may follow the object on a line: a space and a carriage return are
        // accepted, a second object is not.
        auto r = parse_pipe_response(line);
        if (!r.ok()) return "error: " + r.error();
        return r->players ? json_write(to_json(*r->players)) : std::string("absent");
    };
    // A repeated record key is refused at the end of its second appearance, column 15 in
    // {"ok":true,"ok":false}. 12.0 is refused for an i32 although it is a whole number, because
    // the decimal point makes it a floating point value. A player given as an array may stop after
    // five values and the rest become null, but a PipeResponse array may not stop after one.
    // Unknown keys such as `extra` are ignored. A number in place of a status gives "expected
    // value" from text and "invalid type" from a parsed value, so the two readers are checked
    // separately.
    run({
        {from_text<PipeResponse>, R"({"ok":true})",
         R"({"ok":true,"request_id":null,"error":null,"server_uuid":null,"plugin":null,"proto":null,"players":null,"event":null,"gc_recent":null,"gc_duration_ms":null,"starting":null,"server_ready":null})"},
        {from_text<PipeResponse>, "{}", "error: missing field `ok` at line 1 column 1"},
        {from_text<PipeResponse>, R"({"ok":true,"ok":false})",
         "error: duplicate field `ok` at line 1 column 15"},
        {from_text<PipeResponse>, "[true]",
         "error: invalid length 1, expected struct PipeResponse with 12 elements at line 1 column 5"},
        {players_of, R"({"ok":true,"players":null})", "absent"},
        {players_of, R"({"ok":true,"players":[]})", "[]"},
        {players_of, with_player(R"({"character_name":"c","account_name":"a"})"),
         "error: missing field `eosid` at line 1 column 62"},
        {players_of, with_player(R"({"character_name":"c","account_name":"a","eosid":"e","level":12.0})"),
         "error: invalid type: floating point `12.0`, expected i32 at line 1 column 87"},
        {players_of, with_player(R"({"character_name":"c","account_name":"a","eosid":"e","level":"12"})"),
         "error: invalid type: string \"12\", expected i32 at line 1 column 87"},
        {players_of,
         with_player(R"({"character_name":"c","account_name":"a","eosid":"e","player_data_id":-1})"),
         "error: invalid value: integer `-1`, expected u64 at line 1 column 94"},
        {players_of, with_player(R"(["c","a","e",null,true])"),
         R"([{"character_name":"c","account_name":"a","eosid":"e","is_admin":null,"in_world":true,"tribe_name":null,"player_data_id":null,"level":null,"tribe_id":null,"is_tribe_admin":null,"total_engram_points":null,"free_engram_points":null,"tribe_owner_data_id":null,"tribe_member_count":null,"tribe_members":null,"tribe_member_names":null}])"},
        {players_of, R"({"ok":true,"event":"connected","extra":{"a":[1,2]}})", "absent"},
        {players_of, "{\"ok\":true} \r", "absent"},
        {players_of, R"({"ok":true} {"ok":true})", "error: trailing characters at line 1 column 13"},
        {from_text<ServerStatusEvent>,
         R"({"tracking_id":"t","old_status":"Offline","new_status":"Starting"})",
         "error: missing field `profile_name` at line 1 column 65"},
        {from_text<ServerStatusEvent>,
         R"({"tracking_id":"t","old_status":"online","new_status":"Online","profile_name":"p"})",
         "error: unknown variant `online`, expected one of `Offline`, `Starting`, `Online`, `Stopping`, "
         "`Updating`, "
         "`CheckingUpdates`, `Verifying` at line 1 column 40"},
        {from_text<ServerStatusEvent>,
         R"({"tracking_id":"t","old_status":{"Online":null},"new_status":{"Online":1},"profile_name":"p"})",
         "error: invalid type: integer `1`, expected unit at line 1 column 72"},
        {from_text<ServerStatusEvent>,
         R"({"tracking_id":"t","old_status":2,"new_status":"Online","profile_name":"p"})",
         "error: expected value at line 1 column 33"},
        {from_value<ServerStatus>, "2", "error: invalid type: integer `2`, expected string or map"},
    });

    // Without a message the key is left out, not written as null. The newline after the closing
    // brace is part of the returned string, since it ends the request.
    EXPECT_EQ(write_pipe_request("tok", "status", "id", std::nullopt),
              R"({"token":"tok","op":"status","request_id":"id"})"
              "\n");
    // The argument holds real quotes and a real line break, while the raw string expects them as
    // backslash escapes. An unescaped line break would split the request in two for a reader that
    // works line by line.
    EXPECT_EQ(write_pipe_request("tok", "broadcast", "id", "say \"hi\"\nnow"),
              R"({"token":"tok","op":"broadcast","request_id":"id","message":"say \"hi\"\nnow"})"
              "\n");
    // The checks below follow the usual text form of a version 4 UUID: 32 hexadecimal digits and
    // four hyphens.
    const std::string id = new_request_id();
    // Stops the test when the length is wrong, since the lines below index up to position 19.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    // The first digit of the third group holds the UUID version.
    EXPECT_EQ(id[14], '4');
    // The first digit of the fourth group holds the variant: its top two bits are 10, which leaves
    // 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    // Finds the first character outside the set, so npos means there is none. Upper-case digits
    // would fail here.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    // Compares with a second, fresh id. A fixed value would pass all the shape checks above and be
    // caught only here.
    EXPECT_NE(id, new_request_id());
    // The old and new status have the same type and are set by position, so swapping them would
    // compile. Two different values make a swap visible in the text.
    EXPECT_EQ(write_server_status_event({"t", ServerStatus::Stopping, ServerStatus::Offline, "p"}),
              R"({"tracking_id":"t","old_status":"Stopping","new_status":"Offline","profile_name":"p"})");
}

// These records are read from service replies that carry more than is kept, so the rows check
// which keys may be missing, which are ignored, and which are written under another name.
TEST(ModelEdges, WebServices) {
    // The members of a mod up to `authors`, without braces and with DL in place of the download
    // count. As `links` is not among them, a row can leave it out or set it to null.
    const std::string head =
        R"("id":1,"name":"n","summary":"s","downloadCount":DL,"dateCreated":"c","dateModified":"m","dateReleased":"r","authors":[])";
    // `tail` is added directly after `authors`, so unless it is empty it must start with a comma.
    auto mod = [&](const std::string& download, const std::string& tail) {
        std::string h = head;
        // The download count starts at column 58: 9 characters open the two objects and 48 lead up
        // to the value. So 1.5 and "5" with its quotes both end at column 60, and the 19 digits of
        // 9223372036854775808 end at column 76.
        return "{\"data\":{" + h.replace(h.find("DL"), 2, download) + tail + "}}";
    };
    const std::string links = R"(,"links":{"websiteUrl":"w"})";
    // Reports only the logo's presence and the file list, which keeps the outcomes short. "no
    // list" stands for a missing or null list, and [] for one that was sent empty.
    auto files_of = [](std::string_view body) {
        auto r = json_read_text<CurseForgeModResponse>(body);
        if (!r.ok()) return "error: " + r.error();
        return std::string(r->data.logo ? "logo " : "no logo ") +
               (r->data.latest_files ? json_write(to_json(*r->data.latest_files)) : "no list");
    };
    // The image is read from `image_468x60px` but written as `image_url`, so a sponsor's written
    // form cannot be read back. A row below confirms that `image_url` is refused on input.
    const std::string sponsor =
        R"({"name":"n","description":"d","url":"u","promo_code":"p","image_468x60px":"i","expires_at":"e"})";
    // A component status has a catch-all: "Operational" with a capital letter matches no variant
    // and becomes "unknown", as does {"partial":null}. The catch-all covers names only, so null in
    // place of the status, or a value other than null under the name, as in {"x":1}, is still
    // refused. 9223372036854775808 is one above the i64 maximum. The list of sponsors is read only
    // from `sponorships` and written as `sponsors`; both other spellings tried leave the field
    // missing. Asset sizes and the release author are ignored.
    run({
        {files_of, mod("5", links), "no logo no list"},
        {files_of, mod("5", links + R"(,"logo":null,"latestFiles":null)"), "no logo no list"},
        {files_of, mod("5", links + R"(,"logo":{"thumbnailUrl":"t","url":"u"},"latestFiles":[])"), "logo []"},
        {files_of, mod("5", links + R"(,"latestFiles":[{},{"fileSizeOnDisk":null},{"fileSizeOnDisk":7}])"),
         R"(no logo [{"fileSizeOnDisk":null},{"fileSizeOnDisk":null},{"fileSizeOnDisk":7}])"},
        {files_of, mod("1.5", links),
         "error: invalid type: floating point `1.5`, expected i64 at line 1 column 60"},
        {files_of, mod("\"5\"", links),
         "error: invalid type: string \"5\", expected i64 at line 1 column 60"},
        {files_of, mod("9223372036854775808", links),
         "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 76"},
        {files_of, mod("5", ""), "error: missing field `links` at line 1 column 127"},
        {files_of, mod("5", R"(,"links":null)"),
         "error: invalid type: null, expected struct CurseForgeLinks at line 1 column 140"},
        {from_text<StatusComponent>, R"({"id":"i","name":"n","status":"Operational"})",
         R"({"id":"i","name":"n","status":"unknown","description":null,"updated_at":null,"group_id":null})"},
        {from_text<StatusComponent>, R"({"id":"i","name":"n","status":{"partial":null}})",
         R"({"id":"i","name":"n","status":"unknown","description":null,"updated_at":null,"group_id":null})"},
        {from_text<StatusComponent>, R"({"id":"i","name":"n","status":{"major_outage":null}})",
         R"({"id":"i","name":"n","status":"major_outage","description":null,"updated_at":null,"group_id":null})"},
        {from_text<StatusComponent>, R"({"id":"i","name":"n","status":null})",
         "error: expected value at line 1 column 31"},
        {from_text<StatusComponent>, R"({"id":"i","name":"n","status":{"x":1}})",
         "error: invalid type: integer `1`, expected unit at line 1 column 36"},
        {from_value<StatusComponent>, R"({"id":"i","name":"n","status":{"x":1}})",
         "error: invalid type: integer `1`, expected unit"},
        {from_text<StatusComponent>, R"(["i","n","degraded_performance",null,"t"])",
         R"({"id":"i","name":"n","status":"degraded_performance","description":null,"updated_at":"t","group_id":null})"},
        {from_text<SponsorPartnerData>, R"({"sponorships":[)" + sponsor + R"(],"affiliates_partners":[]})",
         R"({"sponsors":[{"name":"n","description":"d","url":"u","promo_code":"p","image_url":"i","expires_at":"e"}],"affiliates_partners":[]})"},
        {from_text<SponsorPartnerData>, R"({"sponsors":[],"affiliates_partners":[]})",
         "error: missing field `sponorships` at line 1 column 39"},
        {from_text<SponsorPartnerData>, R"({"sponsorships":[],"affiliates_partners":[]})",
         "error: missing field `sponorships` at line 1 column 43"},
        {from_text<Sponsor>,
         R"({"name":"n","description":"d","url":"u","promo_code":"p","image_url":"i","expires_at":"e"})",
         "error: missing field `image_468x60px` at line 1 column 89"},
        {from_text<Sponsor>,
         R"({"name":"n","description":"d","url":"u","promo_code":"p","image_468x60px":"i"})",
         "error: missing field `expires_at` at line 1 column 77"},
        {from_text<AffiliatePartner>, R"(["n","d","u","i","p","l"])",
         R"({"name":"n","description":"d","url":"u","image_url":"i","promo_code":"p","promo_link":"l"})"},
        {from_text<std::vector<GitHubRelease>>,
         R"([{"tag_name":"v1","name":null,"prerelease":true,"draft":false,"assets":[{"name":"a","browser_download_url":"b","size":3}],"author":{"login":"x"}}])",
         R"([{"tag_name":"v1","name":null,"body":null,"prerelease":true,"draft":false,"published_at":null,"assets":[{"name":"a","browser_download_url":"b"}]}])"},
    });
    // No ids still gives an object with an empty array; the key is not dropped.
    EXPECT_EQ(json_write_mod_ids_request({}), R"({"modIds":[]})");
    // Ids keep their order and are written as plain numbers, the negative one included.
    EXPECT_EQ(json_write_mod_ids_request({{928708, -1}}), R"({"modIds":[928708,-1]})");
    Json status = Json::object();
    // The helper chooses the key "status" itself and writes the variant's lower-case name with an
    // underscore, not the enumerator's spelling.
    json_field_component_status(status, ComponentStatus::UnderMaintenance);
    EXPECT_EQ(json_write(status), R"({"status":"under_maintenance"})");
}

// All of these are read from parsed values, so no message has a position. Create and update
// requests are set side by side because a key that may be left out of one can be required, or
// written as null, in the other.
TEST(ModelEdges, ScheduleRconAlertRequests) {
    // Used in inputs and in an expected text alike. It has no comma at either end, so each use
    // supplies the separators around it.
    const std::string days =
        R"("monday":true,"tuesday":true,"wednesday":true,"thursday":true,"friday":true,"saturday":true,"sunday":true)";
    // A create request without a schedule type is written as "weekly" with an empty value, but an
    // explicit null for that value is refused. An update request of {} is accepted, with every
    // field null. 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits, so it
    // must be refused. Numbers and strings are not converted into each other in either direction.
    // ScheduleCommandRequest may stop after six array values, while UpdateScheduleCommandRequest
    // needs all nine, so eight values fail with "invalid length 8". Weights may be negative but
    // not fractional.
    run({
        {from_value<CreateAutomatedRestartRequest>,
         R"({"profile_uuid":"u","enabled":true,"restart_time":"04:00",)" + days +
             R"(,"skip_if_offline":false})",
         R"({"profile_uuid":"u","enabled":true,"schedule_type":"weekly","schedule_value":"","restart_time":"04:00",)" +
             days + R"(,"reason":null,"skip_if_offline":false,"update_before_start":false})"},
        {from_value<UpdateAutomatedRestartRequest>, R"({"schedule_type":"Weekly"})",
         "error: unknown variant `Weekly`, expected one of `weekly`, `interval`, `daily`, `cron`"},
        {from_value<UpdateAutomatedRestartRequest>, R"({"schedule_type":5})",
         "error: invalid type: integer `5`, expected string or map"},
        {from_value<ScheduleType>, R"({"daily":null})", R"("daily")"},
        {from_value<CreateAutomatedShutdownRequest>,
         R"({"profile_uuid":"u","enabled":true,"schedule_value":null,"shutdown_time":"t",)" + days + "}",
         "error: invalid type: null, expected a string"},
        {from_value<UpdateAutomatedShutdownRequest>, "{}",
         R"({"enabled":null,"schedule_type":null,"schedule_value":null,"shutdown_time":null,"monday":null,"tuesday":null,"wednesday":null,"thursday":null,"friday":null,"saturday":null,"sunday":null,"reason":null,"check_for_updates":null})"},
        {from_value<UpdateCrashDetectionSettingsRequest>,
         R"({"enabled":true,"check_interval_secs":1,"auto_restart_enabled":true,"max_restart_attempts":4294967296})",
         "error: invalid value: integer `4294967296`, expected i32"},
        {from_value<CreateScheduledEventRequest>, R"({"name":"n","mod_ids":[],"start_datetime":1.5})",
         "error: invalid type: floating point `1.5`, expected i64"},
        {from_value<CreateCommandPoolRequest>,
         R"({"name":"p","min_commands":1,"max_commands":1,"grace_period_ms":null,"items":[]})",
         "error: invalid type: null, expected i64"},
        {from_value<CreateCommandPoolRequest>,
         R"({"name":"p","min_commands":1,"max_commands":1,"items":[{"command":"a","weight":-2},{"command":"b","weight":0.5}]})",
         "error: invalid type: floating point `0.5`, expected i64"},
        {from_value<ScheduleCommandRequest>, R"(["c","t",null,null,"once","x"])",
         R"({"command":"c","target_type":"t","profile_uuids":null,"server_group_id":null,"schedule_type":"once","schedule_value":"x","save_world_before_execute":false,"command_pool_id":null})"},
        {from_value<UpdateScheduleCommandRequest>, R"([1,"c","t",null,null,"once","x",false])",
         "error: invalid length 8, expected struct UpdateScheduleCommandRequest with 9 elements"},
        {from_value<CreatePresetRequest>, R"({"id":4,"name":"n","command":"c"})",
         R"({"name":"n","command":"c","description":null})"},
        {from_value<PlayerSyncData>,
         R"({"name":"n","eosid":"e","server_uuid":"u","server_name":"s","last_seen":"1700000000"})",
         "error: invalid type: string \"1700000000\", expected i64"},
        {from_value<UpdateDiscordAppearanceRequest>,
         R"({"custom_appearance_enabled":true,"format_mode":"embed","embed_include_timestamp":true,"embed_settings":{}})",
         "error: invalid type: map, expected a string"},
        {from_value<UnbanPlayerRequest>, R"({"eosid":"e","server_uuids":["a"]})",
         "error: invalid type: sequence, expected a string"},
        {from_value<UpdateDiscordSettingsRequest>,
         R"({"enabled":true,"channel_id":123,"use_slash_commands":true,"panel_update_interval_secs":60})",
         "error: invalid type: integer `123`, expected a string"},
        {from_value<WhitelistSaveRequest>, R"({"allowed_cheaters":[],"players_no_check_win64":["a"]})",
         R"({"allowed_cheaters":[],"players_no_check_win64":["a"],"players_no_check_platform":[],"players_exclusive_join_win64":[]})"},
        {from_value<std::vector<CosmeticEntry>>, R"([{"mod_id":"1","enable_dynamic_download":true}])",
         "error: missing field `allow_non_data_only`"},
    });
}

}  // namespace
}  // namespace vam::test
