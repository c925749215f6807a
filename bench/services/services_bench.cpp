// ConvertString of qlutil.so against the same conversion made with ICU
// directly (ucnv_convertEx with a pivot buffer, converters opened once), on
// the same 64 MiB of cp1252 and of Shift-JIS text, in the same run. The
// adapter's overhead is the difference of the two times.
#include "services/services_fixture.h"

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

namespace {

using services_test::Bytes;
using services_test::Services;

constexpr size_t kTextBytes = size_t{64} << 20;
// The ids that Select and ConvertString take. A benchmark pair is comparable only if the id given
// to ThroughServices and the ICU name given to IcuDirect mean the same set.
constexpr uint32_t kShiftJis = 1, kCp1252 = 7, kUtf8 = 53;

// Repeats a UTF-8 paragraph in the given set until kTextBytes are filled.
Bytes MakeText(const char *icuName, const char *paragraphUtf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // Has to hold one encoded paragraph; both paragraphs below stay well under 1 KiB.
    char encoded[4096];
    const int32_t length = ucnv_convert(icuName, "UTF-8", encoded, sizeof encoded, paragraphUtf8, -1, &status);
    Bytes text;
    text.reserve(kTextBytes);
    // Whole copies only, so no double-byte character is cut at the end and the text is less than
    // one paragraph short of the limit.
    while (text.size() + length <= kTextBytes)
        text.insert(text.end(), encoded, encoded + length);
    return text;
}

// Made on the first call and shared from then on. The benchmarks fetch it as an argument, so
// building it falls outside the timed loop.
const Bytes &Cp1252Text()
{
    static const Bytes text = MakeText(
        "windows-1252", "Le cœur a ses raisons que la raison ne connaît point. Über den Wolken muss die Freiheit "
                        "wohl grenzenlos sein. ¿Qué pasó? Prices: 12 €, 15 £, «quoted» — plain ASCII text 0123.\n");
    return text;
}

const Bytes &ShiftJisText()
{
    // Half-width katakana are the extreme case for the output size: one byte in Shift-JIS, such as
    // B6, becomes three in UTF-8, EF BD B6.
    static const Bytes text = MakeText(
        "ibm-943_P15A-2003", "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                             "じめじめした所でニャーニャー泣いていた事だけは記憶している。ｶﾀｶﾅ ASCII 123.\n");
    return text;
}

void IcuDirect(benchmark::State &state, const char *sourceName, const Bytes &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *source = ucnv_open(sourceName, &status);
    UConverter *target = ucnv_open("UTF-8", &status);
    // Three times the input is the most either text can need, as one source byte gives at most
    // three bytes of UTF-8. For 64 MiB that is 192 MiB, allocated before the timing.
    std::vector<char> output(text.size() * 3);
    std::vector<UChar> pivot(4096);
    size_t written = 0;
    for (auto _ : state) {
        const char *in = reinterpret_cast<const char *>(text.data());
        char *out = output.data();
        UChar *pivotSource = pivot.data(), *pivotTarget = pivot.data();
        // A failure left from an earlier iteration would make ucnv_convertEx return without
        // converting.
        status = U_ZERO_ERROR;
        // The whole text goes through in one call, 4096 UTF-16 units of pivot at a time. Reset and
        // flush are both true, so each iteration starts afresh and treats the input as complete.
        ucnv_convertEx(target, source, &out, output.data() + output.size(), &in, in + text.size(), pivot.data(),
                       &pivotSource, &pivotTarget, pivot.data() + pivot.size(), true, true, &status);
        written = static_cast<size_t>(out - output.data());
        benchmark::DoNotOptimize(written);
    }
    // Holds the status of the last iteration, which speaks for the others because each converts
    // the same bytes.
    if (U_FAILURE(status))
        state.SkipWithError(u_errorName(status));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    ucnv_close(source);
    ucnv_close(target);
}

// capacityFactor 0: the caller's buffer is too small and the whole result
// comes in the object's own buffer.
void ThroughServices(benchmark::State &state, uint32_t sourceId, const Bytes &text, size_t capacityFactor)
{
    Services services;
    services.Select(kUtf8);
    // At factor 0 the buffer has one byte instead of none, so the descriptor still carries a real
    // pointer, with a capacity the result cannot fit.
    std::vector<unsigned char> output(capacityFactor ? text.size() * capacityFactor : 1);
    for (auto _ : state) {
        ServicesBytes in = services_test::Descriptor(text.data(), text.size());
        // Filled in again for each iteration because ConvertString writes to it: the length read
        // below is that of the result, no longer the capacity.
        ServicesBytes out = services_test::Descriptor(output.data(), output.size());
        if (!services.get()->ConvertString(services.get(), sourceId, &in, &out, '?'))
            state.SkipWithError("ConvertString failed");
        benchmark::DoNotOptimize(out.length);
    }
    // Input bytes, as in IcuDirect, so the two rates can be set side by side.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Cp1252ToUtf8_IcuDirect(benchmark::State &state)
{
    IcuDirect(state, "windows-1252", Cp1252Text());
}
void BM_Cp1252ToUtf8_Services(benchmark::State &state)
{
    // Factor 3 gives the room IcuDirect has, so the result fits the caller's buffer and the two
    // differ by the adapter alone.
    ThroughServices(state, kCp1252, Cp1252Text(), 3);
}
void BM_Cp1252ToUtf8_ServicesOwnBuffer(benchmark::State &state)
{
    ThroughServices(state, kCp1252, Cp1252Text(), 0);
}
void BM_ShiftJisToUtf8_IcuDirect(benchmark::State &state)
{
    // The same ICU name the text was encoded with, so each byte sequence in it is valid for this
    // converter.
    IcuDirect(state, "ibm-943_P15A-2003", ShiftJisText());
}
void BM_ShiftJisToUtf8_Services(benchmark::State &state)
{
    ThroughServices(state, kShiftJis, ShiftJisText(), 3);
}
void BM_ShiftJisToUtf8_ServicesOwnBuffer(benchmark::State &state)
{
    // Same input as the benchmark above; the difference between them is the cost of delivering the
    // result in the object's buffer.
    ThroughServices(state, kShiftJis, ShiftJisText(), 0);
}

BENCHMARK(BM_Cp1252ToUtf8_IcuDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252ToUtf8_Services)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1252ToUtf8_ServicesOwnBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftJisToUtf8_IcuDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftJisToUtf8_Services)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftJisToUtf8_ServicesOwnBuffer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
