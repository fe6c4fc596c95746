// Reading and writing a document of about 1 MB, shaped like the records the system stores and sends:
// objects with texts, integers, floats, booleans, nested lists, escapes and non-ASCII text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "model/json.hpp"

namespace {

// Records are appended until the text holds at least 1,000,000 bytes. The size is tested before
// each one, so the result overshoots by less than one record plus the closing bracket. Values
// depend only on the loop index, which gives each run the same text.
std::string make_document() {
    std::string doc = "[";
    char buf[512];
    for (int i = 0; doc.size() < 1'000'000; ++i) {
        if (i) doc += ',';
        // Escapes pass through two layers: the C++ source first, then JSON, so four backslashes
        // here become two in the text and one once parsed. For i = 3 the port is 7780, enabled is
        // true, cpu is 2.193, offset is -3 and the player ids are 9 and 10. snprintf cuts output
        // at 511 characters, so a longer record would lose its closing braces and break the
        // document.
        std::snprintf(
            buf, sizeof buf,
            "{\"profile_uuid\":\"6f1c2d3e-%04x-4b5a-9c8d-%012x\",\"name\":\"Server \\\"%d\\\" "
            "\xC3\xA9t\xC3\xA9\","
            "\"install_path\":\"C:\\\\Servers\\\\Ark%d\\\\ShooterGame\",\"port\":%d,\"query_port\":%d,"
            "\"enabled\":%s,\"cpu\":%.3f,\"offset\":%d,\"ratio\":1.5e-7,"
            "\"mods\":[\"%d\",\"%d\",\"%d\"],\"last_seen\":null,"
            "\"players\":[{\"id\":%d,\"online\":true},{\"id\":%d,\"online\":false}]}",
            i & 0xffff, i, i, i, 7777 + i % 100, 27015 + i % 100, i % 2 ? "true" : "false", i * 0.731, -i,
            900000 + i, 900001 + i, 900002 + i, i * 3, i * 3 + 1);
        doc += buf;
    }
    doc += ']';
    return doc;
}

const std::string& document() {
    // Built on the first call and shared from then on; callers fetch it before their timed loop,
    // so building it is not measured.
    static const std::string doc = make_document();
    return doc;
}

void BM_Parse(benchmark::State& state) {
    const auto& doc = document();
    for (auto _ : state) {
        auto v = vam::json_parse_value(doc);
        if (!v.ok()) state.SkipWithError(v.error().c_str());
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const auto v = vam::json_parse_value(document()).value();
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = vam::json_write(v);
        // Throughput is based on the bytes written, which need not equal the length of the source
        // text.
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_ParseAndWrite(benchmark::State& state) {
    const auto& doc = document();
    for (auto _ : state) {
        // The parsed value is a temporary, so destroying it is part of the measured time.
        auto text = vam::json_write(vam::json_parse_value(doc).value());
        benchmark::DoNotOptimize(text);
    }
    // Input bytes count once per round trip, though each is both read and written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ParseAndWrite)->Unit(benchmark::kMillisecond);

// The library's own parser on the same text, for comparison.
void BM_LibraryParse(benchmark::State& state) {
    const auto& doc = document();
    for (auto _ : state) {
        auto v = vam::Json::parse(doc);
        benchmark::DoNotOptimize(v);
    }
    // Uses the same byte count as BM_Parse, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LibraryParse)->Unit(benchmark::kMillisecond);

// Many small texts, as settings and event payloads are read.
void BM_ParseSmallList(benchmark::State& state) {
    const std::string text =
        R"(["6f1c2d3e-0001-4b5a-9c8d-000000000001","6f1c2d3e-0002-4b5a-9c8d-000000000002"])";
    for (auto _ : state) {
        auto v = vam::json_parse_vec_string(text);
        benchmark::DoNotOptimize(v);
    }
}
// Without a Unit call the time is shown in nanoseconds, which suits so short a text.
BENCHMARK(BM_ParseSmallList);

}  // namespace

BENCHMARK_MAIN();
