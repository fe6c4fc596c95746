// Build-time tool: compresses the exported pages with Brotli and writes them, together with the
// application context and the window's permission set, as a C++ source of constant tables.
// The output depends only on the inputs (sorted paths, fixed compression settings), so an
// unchanged export gives a byte-identical source and no rebuild.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// Binary mode keeps the bytes as they are on disk, without line-end translation on Windows. Pages
// need this, and so does the comparison with the previous output in main. An empty file gives an
// empty string; one that can't be opened throws.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string compress(const std::string& data) {
    // The encoder writes into a fixed buffer, so it is sized for Brotli's worst case, where the
    // data does not shrink.
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
    // Goes in as the buffer's capacity and comes back as the number of bytes written; only that
    // many are returned.
    size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &out_size, out.data()))
        throw std::runtime_error("Brotli compression failed");
    return std::string(reinterpret_cast<const char*>(out.data()), out_size);
}

// A C++ string literal that holds any bytes. Octal escapes of three digits never swallow a
// following digit, and the literal is split into short lines.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    // Counts characters of source text, not input bytes: a newline byte becomes \012 and adds 4.
    // The break comes before the next byte, so an escape is never cut in two.
    size_t line = 0;
    for (unsigned char c : bytes) {
        if (line >= 100) {
            out += "\"\n    \"";
            line = 0;
        }
        // A question mark is left out of the plain characters below and written in octal, so that
        // no two in a row can start a trigraph.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            line += 2;
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
            line += 1;
        } else {
            // The unsigned loop variable keeps the value within 0 to 255, so the longest escape is
            // \377: four characters and the terminator.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
            line += 4;
        }
    }
    out += "\"";
    return out;
}

// Sets a value at a dotted path ("plugins.updater.pubkey"); numeric parts index arrays.
void set_path(ordered_json& root, const std::string& dotted, const ordered_json& value) {
    ordered_json* node = &root;
    std::stringstream ss(dotted);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, '.')) parts.push_back(part);
    // Walks down one part at a time. A missing key is created on the way, and a null node becomes
    // an object. A parent that is a plain value, such as a string, makes the JSON library throw.
    // An empty path has no parts and changes nothing.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& k = parts[i];
        bool last = i + 1 == parts.size();
        // Digits index only when the current node is already an array; under an object, "0" is an
        // ordinary key. An index past the end of an array extends it with nulls.
        ordered_json* next;
        if (!k.empty() && std::all_of(k.begin(), k.end(), ::isdigit) && node->is_array())
            next = &(*node)[std::stoul(k)];
        else
            next = &(*node)[k];
        if (last) *next = value;
        node = next;
    }
}

// Exit code 2 means a wrong command line; failures while working end with 1.
int usage() {
    std::cerr << "usage: embed_pages --dist DIR --context FILE --permissions FILE --out FILE "
                 "[--set KEY=VALUE]... [--set-file KEY=FILE]...\n";
    return 2;
}

}  // namespace

