/*
 * Answers any request path with status 200 and the same built-in HTML page; the parameter is left
 * unnamed because the path is not read.
 */
#include "shell/static_files.hpp"

namespace vam::shell {

namespace {
constexpr std::string_view kPlaceholderPage = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Server manager</title></head>
<body>
<p>The server manager is running. Its pages are not part of this build yet.</p>
</body>
</html>
)";
}  // namespace

StaticResponse serve_static(std::string_view) {
    return StaticResponse{200, "text/html; charset=utf-8", std::string(kPlaceholderPage)};
}

}  // namespace vam::shell
