// The pages' dialogs through the shell's plugins. The headless shell takes the choosers' answers
// from one file and the questions' from another, one line per dialog, and cancels (or answers
// "no") once its file has no more lines; with no file named it has no dialog to show.
#include <gtest/gtest.h>

#include <future>

#include "../support/temp_dir.hpp"
#include "ipc/command.hpp"
#include "model/json.hpp"
#include "platform/environment.hpp"
#include "shell/dialog_plugins.hpp"

namespace vam {
namespace {

// Runs one plugin operation and waits for its reply. `args` has to be valid JSON, since the parse
// result is unwrapped without a check. When `handle` returns false no reply is awaited; otherwise
// the future blocks until the callback has set the promise, which keeps the captured local alive
// long enough. Outcome and raw body are joined, so a cancelled chooser reads `ok null`.
std::string call(const shell::ShellPlugins& plugins, const std::string& op, const std::string& args) {
    std::promise<ipc::Reply> p;
    ipc::Invocation inv{op, json_parse_value(args).value(), {}};
    if (!plugins.handle(std::move(inv), [&](ipc::Reply r) { p.set_value(std::move(r)); })) return "not found";
    auto r = p.get_future().get();
    return (r.ok ? "ok " : "error ") + r.body;
}

class Dialogs : public ::testing::Test {
  protected:
    // The variables are set only around `make_headless_shell`, so the shell has to take the file
    // names while it is being made. Unsetting them afterwards keeps them from reaching later tests
    // in this process, such as the one that expects no dialogs at all.
    void SetUp() override {
        // Three lines for the choosers: a path with a space, an empty line that stands for a
        // cancel, and a path ending in CRLF whose carriage return must not reach the answer.
        testing::write_file(choices, "/srv/first server\n\n/srv/third\r\n");
        testing::write_file(questions, "yes\nno\n");
        ASSERT_TRUE(platform::set_env(shell::kFolderAnswersVariable, choices.string()).ok());
        ASSERT_TRUE(platform::set_env(shell::kQuestionAnswersVariable, questions.string()).ok());
        window = shell::make_headless_shell({});
        ASSERT_TRUE(platform::unset_env(shell::kFolderAnswersVariable).ok());
        ASSERT_TRUE(platform::unset_env(shell::kQuestionAnswersVariable).ok());
        shell::add_dialog_plugins(plugins, window);
    }

    std::string open(const std::string& args) { return call(plugins, "plugin:dialog|open", args); }

    // Declared before the two paths because their initialisers use it, and members are initialised
    // in declaration order.
    testing::TempDir dir{"shell-dialogs"};
    std::filesystem::path choices = dir / "choices.txt";
    std::filesystem::path questions = dir / "questions.txt";
    std::shared_ptr<shell::WindowShell> window;
    shell::ShellPlugins plugins;
};

TEST_F(Dialogs, SayWhichDialogsTheyAnswerWithoutUsingAnAnswer) {
    EXPECT_EQ(call(plugins, "plugin:dialog|native", "{}"), R"(ok {"ask":true,"open":true,"save":true})");
    // Still the first line of the file, so asking which dialogs exist consumed nothing.
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/first server")");
}

TEST_F(Dialogs, FolderChooserAnswersTheScriptedFoldersInOrderThenCancels) {
    const std::string pick = R"({"directory":true,"title":"Select","defaultPath":"/srv"})";
    EXPECT_EQ(open(pick), R"(ok "/srv/first server")");
    EXPECT_EQ(open(pick), "ok null");
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/third")");
    // All three lines are used up by now, and this cancel does not count as a line. That is why
    // the rewritten file below continues at its fourth line instead of starting over or skipping
    // one.
    EXPECT_EQ(open(pick), "ok null");
    // A line added while the application runs is the next answer.
    testing::write_file(choices, "/srv/first server\n\n/srv/third\r\n/srv/fourth\n");
    EXPECT_EQ(open(pick), R"(ok "/srv/fourth")");
}