// The try block covers the whole body, so an exception from a helper, the JSON parser or the file
// system ends in the one handler at the bottom.
int main(int argc, char** argv) try {
    fs::path dist, context_file, permissions_file, out_file;
    std::vector<std::pair<std::string, std::string>> sets;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own index forward, so the value taken here is not read again as an
        // option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
            return argv[++i];
        };
        if (a == "--dist")
            dist = next();
        else if (a == "--context")
            context_file = next();
        else if (a == "--permissions")
            permissions_file = next();
        else if (a == "--out")
            out_file = next();
        else if (a == "--set") {
            std::string kv = next();
            // Splits at the first equals sign, so the value may hold more of them: a.b=c=d sets
            // a.b to c=d.
            auto eq = kv.find('=');
            if (eq == std::string::npos) return usage();
            sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--set-file") {
            // A value made during the build (a test signing key), read without its line end.
            std::string kv = next();
            auto eq = kv.find('=');
            if (eq == std::string::npos) return usage();
            std::string value = read_file(kv.substr(eq + 1));
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
            sets.emplace_back(kv.substr(0, eq), value);
        } else
            return usage();
    }
    if (dist.empty() || context_file.empty() || permissions_file.empty() || out_file.empty()) return usage();
    // Checked before anything is written, so a missing export leaves the previous output in place.
    if (!fs::is_regular_file(dist / "index.html"))
        throw std::runtime_error("no index.html in " + dist.string() + ": the pages were not built");

    std::map<std::string, fs::path> files;  // sorted by key
    for (auto& e : fs::recursive_directory_iterator(dist)) {
        // Dot files are the build's own markers, not part of the export.
        if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
        // generic_string gives forward slashes on every platform, so a nested file's key looks
        // like /assets/app.js on Windows too.
        std::string key = "/" + fs::relative(e.path(), dist).generic_string();
        files.emplace(key, e.path());
    }

    // The ordered type keeps the file's key order, which the dump into the generated source then
    // follows.
    ordered_json context = ordered_json::parse(read_file(context_file));
    // Applied in command-line order, so a later value for the same key wins. Values are stored as
    // JSON strings: 1 becomes "1", not a number. An empty endpoint gives an empty list rather than
    // a list holding an empty string.
    for (auto& [k, v] : sets) {
        // An endpoint list is given as one address.
        if (k == "plugins.updater.endpoints")
            set_path(context, k, v.empty() ? ordered_json::array() : ordered_json::array({v}));
        else
            set_path(context, k, v);
    }
    ordered_json permissions = ordered_json::parse(read_file(permissions_file));
    std::vector<std::string> granted = permissions.at("granted").get<std::vector<std::string>>();
    // Sorting must come first, because unique drops only neighbouring duplicates. It also makes
    // the output independent of the order in the permissions file. The windows below keep their
    // order and any repeats.
    std::sort(granted.begin(), granted.end());
    granted.erase(std::unique(granted.begin(), granted.end()), granted.end());
    std::vector<std::string> windows = permissions.at("windows").get<std::vector<std::string>>();

    std::ostringstream src;
    src << "// Generated at build time from the exported pages; not edited by hand.\n"
        << "#include \"shell/embedded_pages.hpp\"\n\nnamespace vam::shell::generated {\n\n";
    // Numbers the arrays in map order. The table below refers to them by position in entries, so
    // each file must add exactly one entry and one array.
    size_t index = 0, total_compressed = 0, total_original = 0;
    std::vector<std::tuple<std::string, size_t, size_t>> entries;
    for (auto& [key, path] : files) {
        std::string original = read_file(path);
        std::string packed = compress(original);
        src << "static const char kFile" << index << "[] =\n    " << literal(packed) << ";\n";
        // The compressed size is recorded because the data may hold zero bytes and the literal
        // adds a terminator of its own, so neither strlen nor sizeof would give it.
        entries.emplace_back(key, packed.size(), original.size());
        total_compressed += packed.size();
        total_original += original.size();
        ++index;
    }
    // A const at namespace scope is private to its source by default; extern makes the table
    // visible to other sources.
    src << "\nextern const EmbeddedFile kPageFiles[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& [key, packed, original] = entries[i];
        src << "    {" << literal(key) << ", {kFile" << i << ", " << packed << "}, " << original << "},\n";
    }
    src << "};\nextern const std::size_t kPageFileCount = " << entries.size() << ";\n\n";
    src << "extern const char kApplicationContext[] =\n    " << literal(context.dump()) << ";\n\n";
    src << "extern const std::string_view kPermittedOperations[] = {\n";
    for (auto& op : granted) src << "    " << literal(op) << ",\n";
    src << "};\nextern const std::size_t kPermittedOperationCount = " << granted.size() << ";\n\n";
    src << "extern const std::string_view kPermittedWindows[] = {\n";
    for (auto& w : windows) src << "    " << literal(w) << ",\n";
    src << "};\nextern const std::size_t kPermittedWindowCount = " << windows.size() << ";\n\n";
    src << "}  // namespace vam::shell::generated\n";

    std::string text = src.str();
    // Rewrite only on change so the compile step is skipped for an unchanged export.
    if (!fs::exists(out_file) || read_file(out_file) != text) {
        fs::create_directories(out_file.parent_path());
        // Binary mode writes the line ends exactly as built; translated ones would differ from the
        // text at the next run and force a rewrite each time.
        std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + out_file.string());
    }
    std::cout << "Embedded " << entries.size() << " page files: " << total_original << " bytes, "
              << total_compressed << " compressed\n";
    return 0;
} catch (const std::exception& e) {
    std::cerr << "embed_pages: " << e.what() << "\n";
    return 1;
}
