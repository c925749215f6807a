// EUC-JP <-> Shift-JIS at the call sizes hosts use, in one run: "MapString"
// through the descriptor into a host buffer sized by "MapExpFactor", the
// converters called directly (the limit, without the frame around them),
// glibc iconv(3) and ICU ucnv_convertEx with their converters opened once.
// The text is Japanese prose (kanji, kana, ASCII, some half-width kana),
// cut into calls of at most the call size at character boundaries; the same
// calls go to every converter. Bytes per second count the input bytes, items
// per second the calls.
//
// Also the fixed cost of a short call on the services path: 64-byte calls of
// cp1252 text to UTF-8 through "MapString", through the services library's
// ConvertString called directly (what "MapString" adds is the difference),
// and through ICU alone.
//
// Names: Matrix<who>/<route>:<size>; bench/report reads them into its
// matrix (medians of the repetitions).
#include <qlcs/host.hpp>
#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>
#include <qlcs/services.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kTextBytes = size_t{64} << 20;
constexpr int kRepetitions = 5;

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

// Western European text with accented letters, in cp1252.
Bytes MakeCp1252Text(size_t size)
{
    const char *line = "Caf\xE9 cr\xE8me br\xFBl\xE9" "e, na\xEFve fa\xE7" "ade \x80 12,50 \x96 "
                       "M\xFCller & S\xF6hne, \xA7 4 \xAB" "gr\xFC\xDF Gott\xBB.\n";
    Bytes text;
    while (text.size() < size) {
        text.insert(text.end(), line, line + strlen(line));
    }
    text.resize(size);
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

// Bytes of the character that starts with b.
size_t EucWidth(unsigned b)
{
    return b == 0x8F ? 3 : (b == 0x8E || b >= 0xA1) ? 2 : 1;
}

size_t SjisWidth(unsigned b)
{
    return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
}

// Cuts text[0, corpus) into calls of at most `size` bytes, each ending at a
// character boundary.
std::vector<std::pair<size_t, size_t>> Calls(const Bytes &text, size_t corpus, size_t size, size_t (*width)(unsigned))
{
    std::vector<std::pair<size_t, size_t>> calls;
    size_t start = 0;
    size_t i = 0;
    while (i < corpus) {
        const size_t next = i + width(text[i]);
        if (next > corpus) {
            break;
        }
        if (next - start > size) {
            calls.emplace_back(start, i - start);
            start = i;
        }
        i = next;
    }
    if (i > start) {
        calls.emplace_back(start, i - start);
    }
    return calls;
}

struct Route {
    const char *name;   // in benchmark names
    const char *source; // plug-in names
    const char *target;
    const char *iconvFrom;
    const char *iconvTo;
    const char *icuFrom;
    const char *icuTo;
    bool euc;
};

const Route kRoutes[] = {
    {"eucjp_to_sjis", "eucjp", "sjis", "EUC-JP", "SHIFT_JIS", "EUC-JP", "Shift_JIS", true},
    {"sjis_to_eucjp", "sjis", "eucjp", "SHIFT_JIS", "EUC-JP", "Shift_JIS", "EUC-JP", false},
};

struct Size {
    const char *name;
    size_t callBytes; // at most this much per call
    size_t corpus;    // bytes of text converted per iteration
};

const Size kSizes[] = {
    {"64B", 64, size_t{256} << 10},
    {"4KiB", 4096, size_t{1} << 20},
    {"1MiB", size_t{1} << 20, size_t{8} << 20},
    {"8MB_one_call", 8000000, 8000000},
    {"64MiB_one_call", kTextBytes, kTextBytes},
};

struct Work {
    const Bytes *text;
    std::vector<std::pair<size_t, size_t>> calls;
    size_t bytes = 0;
    size_t longest = 0;
};

Work MakeWork(const Route &route, const Size &size)
{
    Work work;
    work.text = route.euc ? &EucText() : &SjisText();
    const size_t corpus = std::min(size.corpus, work.text->size());
    work.calls = Calls(*work.text, corpus, size.callBytes, route.euc ? EucWidth : SjisWidth);
    for (const auto &[start, length] : work.calls) {
        work.bytes += length;
        work.longest = std::max(work.longest, length);
    }
    return work;
}

void Finish(benchmark::State &state, const Work &work)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * work.bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * work.calls.size()));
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

