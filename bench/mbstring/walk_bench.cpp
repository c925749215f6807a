// QLCSCharlen and a full QLCSNextChar walk over 64 MiB of Japanese text in
// UTF-8 and in Shift-JIS, through the descriptor on real instances, beside
// strlen and a plain byte loop over the same buffer.
#include <benchmark/benchmark.h>

#include "mbstring/host_strings.h"
#include "mbstring/text.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = size_t(64) << 20;

// One sentence of kana, kanji, half-width katakana and ASCII, in both
// encodings (the Shift-JIS bytes as Python's codec writes them).
const char kUtf8Sentence[] = "qlcs は文字セットを変換します。ｶﾀｶﾅ と ASCII 123 も混ざる。";
// A bare array of 59 bytes with no terminator, so its whole sizeof is text, whereas the string
// literal above ends in a zero that has to be left out. Neither sentence may contain a zero byte,
// since strlen and the byte loop would stop there.
const unsigned char kSjisSentence[] = {
    0x71, 0x6C, 0x63, 0x73, 0x20, 0x82, 0xCD, 0x95, 0xB6, 0x8E, 0x9A, 0x83,
    0x5A, 0x83, 0x62, 0x83, 0x67, 0x82, 0xF0, 0x95, 0xCF, 0x8A, 0xB7, 0x82,
    0xB5, 0x82, 0xDC, 0x82, 0xB7, 0x81, 0x42, 0xB6, 0xC0, 0xB6, 0xC5, 0x20,
    0x82, 0xC6, 0x20, 0x41, 0x53, 0x43, 0x49, 0x49, 0x20, 0x31, 0x32, 0x33,
    0x20, 0x82, 0xE0, 0x8D, 0xAC, 0x82, 0xB4, 0x82, 0xE9, 0x81, 0x42,
};

// The sentence repeated to kTextBytes (whole sentences only), terminated.
std::vector<unsigned char> Repeat(const unsigned char *sentence, size_t length)
{
    std::vector<unsigned char> text;
    // Room for the text and its terminator at once, so the inserts never reallocate.
    text.reserve(kTextBytes + 1);
    // Stops before a copy that would pass kTextBytes, so no character is cut at the end. For the
    // 59-byte Shift-JIS sentence that gives 1137438 copies, 67108842 bytes, 22 short of the limit.
    while (text.size() + length <= kTextBytes) {
        text.insert(text.end(), sentence, sentence + length);
    }
    text.push_back(0);
    return text;
}

// Built on the first call and then shared by reference; the benchmarks call it ahead of their
// timed loops, so the building is not measured.
const std::vector<unsigned char> &Utf8Text()
{
    static const std::vector<unsigned char> text =
        Repeat(reinterpret_cast<const unsigned char *>(kUtf8Sentence), sizeof kUtf8Sentence - 1);
    return text;
}

const std::vector<unsigned char> &SjisText()
{
    static const std::vector<unsigned char> text = Repeat(kSjisSentence, sizeof kSjisSentence);
    return text;
}

// Holds a function rather than the text itself, so a buffer is built only when a benchmark that
// uses it runs.
struct Subject {
    const char *charSet;
    const std::vector<unsigned char> &(*text)();
};

const Subject kUtf8{"utf8", Utf8Text};
const Subject kSjis{"sjis", SjisText};

const std::string &BaseDir()
{
    static const std::string dir = std::string(QLCS_BUILD_DIR) + "/lib/";
    return dir;
}

// Callers pass the size less one, so the terminator does not count as text.
void Finish(benchmark::State &state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Strlen(benchmark::State &state, Subject subject)
{
    const auto &text = subject.text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(strlen(reinterpret_cast<const char *>(text.data())));
    }
    Finish(state, text.size() - 1);
}

void BM_ByteLoop(benchmark::State &state, Subject subject)
{
    const auto &text = subject.text();
    for (auto _ : state) {
        const unsigned char *p = text.data();
        while (*p != 0) {
            ++p;
            // Makes every value of the pointer observable, which keeps the compiler from replacing
            // the loop with something faster than a step per byte.
            benchmark::DoNotOptimize(p);
        }
    }
    Finish(state, text.size() - 1);
}

void BM_Charlen(benchmark::State &state, Subject subject)
{
    mbtest::Host &host = mbtest::Host::Get();
    qlcs_host::CharSet charSet(host.functions, subject.charSet, BaseDir().c_str());
    if (!host.loaded || !charSet.ok()) {
        state.SkipWithError("cannot open the character set through the plug-in");
        return;
    }
    // Plain auto drops the const and the reference, so this is a writable copy of the whole
    // buffer, made before timing starts.
    auto text = subject.text();
    unsigned count = 0;
    for (auto _ : state) {
        host.functions.charlen(charSet.handle(), text.data(), &count);
        benchmark::DoNotOptimize(count);
    }
    // The count left by the last iteration, not a sum over all of them.
    state.counters["chars"] = count;
    Finish(state, text.size() - 1);
}

void BM_NextCharWalk(benchmark::State &state, Subject subject)
{
    mbtest::Host &host = mbtest::Host::Get();
    qlcs_host::CharSet charSet(host.functions, subject.charSet, BaseDir().c_str());
    if (!host.loaded || !charSet.ok()) {
        state.SkipWithError("cannot open the character set through the plug-in");
        return;
    }
    auto text = subject.text();
    const QLCSNextCharFn nextChar = host.functions.nextChar;
    for (auto _ : state) {
        // Each iteration needs a fresh iterator, because the walk moves it through the text and a
        // reused one would start where the last walk ended.
        _CSetStrIteratorRec it = mbtest::Iterator(text.data(), 0);
        unsigned code = 0;
        // The work is all in the condition: the walk goes on while the result is positive.
        while (nextChar(charSet.handle(), &it, &code) > 0) {
        }
        benchmark::DoNotOptimize(code);
    }
    Finish(state, text.size() - 1);
}

// The second argument becomes the name's suffix, as in BM_Strlen/utf8, and the third is passed on
// as the subject.
BENCHMARK_CAPTURE(BM_Strlen, utf8, kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByteLoop, utf8, kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Charlen, utf8, kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextCharWalk, utf8, kUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Strlen, sjis, kSjis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByteLoop, sjis, kSjis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Charlen, sjis, kSjis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextCharWalk, sjis, kSjis)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
