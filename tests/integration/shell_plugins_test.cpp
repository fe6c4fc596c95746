// "plugin:shell|open" hands web and mail addresses to the desktop's opener (a stand-in on PATH
// here) as its one argument, and refuses every other kind of address without starting anything.
#include <gtest/gtest.h>

#include <future>

#include "../support/running_app.hpp"
#include "ipc/command.hpp"
#include "model/json.hpp"
#include "platform/environment.hpp"
#include "shell/shell_plugins.hpp"

namespace vam {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::read_file;

class ShellOpen : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_path = platform::get_env("PATH").value_or("/usr/bin:/bin");
        // Adds the number of its arguments, then each on a line of its own, to "args".
        testing::write_file(dir / "xdg-open",
                            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$(dirname \"$0\")/args\"\n");
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        ASSERT_TRUE(platform::set_env("PATH", dir.path().string() + ":" + saved_path).ok());
        shell::add_shell_plugins(plugins);
    }
    void TearDown() override { (void)platform::set_env("PATH", saved_path); }

    std::string open(const std::string& args) {
        std::promise<ipc::Reply> p;
        ipc::Invocation inv{"plugin:shell|open", json_parse_value(args).value(), {}};
        if (!plugins.handle(std::move(inv), [&](ipc::Reply r) { p.set_value(std::move(r)); }))
            return "not found";
        auto r = p.get_future().get();
        return (r.ok ? "ok " : "error ") + r.body;
    }

    // Everything the opener was started with so far, once `last` has arrived.
    std::string opened_until(const std::string& last) {
        eventually([&] {
            const std::string text = read_file(dir / "args");
            return text.size() >= last.size() + 1 &&
                   text.compare(text.size() - last.size() - 1, last.size(), last) == 0;
        });
        return read_file(dir / "args");
    }

    std::string saved_path;
    testing::TempDir dir{"opener"};
    shell::ShellPlugins plugins;
};

TEST_F(ShellOpen, AWebOrMailAddressReachesTheOpenerAsOneArgument) {
    const std::string address = "https://example.com/a b?x=1&y=$(id);z='q'";
    EXPECT_EQ(open(json_write(Json{{"path", address}})), "ok null");
    EXPECT_EQ(opened_until(address), "1\n" + address + "\n");
    EXPECT_EQ(open(R"({"path":"mailto:ops@example.com"})"), "ok null");
    EXPECT_EQ(opened_until("mailto:ops@example.com"), "1\n" + address + "\n1\nmailto:ops@example.com\n");
}

TEST_F(ShellOpen, OtherAddressesAndBadArgumentsAreRefused) {
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "--help",
                                "tel:+441234567", "https://", ""}) {
        EXPECT_EQ(
            open(json_write(Json{{"path", address}})),
            std::string("error \"Only http, https and mailto addresses can be opened: ") + address + "\"");
    }
    EXPECT_EQ(
        open("{}"),
        R"(error "invalid args `path` for command `plugin:shell|open`: command plugin:shell|open missing required key path")");
    EXPECT_EQ(open(R"({"path":7})").rfind("error \"invalid args `path` for command `plugin:shell|open`: ", 0),
              0u);
    // The opener's first start is the next good address.
    EXPECT_EQ(open(R"({"path":"http://example.com/"})"), "ok null");
    EXPECT_EQ(opened_until("http://example.com/"), "1\nhttp://example.com/\n");
}

TEST_F(ShellOpen, AMissingOpenerIsReported) {
    ASSERT_TRUE(platform::set_env("PATH", dir.path().string()).ok());
    fs::remove(dir / "xdg-open");
    const std::string reply = open(R"({"path":"https://example.com/"})");
    EXPECT_EQ(reply.rfind("error \"Failed to open https://example.com/: ", 0), 0u) << reply;
}

}  // namespace
}  // namespace vam