// "MapString" as a host calls it, with one host buffer sized by the
// expansion factor for the longest call.
void MatrixMapString(benchmark::State &state, const Route &route, const Size &size)
{
    const Work work = MakeWork(route, size);
    HostMapping host(route.source, route.target);
    if (!host.Ready(state)) {
        return;
    }
    Bytes output(host.mapping.ExpansionFactor() * work.longest + 1);
    const Bytes &text = *work.text;
    for (auto _ : state) {
        for (const auto &[start, length] : work.calls) {
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            const short status = host.mapping.Map(text.data() + start, static_cast<uint32_t>(length), output.data(),
                                                  static_cast<uint32_t>(output.size()), result);
            if (status != 0) {
                state.SkipWithError("MapString did not convert a whole call");
                return;
            }
            benchmark::DoNotOptimize(result.length);
        }
    }
    Finish(state, work);
}

// The converter alone on the same calls: Shift-JIS to EUC-JP reads its
// input in place; EUC-JP to Shift-JIS gets inputs widened beforehand (the
// pass finds nothing more to widen and leaves them as they are).
void MatrixDirect(benchmark::State &state, const Route &route, const Size &size)
{
    const Work work = MakeWork(route, size);
    const Bytes &text = *work.text;
    Bytes inputs;
    std::vector<std::pair<size_t, size_t>> calls;
    for (const auto &[start, length] : work.calls) {
        calls.emplace_back(inputs.size(), length);
        inputs.insert(inputs.end(), text.begin() + static_cast<long>(start),
                      text.begin() + static_cast<long>(start + length));
        inputs.push_back(0);
    }
    Bytes output(2 * work.longest + 2);
    if (route.euc) {
        for (auto &[start, length] : calls) {
            length = euc_han2zen(inputs.data() + start);
        }
    }
    for (auto _ : state) {
        for (const auto &[start, length] : calls) {
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            result.buffer = output.data();
            result.length = static_cast<uint32_t>(output.size());
            unsigned char *input = inputs.data() + start;
            const short status = route.euc ? _euc2shift(nullptr, &result, input, uint32_t(length), EUCCharLen)
                                           : _shift2euc(nullptr, &result, input, uint32_t(length), EUCCharLen);
            if (status != 0) {
                state.SkipWithError("the converter did not convert a whole call");
                return;
            }
            benchmark::DoNotOptimize(result.length);
        }
    }
    Finish(state, work);
}

void MatrixIconv(benchmark::State &state, const Route &route, const Size &size)
{
    const Work work = MakeWork(route, size);
    iconv_t cd = iconv_open(route.iconvTo, route.iconvFrom);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    Bytes output(2 * work.longest + 16);
    const Bytes &text = *work.text;
    for (auto _ : state) {
        for (const auto &[start, length] : work.calls) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(text.data() + start));
            size_t inLeft = length;
            char *out = reinterpret_cast<char *>(output.data());
            size_t outLeft = output.size();
            if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
                state.SkipWithError("iconv stopped");
                iconv_close(cd);
                return;
            }
            benchmark::DoNotOptimize(outLeft);
        }
    }
    iconv_close(cd);
    Finish(state, work);
}

// ICU from one converter to another through its UTF-16 pivot, both opened
// once, reset on every call.
void RunIcu(benchmark::State &state, const char *from, const char *to, const Bytes &text,
            const std::vector<std::pair<size_t, size_t>> &calls, size_t longest)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *source = ucnv_open(from, &status);
    UConverter *target = ucnv_open(to, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
        ucnv_close(source);
        ucnv_close(target);
        return;
    }
    Bytes output(3 * longest + 16);
    std::vector<UChar> pivot(4096);
    for (auto _ : state) {
        for (const auto &[start, length] : calls) {
            const char *in = reinterpret_cast<const char *>(text.data() + start);
            char *out = reinterpret_cast<char *>(output.data());
            UChar *pivotSource = pivot.data();
            UChar *pivotTarget = pivot.data();
            status = U_ZERO_ERROR;
            ucnv_convertEx(target, source, &out, out + output.size(), &in, in + length, pivot.data(), &pivotSource,
                           &pivotTarget, pivot.data() + pivot.size(), true, true, &status);
            benchmark::DoNotOptimize(out);
        }
    }
    if (U_FAILURE(status)) {
        state.SkipWithError(u_errorName(status));
    }
    ucnv_close(source);
    ucnv_close(target);
}

void MatrixIcu(benchmark::State &state, const Route &route, const Size &size)
{
    const Work work = MakeWork(route, size);
    RunIcu(state, route.icuFrom, route.icuTo, *work.text, work.calls, work.longest);
    Finish(state, work);
}

