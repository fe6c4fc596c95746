#include "commands/steamcmd_commands/robocopy_progress.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/error_text.hpp"
#include "platform/child_process.hpp"
#include "utils/console.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyingFiles = "Copying files... ";
constexpr std::string_view kCopiedWords[] = {"New File", "Newer", "Older", "Changed", "Extra File"};

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// With every "," taken out: an optional "+", then digits only, within 64 bits.
std::optional<std::uint64_t> parse_u64_without_commas(std::string_view s) {
    std::uint64_t v = 0;
    bool first = true, any = false;
    for (char c : s) {
        if (c == ',') continue;
        if (c == '+' && first) {
            first = false;
            continue;
        }
        first = false;
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
        any = true;
    }
    if (!any) return std::nullopt;
    return v;
}

std::optional<double> parse_f64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

struct Unit {
    std::string_view suffix;
    int shift;
    std::string_view label;
};
constexpr Unit kByteUnits[] = {{" t", 40, " TB"}, {" g", 30, " GB"}, {" m", 20, " MB"}, {" k", 10, " KB"}};
constexpr Unit kLabelUnits[] = {{" m", 20, " MB"}, {" g", 30, " GB"}, {" k", 10, " KB"}, {" t", 40, " TB"}};

std::uint64_t saturating(double v) {
    if (!(v > 0)) return 0;  // negative and NaN
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::string one_decimal(double v, std::string_view unit) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1).ptr;
    std::string out(buf, end);
    out += unit;
    return out;
}

// What follows the source folder, without leading separators, and then only its last component.
std::string_view display_name(std::string_view path, std::string_view source_text) {
    if (!source_text.empty() && starts_with(path, source_text)) path.remove_prefix(source_text.size());
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (auto b = path.rfind('\\'); b != std::string_view::npos) return path.substr(b + 1);
    if (auto f = path.rfind('/'); f != std::string_view::npos) return path.substr(f + 1);
    return path;
}

}  // namespace

std::uint64_t robocopy_size_bytes(std::string_view size_text) {
    if (size_text.size() >= 2) {
        const auto tail = size_text.substr(size_text.size() - 2);
        for (const auto& u : kByteUnits) {
            if (tail != u.suffix) continue;
            if (auto v = parse_f64(size_text.substr(0, size_text.size() - 2)))
                return saturating(*v * std::ldexp(1.0, u.shift));
            break;
        }
    }
    return parse_u64_without_commas(size_text).value_or(0);
}

std::string robocopy_size_label(std::string_view size_text) {
    if (size_text.size() >= 2) {
        const auto tail = size_text.substr(size_text.size() - 2);
        for (const auto& u : kLabelUnits)
            if (tail == u.suffix)
                return std::string(size_text.substr(0, size_text.size() - 2)) + std::string(u.label);
    }
    auto n = parse_u64_without_commas(size_text);
    if (!n) return std::string(size_text);
    return byte_count_label(*n);
}

std::string byte_count_label(std::uint64_t n) {
    const double d = static_cast<double>(n);
    if (n >= 1073741824ull) return one_decimal(d / 1073741824.0, " GB");
    if (n >= 1048576ull) return one_decimal(d / 1048576.0, " MB");
    if (n >= 1024ull) return one_decimal(d / 1024.0, " KB");
    return std::to_string(n) + " B";
}

bool is_listed_file_line(std::string_view trimmed) {
    if (starts_with(trimmed, "*EXTRA File")) return true;
    for (auto w : kCopiedWords)
        if (starts_with(trimmed, w)) return true;
    return false;
}

CopyProgress::CopyProgress(const InstallEvents& events, std::string source_text, std::uint64_t total_files)
    : events_(events),
      message_(kCopyingFiles),
      total_text_("/" + std::to_string(total_files)),
      source_text_(std::move(source_text)),
      total_(total_files) {}

