// EUC-JP <-> Shift-JIS on 64 MiB of Japanese text (kanji, kana, ASCII, some
// half-width kana), in the same run: our converters called directly,
// "MapString" through the descriptor (host buffer and plug-in buffer), glibc
// iconv(3), ICU ucnv_convertEx, and memcpy of the input as the ceiling.
// Bytes per second count the input bytes.
#include <qlcs/host.hpp>
#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kTextBytes = size_t{64} << 20;

// One paragraph of ordinary prose with a few half-width kana in it, in the
// given ICU converter, repeated to kTextBytes.
Bytes MakeText(const char *icuName)
{
    const char *paragraph =
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。ｶﾞｲﾄﾞﾌﾞｯｸ "
        "Version 2.1 (c) 2024, page 17. しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。"
        "この書生というのは時々我々を捕えて煮て食うという話である。ﾃｽﾄ\n";
    UErrorCode status = U_ZERO_ERROR;
    char encoded[8192];
    const int32_t length = ucnv_convert(icuName, "UTF-8", encoded, sizeof encoded, paragraph, -1, &status);
    Bytes text;
    if (U_FAILURE(status)) {
        return text;
    }
    text.reserve(kTextBytes + 1);
    while (text.size() + static_cast<size_t>(length) <= kTextBytes) {
        text.insert(text.end(), encoded, encoded + length);
    }
    return text;
}

const Bytes &EucText()
{
    static const Bytes text = MakeText("EUC-JP");
    return text;
}

const Bytes &SjisText()
{
    static const Bytes text = MakeText("Shift_JIS");
    return text;
}

void Finish(benchmark::State &state, const Bytes &text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Memcpy(benchmark::State &state)
{
    const Bytes &text = EucText();
    Bytes copy(text.size());
    for (auto _ : state) {
        memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Finish(state, text);
}

// The converter alone, with the copy it needs (it widens its input in place).
void EucToSjisDirect(benchmark::State &state)
{
    const Bytes &text = EucText();
    Bytes input(text.size() + 1);
    Bytes output(text.size() + 2);
    for (auto _ : state) {
        memcpy(input.data(), text.data(), text.size());
        input[text.size()] = 0;
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        result.buffer = output.data();
        result.length = static_cast<uint32_t>(output.size());
        const short status = _euc2shift(nullptr, &result, input.data(), static_cast<uint32_t>(text.size()), EUCCharLen);
        if (status != 0) {
            state.SkipWithError("_euc2shift failed");
            break;
        }
        benchmark::DoNotOptimize(result.length);
    }
    Finish(state, text);
}

void Han2ZenDirect(benchmark::State &state)
{
    const Bytes &text = EucText();
    Bytes input(text.size() + 1);
    for (auto _ : state) {
        memcpy(input.data(), text.data(), text.size());
        input[text.size()] = 0;
        benchmark::DoNotOptimize(euc_han2zen(input.data()));
    }
    Finish(state, text);
}

void SjisToEucDirect(benchmark::State &state)
{
    const Bytes &text = SjisText();
    Bytes input(text.begin(), text.end());
    input.push_back(0);
    Bytes output(2 * text.size() + 1);
    for (auto _ : state) {
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        result.buffer = output.data();
        result.length = static_cast<uint32_t>(output.size());
        const short status = _shift2euc(nullptr, &result, input.data(), static_cast<uint32_t>(text.size()), EUCCharLen);
        if (status != 0) {
            state.SkipWithError("_shift2euc failed");
            break;
        }
        benchmark::DoNotOptimize(result.length);
    }
    Finish(state, text);
}

// The plug-in loaded as a host loads it, with one handle open on `source`
// and its mapping to `target`. The services library is held for the whole
// run, as by a host that keeps it loaded.
struct HostMapping {
    HostMapping(const char *source, const char *target)
        : services(dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW)), plugin(QLCS_PLUGIN_PATH),
          loaded(services != nullptr && plugin.ok() && functions.Load(plugin)),
          charSet(functions, source, (std::string(QLCS_BUILD_DIR) + "/lib/").c_str()),
          mapping(functions, charSet, target)
    {
    }
    // Reports a failure to the benchmark; true when the mapping is usable.
    bool Ready(benchmark::State &state) const
    {
        if (!loaded || !charSet.ok() || !mapping.ok()) {
            state.SkipWithError("cannot load the plug-in, its services or the mapping");
            return false;
        }
        return true;
    }

    void *services;
    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    bool loaded;
    qlcs_host::CharSet charSet;
    qlcs_host::Mapping mapping;
};

// "MapString" as a host calls it: all of its work counted (the private copy,
// the cleared output, the widening pass, the conversion).
void ThroughMapString(benchmark::State &state, const char *source, const char *target, const Bytes &text,
                      bool pluginBuffer)
{
    HostMapping host(source, target);
    if (!host.Ready(state)) {
        return;
    }
    qlcs_host::Functions &functions = host.functions;
    qlcs_host::CharSet &charSet = host.charSet;
    qlcs_host::Mapping &mapping = host.mapping;
    // Sized as a host sizes it, by the expansion factor.
    Bytes output(pluginBuffer ? 0 : mapping.ExpansionFactor() * text.size() + 1);
    for (auto _ : state) {
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping.get();
        request.source = text.data();
        request.sourceLength = static_cast<uint32_t>(text.size());
        request.flags = pluginBuffer ? QLCS_MAP_PLUGIN_BUFFER : 0;
        request.target = pluginBuffer ? nullptr : output.data();
        request.targetSize = static_cast<uint32_t>(output.size());
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        const short status = functions.mapString(charSet.handle(), &request, &result);
        if (status != 0) {
            state.SkipWithError("MapString did not convert the whole text");
            break;
        }
        benchmark::DoNotOptimize(result.length);
    }
    Finish(state, text);
}

// "MapString" as a streaming host calls it (qlconv does): the text in blocks
// of about 1 MiB cut after a newline, into one reused host buffer sized by the
// expansion factor. The private copy and the cleared output then stay in
// memory the process already has, instead of fresh pages on every call.
void ThroughMapStringInBlocks(benchmark::State &state, const char *source, const char *target, const Bytes &text)
{
    HostMapping host(source, target);
    if (!host.Ready(state)) {
        return;
    }
    const qlcs_host::Mapping &mapping = host.mapping;
    constexpr size_t kBlock = 1 << 20;
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.size(), start + kBlock);
        if (end < text.size()) {
            const void *newline = memrchr(text.data() + start, '\n', end - start);
            if (newline != nullptr) {
                end = static_cast<const unsigned char *>(newline) - text.data() + 1;
            }
        }
        blocks.emplace_back(start, end - start);
        start = end;
    }
    Bytes output(mapping.ExpansionFactor() * (kBlock + 1) + 1);
    for (auto _ : state) {
        for (const auto &[start, length] : blocks) {
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            const short status = mapping.Map(text.data() + start, static_cast<uint32_t>(length), output.data(),
                                             static_cast<uint32_t>(output.size()), result);
            if (status != 0) {
                state.SkipWithError("MapString did not convert a whole block");
                return;
            }
            benchmark::DoNotOptimize(result.length);
        }
    }
    Finish(state, text);
}

