// The frame of "MapString" around our services: each route's text (8 MB,
// cut into calls of at most 64 B, 4 KiB, 1 MiB, or one whole call, at
// character boundaries) through
//   services  ConvertString of the mapping's own services object, into the
//             host's buffer, with no frame around it (the limit);
//   copying   "MapString" with the frame that copies the input and clears
//             the target first (what every services library that does not
//             say otherwise gets: the mapping's words 3 and 4 cleared);
//   skipping  "MapString" with the frame our services allow: the host's
//             input passed as it is, only what was not written cleared;
//   tight     the same with a target as large as each call's output, so
//             that nothing is left to clear: the frame's own cost.
// All three on the same text and the same host buffer, sized by
// "MapExpFactor", taken in turn pass after pass (a pass: the whole text once)
// for a number of rounds; each reports its fastest pass, the one least
// disturbed by the other work of a shared machine. Names:
// Frame/<route>/<call size>; counters: MB/s of input of each and the ratios
// of the two frames to the services alone.
#include <plugin/instance.h>
#include <qlcs/host.hpp>
#include <services/qlutil_ext.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kTextBytes = size_t{8} << 20;

const char *const kJapanese =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。Version 2.1 (c) 2024, page 17.\n";
const char *const kChinese = "我們的會議定於下星期三上午十點在第三會議室舉行，請各位準時參加。如有問題，請發郵件至 "
                             "office@example.com。\n";
const char *const kSimplified = "我们的会议定于下星期三上午十点在第三会议室举行，请各位准时参加。如有问题，请发邮件至 "
                                "office@example.com。\n";
const char *const kKorean =
    "대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 나온다. "
    "(Room 3, 10:00).\n";
const char *const kWestern = "Le cœur a ses raisons que la raison ne connaît point. Über den Wolken muss die Freiheit "
                             "wohl grenzenlos sein. ¿Qué pasó? Prices: 12 €, «quoted», naïve café.\n";
const char *const kRussian = "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный - пора, красавица, "
                             "проснись. Version 2.1, page 17.\n";

struct Route {
    std::string name;
    const char *from; // the names a host opens
    const char *to;
    const char *paragraph; // UTF-8
};

std::vector<Route> Routes()
{
    const struct {
        const char *set;
        const char *paragraph;
    } sets[] = {{"sjis", kJapanese}, {"gbk", kSimplified}, {"big5", kChinese},    {"ksc", kKorean},
                {"1252", kWestern},  {"koi8-r", kRussian}, {"unicode", kJapanese}};
    std::vector<Route> routes;
    for (const auto &s : sets) {
        routes.push_back({std::string(s.set) + "->utf8", s.set, "utf8", s.paragraph});
        routes.push_back({std::string("utf8->") + s.set, "utf8", s.set, s.paragraph});
    }
    return routes;
}

struct Plugin {
    Plugin() : plugin(QLCS_PLUGIN_PATH), loaded(plugin.ok() && functions.Load(plugin)) {}
    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    bool loaded;
    std::string baseDir = std::string(QLCS_BUILD_DIR) + "/lib/";
};

Plugin &ThePlugin()
{
    static Plugin plugin;
    return plugin;
}

// A route's text in its source set, tiled to kTextBytes, with the end of
// every character; made by the plug-in itself, one character at a time.
struct Text {
    Bytes bytes;
    std::vector<uint32_t> characterEnds;
};

const Text &TextOf(const Route &route)
{
    static std::map<std::string, std::unique_ptr<Text>> texts;
    std::unique_ptr<Text> &slot = texts[std::string(route.from) + "/" + route.paragraph];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Text>();
    Plugin &p = ThePlugin();
    qlcs_host::CharSet utf8(p.functions, "utf8", p.baseDir.c_str());
    qlcs_host::Mapping toSource(p.functions, utf8, route.from);
    if (!utf8.ok() || !toSource.ok()) {
        return *slot;
    }
    std::vector<Bytes> characters;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(route.paragraph); *c;) {
        const uint32_t length = *c < 0x80 ? 1 : *c < 0xE0 ? 2 : *c < 0xF0 ? 3 : 4;
        unsigned char encoded[16];
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        if (toSource.Map(c, length, encoded, sizeof encoded, result) != QLCS_OK) {
            fprintf(stderr, "frame_bench: %s cannot hold the text\n", route.from);
            return *slot;
        }
        characters.emplace_back(encoded, encoded + result.length);
        c += length;
    }
    while (slot->bytes.size() < kTextBytes - 64) {
        for (const Bytes &c : characters) {
            if (slot->bytes.size() + c.size() > kTextBytes) {
                break;
            }
            slot->bytes.insert(slot->bytes.end(), c.begin(), c.end());
            slot->characterEnds.push_back(static_cast<uint32_t>(slot->bytes.size()));
        }
    }
    return *slot;
}

// Consecutive calls of at most callBytes bytes (or one character, if that is
// longer), each ending at a character's end: (start, length) pairs.
std::vector<std::pair<uint32_t, uint32_t>> Calls(const Text &text, size_t callBytes)
{
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    const std::vector<uint32_t> &ends = text.characterEnds;
    uint32_t start = 0;
    for (auto next = ends.begin(); next != ends.end();) {
        // The last end within reach of the call, or the next one.
        auto beyond = std::upper_bound(next, ends.end(), start + callBytes);
        next = beyond == next ? beyond + 1 : beyond;
        const uint32_t end = *(next - 1);
        calls.emplace_back(start, end - start);
        start = end;
    }
    return calls;
}