TEST_F(Dialogs, FileAndSaveChoosersAnswerAPathAListOrNull) {
    // Open and save draw on this one file in turn. A tab separates the paths within a line: lines
    // one and two hold two files each, line three cancels, line four is the save path and line
    // five cancels again.
    testing::write_file(choices, "/srv/a.json\t/srv/b.json\n/srv/a.json\t/srv/b.json\n\n/srv/out.zip\n\n");
    const std::string filters = R"("filters":[{"name":"JSON","extensions":["json"]}])";
    EXPECT_EQ(open(R"({"multiple":true,)" + filters + "}"), R"(ok ["/srv/a.json","/srv/b.json"])");
    // One file asked: the first of the line.
    EXPECT_EQ(open(R"({"directory":false,"title":"Import",)" + filters + "}"), R"(ok "/srv/a.json")");
    // Cancelling a multiple choice gives null, not an empty list.
    EXPECT_EQ(open(R"({"multiple":true})"), "ok null");
    const std::string save = R"({"title":"Export","defaultPath":"/srv/backup.zip"})";
    EXPECT_EQ(call(plugins, "plugin:dialog|save", save), R"(ok "/srv/out.zip")");
    EXPECT_EQ(call(plugins, "plugin:dialog|save", save), "ok null");
    // The file has no more lines: cancelled.
    EXPECT_EQ(call(plugins, "plugin:dialog|save", save), "ok null");
}

TEST_F(Dialogs, QuestionsTakeTheirOwnAnswersThenSayNo) {
    const std::string ask =
        R"({"title":"Restart?","kind":"warning","message":"Sure?","okLabel":"Yes","cancelLabel":"No"})";
    EXPECT_EQ(call(plugins, "plugin:dialog|ask", ask), "ok true");
    // Takes the `no` line, and also shows that kind and button labels may be left out. The third
    // question finds no line and gets the same answer.
    EXPECT_EQ(call(plugins, "plugin:dialog|ask", R"({"title":"Again?","message":"?"})"), "ok false");
    EXPECT_EQ(call(plugins, "plugin:dialog|ask", ask), "ok false");
    // The questions used none of the choosers' answers.
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/first server")");
}

TEST_F(Dialogs, RefuseArgumentsOfTheWrongTypeWithoutUsingAnAnswer) {
    struct Case {
        const char* op;
        const char* args;
        const char* error_start;
    };
    // The first case gives the whole error; the others stop after the argument's name, so the
    // wording that follows is free to vary. A bad entry deep inside `filters` is still reported
    // under `filters`.
    const Case cases[] = {
        {"plugin:dialog|open", R"({"directory":true,"multiple":true})",
         R"(error "Only the choice of one folder is supported")"},
        {"plugin:dialog|open", R"({"directory":true,"title":7})", "error \"invalid args `title`"},
        {"plugin:dialog|open", R"({"multiple":"yes"})", "error \"invalid args `multiple`"},
        {"plugin:dialog|open", R"({"filters":"json"})", "error \"invalid args `filters`"},
        {"plugin:dialog|open", R"({"filters":[{"name":"JSON","extensions":[1]}]})",
         "error \"invalid args `filters`"},
        {"plugin:dialog|save", R"({"defaultPath":false})", "error \"invalid args `defaultPath`"},
        {"plugin:dialog|ask", R"({"message":["x"]})", "error \"invalid args `message`"},
        {"plugin:dialog|ask", R"({"message":"x","kind":"loud"})", "error \"invalid args `kind`"},
    };
    for (const auto& c : cases) {
        const auto got = call(plugins, c.op, c.args);
        // `rfind` from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(got.rfind(c.error_start, 0), 0u) << c.op << " " << c.args << ": " << got;
    }
    // After eight refusals both files must still be at their first line, one checked through each
    // kind of dialog.
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/first server")");
    EXPECT_EQ(call(plugins, "plugin:dialog|ask", R"({"message":"x"})"), "ok true");
}

TEST(DialogsWithoutAnswers, SayNoNativeDialogIsAvailable) {
    shell::ShellPlugins plugins;
    shell::add_dialog_plugins(plugins, shell::make_headless_shell({}));
    EXPECT_EQ(call(plugins, "plugin:dialog|native", "{}"), R"(ok {"ask":false,"open":false,"save":false})");
    // An error rather than `ok null`, so a page can tell a missing dialog from a cancelled one.
    const std::string none = R"(error "No native dialog is available")";
    EXPECT_EQ(call(plugins, "plugin:dialog|open", R"({"directory":true})"), none);
    EXPECT_EQ(call(plugins, "plugin:dialog|open", R"({"multiple":true})"), none);
    EXPECT_EQ(call(plugins, "plugin:dialog|save", R"({})"), none);
    EXPECT_EQ(call(plugins, "plugin:dialog|ask", R"({"message":"x"})"), none);
}

}  // namespace
}  // namespace vam