// What "MapString" does around the converter, alone: the private copy of
// the input (a fresh block each call) and the clearing of a host buffer sized
// by the expansion factor. No conversion can be faster than this.
void FrameFloor(benchmark::State &state, const Bytes &text, size_t factor)
{
    Bytes output(factor * text.size() + 1);
    for (auto _ : state) {
        unsigned char *copy = static_cast<unsigned char *>(malloc(text.size() + 1));
        memcpy(copy, text.data(), text.size());
        copy[text.size()] = 0;
        memset(output.data(), 0, output.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        free(copy);
    }
    Finish(state, text);
}

void Glibc(benchmark::State &state, const char *from, const char *to, const Bytes &text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    Bytes output(2 * text.size() + 16);
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(text.data()));
        size_t inLeft = text.size();
        char *out = reinterpret_cast<char *>(output.data());
        size_t outLeft = output.size();
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
            state.SkipWithError("iconv stopped");
            break;
        }
        benchmark::DoNotOptimize(outLeft);
    }
    iconv_close(cd);
    Finish(state, text);
}

void Icu(benchmark::State &state, const char *from, const char *to, const Bytes &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *source = ucnv_open(from, &status);
    UConverter *target = ucnv_open(to, &status);
    Bytes output(2 * text.size() + 16);
    std::vector<UChar> pivot(4096);
    for (auto _ : state) {
        const char *in = reinterpret_cast<const char *>(text.data());
        char *out = reinterpret_cast<char *>(output.data());
        UChar *pivotSource = pivot.data();
        UChar *pivotTarget = pivot.data();
        status = U_ZERO_ERROR;
        ucnv_convertEx(target, source, &out, out + output.size(), &in, in + text.size(), pivot.data(), &pivotSource,
                       &pivotTarget, pivot.data() + pivot.size(), true, true, &status);
        benchmark::DoNotOptimize(out);
    }
    if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
    }
    ucnv_close(source);
    ucnv_close(target);
    Finish(state, text);
}

void MapStringEucToSjis(benchmark::State &s) { ThroughMapString(s, "eucjp", "sjis", EucText(), false); }
void MapStringEucToSjisPluginBuffer(benchmark::State &s) { ThroughMapString(s, "eucjp", "sjis", EucText(), true); }
void MapStringEucToSjisBlocks(benchmark::State &s) { ThroughMapStringInBlocks(s, "eucjp", "sjis", EucText()); }
void MapStringSjisToEucBlocks(benchmark::State &s) { ThroughMapStringInBlocks(s, "sjis", "eucjp", SjisText()); }
void MapStringSjisToEuc(benchmark::State &s) { ThroughMapString(s, "sjis", "eucjp", SjisText(), false); }
void MapStringSjisToEucPluginBuffer(benchmark::State &s) { ThroughMapString(s, "sjis", "eucjp", SjisText(), true); }
void FrameFloorEucToSjis(benchmark::State &s) { FrameFloor(s, EucText(), 2); }
void FrameFloorSjisToEuc(benchmark::State &s) { FrameFloor(s, SjisText(), 3); }
void IconvEucToSjis(benchmark::State &s) { Glibc(s, "EUC-JP", "SHIFT_JIS", EucText()); }
void IconvSjisToEuc(benchmark::State &s) { Glibc(s, "SHIFT_JIS", "EUC-JP", SjisText()); }
void IcuEucToSjis(benchmark::State &s) { Icu(s, "EUC-JP", "Shift_JIS", EucText()); }
void IcuSjisToEuc(benchmark::State &s) { Icu(s, "Shift_JIS", "EUC-JP", SjisText()); }

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Han2ZenDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(EucToSjisDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameFloorEucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringEucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringEucToSjisPluginBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringEucToSjisBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvEucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuEucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(SjisToEucDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameFloorSjisToEuc)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringSjisToEuc)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringSjisToEucPluginBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStringSjisToEucBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(IconvSjisToEuc)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuSjisToEuc)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