enum class Who { Services, Copying, Skipping, Tight };
constexpr int kWhoCount = 4;
const char *const kWhoNames[kWhoCount] = {"services", "copying", "skipping", "tight"};

void SetFrameWords(const qlcs_host::Mapping &mapping, uintptr_t magic, uintptr_t flags)
{
    tag_TPYAPIServices *services = mapping.get()->services;
    services->words0to31[QLUTIL_WORD_MAGIC] = reinterpret_cast<void *>(magic);
    services->words0to31[QLUTIL_WORD_FRAME_FLAGS] = reinterpret_cast<void *>(flags);
}

constexpr int kRounds = 15;

void RunFrame(benchmark::State &state, const Route &route, size_t callBytes)
{
    Plugin &p = ThePlugin();
    const Text &text = TextOf(route);
    if (!p.loaded || text.bytes.empty()) {
        state.SkipWithError("no plug-in or no text");
        return;
    }
    qlcs_host::CharSet charSet(p.functions, route.from, p.baseDir.c_str());
    qlcs_host::Mapping mapping(p.functions, charSet, route.to);
    if (!charSet.ok() || !mapping.ok()) {
        state.SkipWithError("cannot open the mapping");
        return;
    }
    const auto calls = Calls(text, callBytes);
    const uint16_t factor = mapping.ExpansionFactor();
    size_t longest = 0;
    for (const auto &call : calls) {
        longest = std::max<size_t>(longest, call.second);
    }
    Bytes output(longest * factor + 16);
    tag_TPYAPIServices *services = mapping.get()->services;
    const uint32_t sourceId = mapping.get()->instance->charSetId;
    size_t produced = 0;
    bool failed = false;
    std::vector<uint32_t> outputLengths(calls.size()); // of each call, from the services

    // One pass over the text; its time in seconds.
    const auto pass = [&](Who who) {
        if (who == Who::Copying) {
            SetFrameWords(mapping, 0, 0);
        } else if (who != Who::Services) {
            SetFrameWords(mapping, QLUTIL_MAGIC,
                          QLUTIL_FRAME_READS_INPUT_AS_GIVEN | QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET);
        }
        const auto begin = std::chrono::steady_clock::now();
        for (size_t call = 0; call < calls.size(); ++call) {
            const auto [start, length] = calls[call];
            if (who == Who::Services) {
                ServicesBytes in;
                memset(&in, 0, sizeof in);
                in.bytes = const_cast<unsigned char *>(text.bytes.data() + start);
                in.length = length;
                ServicesBytes out;
                memset(&out, 0, sizeof out);
                out.bytes = output.data();
                out.length = length * factor;
                failed = failed || !services->ConvertString(services, sourceId, &in, &out, '?');
                failed = failed || out.bytes != output.data();
                produced += out.length;
                outputLengths[call] = out.length;
            } else {
                const uint32_t room = who == Who::Tight ? outputLengths[call] : length * factor;
                _CSetMapOut result;
                memset(&result, 0, sizeof result);
                failed =
                    failed || mapping.Map(text.bytes.data() + start, length, output.data(), room, result) != QLCS_OK;
                produced += result.length;
            }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };

    double best[kWhoCount] = {1e30, 1e30, 1e30, 1e30};
    for (auto _ : state) {
        for (int who = 0; who < kWhoCount; ++who) {
            pass(static_cast<Who>(who)); // warm: tables built, pages touched
        }
        for (int round = 0; round < kRounds; ++round) {
            for (int turn = 0; turn < kWhoCount; ++turn) {
                const int who = (round + turn) % kWhoCount; // each goes first in turn
                best[who] = std::min(best[who], pass(static_cast<Who>(who)));
            }
        }
    }
    benchmark::DoNotOptimize(produced);
    if (failed) {
        state.SkipWithError("a call did not convert all of its input");
        return;
    }
    const double megabytes = static_cast<double>(text.bytes.size()) / 1e6;
    for (int who = 0; who < kWhoCount; ++who) {
        state.counters[std::string(kWhoNames[who]) + "_MBps"] = megabytes / best[who];
        if (who != 0) {
            state.counters[std::string(kWhoNames[who]) + "_vs_services"] = best[0] / best[who];
        }
    }
    state.counters["calls"] = static_cast<double>(calls.size());
}

} // namespace

int main(int argc, char **argv)
{
    // ICU's converter cache outlives an unload of the services: keep them.
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    if (held == nullptr) {
        fprintf(stderr, "frame_bench: %s\n", dlerror());
        return 1;
    }
    static const std::vector<Route> routes = Routes();
    const std::pair<const char *, size_t> sizes[] = {
        {"64", 64}, {"4096", 4096}, {"1048576", size_t{1} << 20}, {"whole", kTextBytes}};
    for (const Route &route : routes) {
        for (const auto &[sizeName, bytes] : sizes) {
            const std::string name = "Frame/" + route.name + "/" + sizeName;
            benchmark::RegisterBenchmark(name.c_str(), RunFrame, route, bytes)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
