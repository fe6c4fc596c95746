// "plugin:dialog|open" answers the folder the shell's chooser gives, null for a cancelled one. The
// headless shell takes its answers from the file a test names, one line per pick, and cancels
// once the file has no more lines.
#include <gtest/gtest.h>

#include <future>

#include "../support/temp_dir.hpp"
#include "ipc/command.hpp"
#include "model/json.hpp"
#include "platform/environment.hpp"
#include "shell/dialog_plugins.hpp"

namespace vam {
namespace {

class DialogOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::write_file(answers, "/srv/first server\n\n/srv/third\r\n");
        ASSERT_TRUE(platform::set_env(shell::kFolderAnswersVariable, answers.string()).ok());
        window = shell::make_headless_shell({});
        ASSERT_TRUE(platform::unset_env(shell::kFolderAnswersVariable).ok());
        shell::add_dialog_plugins(plugins, window);
    }

    std::string open(const std::string& args) {
        std::promise<ipc::Reply> p;
        ipc::Invocation inv{"plugin:dialog|open", json_parse_value(args).value(), {}};
        if (!plugins.handle(std::move(inv), [&](ipc::Reply r) { p.set_value(std::move(r)); }))
            return "not found";
        auto r = p.get_future().get();
        return (r.ok ? "ok " : "error ") + r.body;
    }

    testing::TempDir dir{"folder-dialog"};
    std::filesystem::path answers = dir / "answers.txt";
    std::shared_ptr<shell::WindowShell> window;
    shell::ShellPlugins plugins;
};

TEST_F(DialogOpen, AnswersTheScriptedFoldersInOrderThenCancels) {
    const std::string pick = R"({"directory":true,"title":"Select","defaultPath":"/srv"})";
    EXPECT_EQ(open(pick), R"(ok "/srv/first server")");
    EXPECT_EQ(open(pick), "ok null");
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/third")");
    EXPECT_EQ(open(pick), "ok null");
    // A line added while the application runs is the next answer.
    testing::write_file(answers, "/srv/first server\n\n/srv/third\r\n/srv/fourth\n");
    EXPECT_EQ(open(pick), R"(ok "/srv/fourth")");
}

TEST_F(DialogOpen, RefusesFilesSeveralFoldersAndBadArgumentsWithoutUsingAnAnswer) {
    EXPECT_EQ(open(R"({"title":"Pick a file"})"), R"(error "Only the choice of one folder is supported")");
    EXPECT_EQ(open(R"({"directory":true,"multiple":true})"),
              R"(error "Only the choice of one folder is supported")");
    EXPECT_EQ(open(R"({"directory":true,"title":7})").rfind("error \"invalid args `title`", 0), 0u);
    EXPECT_EQ(open(R"({"directory":true})"), R"(ok "/srv/first server")");
}

TEST(DialogOpenWithoutAnswers, IsCancelled) {
    shell::ShellPlugins plugins;
    shell::add_dialog_plugins(plugins, shell::make_headless_shell({}));
    std::promise<ipc::Reply> p;
    ASSERT_TRUE(plugins.handle({"plugin:dialog|open", json_parse_value(R"({"directory":true})").value(), {}},
                               [&](ipc::Reply r) { p.set_value(std::move(r)); }));
    EXPECT_EQ(p.get_future().get().body, "null");
}

}  // namespace
}  // namespace vam