// --- The services path on 64-byte calls ------------------------------------

constexpr size_t kShortCall = 64;
constexpr size_t kShortCorpus = size_t{256} << 10;

Work Cp1252Work()
{
    static const Bytes text = MakeCp1252Text(kShortCorpus);
    Work work;
    work.text = &text;
    for (size_t start = 0; start < text.size(); start += kShortCall) {
        work.calls.emplace_back(start, std::min(kShortCall, text.size() - start));
    }
    work.bytes = text.size();
    work.longest = kShortCall;
    return work;
}

void MatrixServicesMapString(benchmark::State &state)
{
    const Work work = Cp1252Work();
    HostMapping host("1252", "utf8");
    if (!host.Ready(state)) {
        return;
    }
    Bytes output(host.mapping.ExpansionFactor() * work.longest + 1);
    for (auto _ : state) {
        for (const auto &[start, length] : work.calls) {
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            const short status = host.mapping.Map(work.text->data() + start, static_cast<uint32_t>(length),
                                                  output.data(), static_cast<uint32_t>(output.size()), result);
            if (status != 0) {
                state.SkipWithError("MapString did not convert a whole call");
                return;
            }
            benchmark::DoNotOptimize(result.length);
        }
    }
    Finish(state, work);
}

// The services library's own ConvertString on the same calls, into the same
// buffer, without the frame: no copy, no clearing, no dispatch.
void MatrixServicesAlone(benchmark::State &state)
{
    const Work work = Cp1252Work();
    void *library = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    auto factory = library != nullptr ? reinterpret_cast<QLSAFactoryFn>(dlsym(library, "QLSACreateYAPIServicesEx"))
                                      : nullptr;
    tag_TPYAPIServices *services =
        factory != nullptr ? factory(0, 0, QLCS_BUILD_DIR "/filters/", 0, QLSA_FACTORY_FLAGS) : nullptr;
    if (services == nullptr) {
        state.SkipWithError("cannot create a services object");
        return;
    }
    services->SetCharSet(services, QLCS_CHARSET_UTF8);
    Bytes output(6 * work.longest + 1);
    for (auto _ : state) {
        for (const auto &[start, length] : work.calls) {
            ServicesBytes in = {};
            in.bytes = const_cast<unsigned char *>(work.text->data() + start);
            in.length = static_cast<uint32_t>(length);
            ServicesBytes out = {};
            out.bytes = output.data();
            out.length = static_cast<uint32_t>(output.size());
            if (services->ConvertString(services, QLCS_CHARSET_WINDOWS_1252, &in, &out, '?') == 0) {
                state.SkipWithError("ConvertString failed");
                break;
            }
            benchmark::DoNotOptimize(out.length);
        }
    }
    services->ServicesDestroy(services);
    Finish(state, work);
}

void MatrixServicesIcu(benchmark::State &state)
{
    const Work work = Cp1252Work();
    RunIcu(state, "windows-1252", "UTF-8", *work.text, work.calls, work.longest);
    Finish(state, work);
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Register()
{
    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Han2ZenDirect", Han2ZenDirect)->Unit(benchmark::kMillisecond);
    using Fn = void (*)(benchmark::State &, const Route &, const Size &);
    const std::pair<const char *, Fn> whos[] = {
        {"MatrixMapString", MatrixMapString},
        {"MatrixDirect", MatrixDirect},
        {"MatrixIconv", MatrixIconv},
        {"MatrixIcu", MatrixIcu},
    };
    for (const Route &route : kRoutes) {
        for (const Size &size : kSizes) {
            for (const auto &[who, fn] : whos) {
                const std::string name = std::string(who) + "/" + route.name + ":" + size.name;
                benchmark::RegisterBenchmark(name.c_str(), fn, route, size)
                    ->Unit(benchmark::kMicrosecond)
                    ->Repetitions(kRepetitions)
                    ->MinTime(0.2);
            }
        }
    }
    const std::pair<const char *, void (*)(benchmark::State &)> services[] = {
        {"MatrixServicesMapString/cp1252_to_utf8:64B", MatrixServicesMapString},
        {"MatrixServicesAlone/cp1252_to_utf8:64B", MatrixServicesAlone},
        {"MatrixServicesIcu/cp1252_to_utf8:64B", MatrixServicesIcu},
    };
    for (const auto &[name, fn] : services) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->MinTime(0.2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