void CopyProgress::on_line(std::string_view line) {
    const std::string_view t = trim_whitespace(line);
    if (t.empty()) return;
    console_ += "robocopy: ";
    console_ += t;
    console_ += '\n';
    if (console_.size() >= 32768 ||
        std::chrono::steady_clock::now() - console_since_ >= std::chrono::milliseconds(200))
        flush_console();
    if (t.find("Dir") != std::string_view::npos || starts_with(t, "*EXTRA")) return;
    bool file_line = false;
    for (auto w : kCopiedWords) file_line = file_line || starts_with(t, w);
    if (!file_line) return;
    ++copied_;
    if (auto tab = t.find('\t'); tab != std::string_view::npos) {
        const std::string_view rest = trim_whitespace(t.substr(tab + 1));
        const auto last = rest.rfind('\t');
        if (last == std::string_view::npos) {
            events_.log_line(rest, "stdout");
        } else {
            const std::string_view size = trim_whitespace(rest.substr(0, last));
            const std::string_view path = trim_whitespace(rest.substr(last + 1));
            bytes_ += robocopy_size_bytes(size);
            line_ = display_name(path, source_text_);
            line_ += " (";
            line_ += robocopy_size_label(size);
            line_ += ')';
            events_.log_line(line_, "stdout");
        }
    }
    float value = 85.0f;
    if (total_ != 0) value = static_cast<float>(copied_) / static_cast<float>(total_) * 20.0f + 75.0f;
    if (value > 95.0f) value = 95.0f;
    message_.resize(kCopyingFiles.size());
    char digits[24];
    message_.append(digits, std::to_chars(digits, digits + sizeof digits, copied_).ptr);
    message_ += total_text_;
    events_.progress_percent("Installing Server", value, message_);
}

void CopyProgress::flush_console() {
    if (!console_.empty()) {
        console_.pop_back();  // the writer ends the block with its own line feed
        print_line_out(console_);
        console_.clear();
    }
    console_since_ = std::chrono::steady_clock::now();
}

void CopyProgress::finish() {
    flush_console();
    events_.log_line("Copied " + std::to_string(copied_) + " files (" + byte_count_label(bytes_) + ")",
                     "stdout");
}

Status robocopy_with_progress(const fs::path& source, const fs::path& destination,
                              const InstallEvents& events, const SteamCmdLimits& limits) {
    print_line_out("Copying directory with robocopy from " + source.string() + " to " + destination.string());
    std::error_code ec;
    (void)fs::status(source, ec);
    if (ec || !fs::exists(source, ec)) return err("Source directory does not exist: " + source.string());

    platform::ChildCommand listing{
        "robocopy", {source.string(), destination.string(), "/E", "/L", "/NP", "/NJH", "/NJS", "/NDL"}};
    listing.timeout = limits.copy_total;
    auto listed = platform::run_child(listing);
    if (!listed.ok()) return err("Failed to count files with robocopy: " + listed.error());
    if (listed->timed_out) return err(kCopyTimedOut);
    std::uint64_t total = 0;
    std::string_view text = listed->stdout_text;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_listed_file_line(trim_whitespace(line))) ++total;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    print_line_out("Total files to copy: " + std::to_string(total));

    platform::ChildCommand copy{"robocopy",
                                {source.string(), destination.string(), "/E", "/NP", "/NJH", "/NJS", "/NDL"}};
    CopyProgress progress(events, source.string(), total);
    std::string stderr_text;
    platform::StreamLimits run_limits;
    run_limits.total = limits.copy_total;
    run_limits.tick = limits.tick;
    auto run = platform::run_streamed(copy, run_limits, [&](const platform::ReaderMessage& msg) {
        if (msg.kind == platform::ReaderMessage::Kind::StdoutLine) {
            progress.on_line(msg.line);
        } else {
            if (!stderr_text.empty()) stderr_text += '\n';
            stderr_text += msg.line;
        }
    });
    if (!run.ok()) return err("Failed to execute robocopy: " + run.error());
    if (run->end == platform::StreamedRun::End::TotalLimit) return err(kCopyTimedOut);
    progress.finish();
    if (run->end == platform::StreamedRun::End::PollFailed)
        return err("Failed to wait for robocopy completion: " + run->poll_error);
    if (!run->exit_code)
        return err("robocopy was ended by a signal\nSTDERR: " + std::string(trim_whitespace(stderr_text)));
    const int code = *run->exit_code;
    if (code > 7)
        return err("robocopy failed with exit code " + std::to_string(code) +
                   "\nSTDERR: " + std::string(trim_whitespace(stderr_text)));
    events.progress("Installing Server", 95, "File copy complete");
    print_line_out("robocopy completed successfully (exit code: " + std::to_string(code) + ")");
    return {};
}

}  // namespace vam::commands::steamcmd_commands
