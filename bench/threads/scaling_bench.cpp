// Thread scaling of "MapString": eucjp -> "sjis" (the plug-in's own
// converter) and cp1252 -> "utf8" (the ICU services), with 1, 2, 4 and 8
// threads, each on its own handle and mapping with its own 4 MiB text.
// Throughput is the bytes of input converted by all threads per second of
// wall time; bench/report divides it by the one-thread figure.
#include <qlcs/host.hpp>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = size_t{4} << 20;

// Loaded once; each thread opens its own handles on it.
const qlcs_host::Plugin *Plugin()
{
    static const qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin.ok() ? &plugin : nullptr;
}

uint32_t Next(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Japanese prose in EUC-JP: kanji and kana with ASCII punctuation and a
// few half-width katakana.
std::string EucJpText()
{
    std::string s;
    uint32_t r = 7;
    while (s.size() < kTextBytes) {
        const uint32_t pick = Next(r) % 16;
        if (pick < 6) {
            s += char(0xA4);
            s += char(0xA1 + Next(r) % 0x53);
        } else if (pick < 12) {
            s += char(0xB0 + Next(r) % 0x28);
            s += char(0xA1 + Next(r) % 0x5E);
        } else if (pick < 15) {
            s += ", a1 ";
        } else {
            s += char(0x8E);
            s += char(0xB1 + Next(r) % 0x2C);
        }
    }
    return s;
}

// Western European prose in Windows-1252.
std::string Cp1252Text()
{
    std::string s;
    uint32_t r = 1252;
    static const char *const kWords[] = {"the ", "caf\xe9 ", "na\xefve ", "\x93quoted\x94 ", "\x80 12,50 ",
                                         "stra\337e ", "\xe6sthetic ", "line\n"};
    while (s.size() < kTextBytes) {
        s += kWords[Next(r) % 8];
    }
    return s;
}

const std::string &Text(bool japanese)
{
    static const std::string euc = EucJpText();
    static const std::string latin = Cp1252Text();
    return japanese ? euc : latin;
}

void MapOnThreads(benchmark::State &state, const char *source, const char *target, bool japanese)
{
    const qlcs_host::Plugin *plugin = Plugin();
    if (plugin == nullptr) {
        state.SkipWithError("cannot load the plug-in");
        return;
    }
    const std::string &text = Text(japanese);
    // This thread's own handle, mapping, copy of the text and buffer; the
    // services are found from the plug-in's own directory.
    qlcs_host::CharSet set(*plugin, source);
    qlcs_host::Mapping mapping(set, target);
    if (!mapping.ok()) {
        state.SkipWithError("cannot open the mapping");
        return;
    }
    const std::string input = text;
    std::vector<unsigned char> output(size_t(mapping.ExpansionFactor()) * (input.size() + 1));
    for (auto _ : state) {
        _CSetMapOut result;
        const short status = mapping.Map(reinterpret_cast<const unsigned char *>(input.data()),
                                         uint32_t(input.size()), output.data(), uint32_t(output.size()), result);
        if (status != 0) {
            state.SkipWithError("MapString failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_ThreadsEucJpToSjis(benchmark::State &state)
{
    MapOnThreads(state, "eucjp", "sjis", true);
}

void BM_ThreadsCp1252ToUtf8(benchmark::State &state)
{
    MapOnThreads(state, "cp1252", "utf8", false);
}

} // namespace

BENCHMARK(BM_ThreadsEucJpToSjis)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadsCp1252ToUtf8)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
