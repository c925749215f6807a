// The conversion matrix, in one process: each route (Shift-JIS, EUC-JP, GBK,
// Big5, KS C, cp1252 and KOI8-R <-> UTF-8, and UTF-8 <-> UTF-16) at calls of
// 64 B, 4 KiB, 1 MiB and one whole 8 MB call, cut at character boundaries,
// through
//   qlcs      "MapString" with the host's buffer, sized by "MapExpFactor";
//   services  ConvertString of qlutil.so on the same buffer, without the
//             plug-in around it (the services' own limit);
//   iconv     glibc iconv(3), opened once and reset between calls;
//   icu       ICU ucnv_convertEx, converters opened once and reset per call;
//   memcpy    the same calls copied, the floor of any conversion;
// all on the same input with output room of the same size. Names are
// Matrix/<route>/<call size>/<implementation>; bench/report builds its
// matrix from them. Tables/<set> reports the memory of each set's tables and
// the time their first build took (counters bytes and build_us), measured
// before any conversion of the process.
#include "services/services_fixture.h"

#include "../services/qlutil_ext.h"

#include <qlcs/host.hpp>

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Upper bound of a route's text: TextOf never exceeds it. A call size of kTextBytes therefore
// takes the whole text at once, and character offsets fit in 32 bits.
constexpr size_t kTextBytes = size_t{8} << 20;

// One character set under the name each converter knows it by. TextOf writes the text with the ICU
// name, so the other names must stand for a variant that accepts the same bytes; otherwise calls
// fail and the benchmark reports an error instead of a speed.
struct Encoding {
    const char *plugin; // the name a host opens
    uint32_t id;
    const char *icu;
    const char *iconv;
};

const Encoding kUtf8{"utf8", QLCS_CHARSET_UTF8, "UTF-8", "UTF-8"};
// The byte order is part of the ICU and iconv names, so neither writes a byte order mark. With a
// mark, TextOf would put one before every character, as it encodes them one at a time from a reset
// converter.
const Encoding kUtf16{"unicode", QLCS_CHARSET_UTF16, "UTF-16LE", "UTF-16LE"};

struct Language {
    // Also the stem of the file SourceTextOf looks for, and part of TextOf's cache key, so it must
    // be unique among the languages.
    const char *name;
    const char *paragraph; // UTF-8
};

const Language kJapanese{"ja",
                         "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
                         "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。"
                         "Version 2.1 (c) 2024, page 17. しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であった"
                         "そうだ。この書生というのは時々我々を捕えて煮て食うという話である。\n"};
const Language kSimplified{"zh-hans", "我们的会议定于下星期三上午十点在第三会议室举行，请各位准时参加。"
                                      "本次会议将讨论2025年度预算、新产品发布计划以及市场推广策略等重要议题。"
                                      "如有问题，请发邮件至 office@example.com 或致电 010-12345678。\n"};
const Language kTraditional{"zh-hant", "我們的會議定於下星期三上午十點在第三會議室舉行，請各位準時參加。"
                                       "本次會議將討論2025年度預算、新產品發佈計劃以及市場推廣策略等重要議題。"
                                       "如有問題，請發郵件至 office@example.com 或致電 02-12345678。\n"};
const Language kKorean{"ko", "대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 "
                             "나온다. 회의는 다음 주 수요일 오전 10시에 제3회의실에서 열립니다 (Room 3, 10:00).\n"};
const Language kWestern{"latin", "Le cœur a ses raisons que la raison ne connaît point. Über den Wolken muss die "
                                 "Freiheit wohl grenzenlos sein. ¿Qué pasó? Prices: 12 €, 15 £, «quoted» — plain "
                                 "ASCII text 0123, naïve café, smörgåsbord.\n"};
const Language kRussian{"ru", "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный - пора, красавица, "
                              "проснись - открой сомкнуты негой взоры. Version 2.1, page 17.\n"};

struct Route {
    std::string name;
    Encoding from, to;
    // Points at one of the constants above, which live as long as the process, so copies of a
    // Route stay valid.
    const Language *language;
};

std::vector<Route> Routes()
{
    const struct {
        // The label in the benchmark's name, which can differ from the name a host opens: cp1252
        // is opened as "1252", koi8r as "koi8-r".
        const char *short_;
        Encoding set;
        const Language *language;
    } sets[] = {
        {"sjis", {"sjis", QLCS_CHARSET_SHIFT_JIS, "ibm-943_P15A-2003", "CP932"}, &kJapanese},
        {"eucjp", {"eucjp", QLCS_CHARSET_EUC_JP, "euc-jp-2007", "EUC-JP"}, &kJapanese},
        {"gbk", {"gbk", QLCS_CHARSET_GBK, "windows-936-2000", "GBK"}, &kSimplified},
        {"big5", {"big5", QLCS_CHARSET_BIG5, "windows-950-2000", "CP950"}, &kTraditional},
        {"ksc", {"ksc", QLCS_CHARSET_KSC, "windows-949-2000", "CP949"}, &kKorean},
        {"cp1252", {"1252", QLCS_CHARSET_WINDOWS_1252, "windows-1252", "CP1252"}, &kWestern},
        {"koi8r", {"koi8-r", QLCS_CHARSET_KOI8_R, "KOI8-R", "KOI8-R"}, &kRussian},
    };
    // Seven sets in both directions and the two UTF routes make 16.
    std::vector<Route> routes;
    for (const auto &set : sets) {
        routes.push_back({std::string(set.short_) + "->utf8", set.set, kUtf8, set.language});
        routes.push_back({std::string("utf8->") + set.short_, kUtf8, set.set, set.language});
    }
    routes.push_back({"utf8->utf16", kUtf8, kUtf16, &kJapanese});
    routes.push_back({"utf16->utf8", kUtf16, kUtf8, &kJapanese});
    return routes;
}

// The text of a language in one encoding, tiled to kTextBytes, and the end of
// every character in it.
struct Text {
    Bytes bytes;
    // Offsets just past each character, ascending; the last one equals bytes.size(). Calls cuts
    // only at these, so no call splits a character.
    std::vector<uint32_t> characterEnds;
};

// The UTF-8 text of a language: its paragraph, or the file <language>.txt of
// the folder QLCS_MATRIX_TEXT names (real text, for instance translated help
// pages; its characters that a route's set cannot hold are left out of that
// route's text).
std::string SourceTextOf(const Language &language)
{
    // An unset or empty variable, or a file that cannot be opened, falls back to the built-in
    // paragraph without a message. A file that opens but is empty gives an empty text, which
    // RunMatrix reports as "no text".
    const char *folder = getenv("QLCS_MATRIX_TEXT");
    if (folder == nullptr || folder[0] == '\0') {
        return language.paragraph;
    }
    const std::string path = std::string(folder) + "/" + language.name + ".txt";
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return language.paragraph;
    }
    std::string text;
    char block[1 << 16];
    for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) {
        text.append(block, got);
        // Enough is read once the source alone reaches the text size. The stop can fall inside a
        // character; TextOf drops such a cut tail.
        if (text.size() >= kTextBytes) {
            break;
        }
    }
    fclose(file);
    return text;
}

// The text of a language in `encoding`, keeping only the characters that
// `holder` (the route's set other than UTF-8 or UTF-16) holds.
const Text &TextOf(const Language &language, const Encoding &encoding, const Encoding &holder)
{
    static std::map<std::string, std::unique_ptr<Text>> texts;
    // The holder belongs in the key because it decides which characters are left out: the UTF-8
    // text for Shift-JIS may differ from the one for EUC-JP in the same language. The slot is
    // filled before the work starts, so a failure stays cached as an empty text and is not tried
    // again. The benchmark library can enter RunMatrix several times per benchmark, and the later
    // entries find the text here.
    std::unique_ptr<Text> &slot = texts[std::string(language.name) + "/" + encoding.icu + "/" + holder.icu];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<Text>();
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding.icu, &status);
    // ICU substitutes a character it cannot write by default and reports success. Stopping turns
    // it into an error, which the loop below needs to notice the character.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        fprintf(stderr, "matrix_bench: ICU cannot open %s\n", encoding.icu);
        ucnv_close(converter);
        return *slot;
    }
    // The text character by character, as the set writes each.
    const std::string source = SourceTextOf(language);
    // Real text: what the holder cannot write, by ICU or by iconv(3), is
    // left out, so that every peer converts every call whole.
    const iconv_t none = reinterpret_cast<iconv_t>(-1);
    // Length alone decides what counts as real text: the built-in paragraphs are far below 4096
    // bytes. A shorter file is treated like a paragraph, so one character the set lacks rejects it
    // as a whole.
    const bool real = source.size() >= 4096;
    // If iconv cannot open the pair it returns the same value as `none`, and the check by iconv is
    // then left out, as the one by ICU is when held is null.
    const iconv_t peer = real ? iconv_open(holder.iconv, "UTF-8") : none;
    UConverter *held = nullptr;
    if (real) {
        status = U_ZERO_ERROR;
        held = ucnv_open(holder.icu, &status);
        ucnv_setFromUCallBack(held, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(held);
            held = nullptr;
        }
    }
    Bytes encoded;
    std::vector<uint32_t> ends;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(source.data());
    const unsigned char *end = p + source.size();
    while (p < end) {
        // Length from the lead byte: 0xE5 gives 3. A stray continuation byte such as 0x80 gives 2,
        // and u_strFromUTF8 then rejects the sequence, so malformed input is handled like a
        // character the set lacks.
        size_t length = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
        if (length > size_t(end - p)) {
            break;
        }
        // Room for a surrogate pair: a 4-byte character fills both units and leaves none for a
        // terminator. ICU reports that as a warning, which U_SUCCESS accepts.
        UChar units[2];
        int32_t count = 0;
        status = U_ZERO_ERROR;
        u_strFromUTF8(units, 2, &count, reinterpret_cast<const char *>(p), int32_t(length), &status);
        char bytes[16];
        int32_t written = 0;
        if (U_SUCCESS(status)) {
            ucnv_resetFromUnicode(converter);
            written = ucnv_fromUChars(converter, bytes, sizeof bytes, units, count, &status);
        }
        if (U_SUCCESS(status) && written > 0 && held != nullptr) {
            char heldBytes[16];
            ucnv_resetFromUnicode(held);
            if (ucnv_fromUChars(held, heldBytes, sizeof heldBytes, units, count, &status) <= 0 || U_FAILURE(status)) {
                // From here a written of 0 marks the character as refused. The status is cleared
                // because the refusal came from the holder and not from the encoding being
                // written.
                written = 0;
                status = U_ZERO_ERROR;
            }
        }
        if (U_SUCCESS(status) && written > 0 && peer != none) {
            // Back to the initial state, so that a character refused earlier cannot affect this
            // one. The second call below, without input, flushes what iconv may still hold back;
            // an error there refuses the character too.
            iconv(peer, nullptr, nullptr, nullptr, nullptr);
            char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(p));
            size_t inLeft = length;
            char peerBytes[16];
            char *out = peerBytes;
            size_t outLeft = sizeof peerBytes;
            if (iconv(peer, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) ||
                iconv(peer, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) {
                written = 0;
            }
        }
        // Advanced before the result is looked at, since the `continue` below would otherwise meet
        // the same character for ever. The iconv check above reads from p and must stay ahead of
        // this.
        p += length;
        if (U_FAILURE(status) || written <= 0) {
            // The same limit as `real`, so held and peer were not opened on this path and only the
            // converter needs closing.
            if (source.size() < 4096) {
                fprintf(stderr, "matrix_bench: %s cannot write the %s text\n", encoding.icu, language.name);
                ucnv_close(converter);
                return *slot;
            }
            continue; // real text: a character the set lacks is left out
        }
        encoded.insert(encoded.end(), bytes, bytes + written);
        ends.push_back(static_cast<uint32_t>(encoded.size()));
    }
    ucnv_close(converter);
    ucnv_close(held);
    if (peer != none) {
        iconv_close(peer);
    }
    slot->bytes.reserve(kTextBytes);
    // Whole copies only: a paragraph of 600 bytes fits 13981 times and gives 8388600 bytes, a
    // little under the limit. Without the test for an empty text the loop would not end, as adding
    // nothing never reaches the limit.
    while (!encoded.empty() && slot->bytes.size() + encoded.size() <= kTextBytes) {
        const uint32_t base = static_cast<uint32_t>(slot->bytes.size());
        slot->bytes.insert(slot->bytes.end(), encoded.begin(), encoded.end());
        for (uint32_t e : ends) {
            // Ends are relative to one copy and are shifted by where this copy starts: ends 3 and
            // 6 become 9 and 12 in the second copy.
            slot->characterEnds.push_back(base + e);
        }
    }
    // A text longer than half the size is taken once, cut at a character's end.
    if (slot->bytes.empty() && !encoded.empty()) {
        size_t n = 0;
        while (n < ends.size() && ends[n] <= kTextBytes) {
            ++n;
        }
        slot->bytes.assign(encoded.begin(), encoded.begin() + (n != 0 ? ends[n - 1] : 0));
        slot->characterEnds.assign(ends.begin(), ends.begin() + ptrdiff_t(n));
    }
    return *slot;
}

// Consecutive calls of at most callBytes bytes, each ending at a character's end.
std::vector<std::pair<uint32_t, uint32_t>> Calls(const Text &text, size_t callBytes)
{
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // `last` is the end of the latest character taken into the open call. With ends 3, 6, 9 and
    // calls of 7 bytes, the end at 9 is too far, so (0, 6) is closed and the rest becomes (6, 3).
    // The test last > start keeps an empty call from being made when one character alone is longer
    // than callBytes; that character is then passed whole.
    uint32_t start = 0, last = 0;
    for (uint32_t end : text.characterEnds) {
        if (end - start > callBytes && last > start) {
            calls.emplace_back(start, last - start);
            start = last;
        }
        last = end;
    }
    if (last > start) {
        calls.emplace_back(start, last - start);
    }
    return calls;
}

void *Services()
{
    // Opened once and never closed, so the library stays loaded while Hosts come and go between
    // benchmarks.
    static void *library = dlopen(QLUTIL_PATH, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// A plug-in opened as a host would, from library to mapping. Members are built in the order of
// their declaration, and each needs earlier ones: loaded uses plugin and functions, charSet uses
// functions, mapping uses charSet. Reordering the fields would use some before they exist;
// destruction runs the other way, mapping first.
struct Host {
    Host(const Encoding &from, const Encoding &to)
        : plugin(QLCS_PLUGIN_PATH), loaded(Services() != nullptr && plugin.ok() && functions.Load(plugin)),
          charSet(functions, from.plugin, (std::string(QLCS_BUILD_DIR) + "/lib/").c_str()),
          mapping(functions, charSet, to.plugin)
    {
    }
    bool ok() const { return loaded && charSet.ok() && mapping.ok(); }

    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    bool loaded;
    qlcs_host::CharSet charSet;
    qlcs_host::Mapping mapping;
};

// The order must match kImplementationNames and the count kImplementations, because main casts an
// index to this type and takes the name by the same index. RunMatrix treats any value it does not
// test for as Icu.
enum class Implementation { Qlcs, Services, Iconv, Icu, Memcpy };
const char *const kImplementationNames[] = {"qlcs", "services", "iconv", "icu", "memcpy"};
constexpr int kImplementations = 5;

// Runs one cell of the matrix. Text, calls, mapping and buffer are prepared before the timed loop;
// one iteration of the loop converts the whole text, call by call, each call writing to the start
// of the same output buffer.
void RunMatrix(benchmark::State &state, const Route &route, size_t callBytes, Implementation implementation)
{
    // Picks the set that limits the text: the target when the source is UTF-8 or UTF-16, otherwise
    // the source. Both directions of a set thus use the same characters.
    const bool fromUnicode = route.from.id == QLCS_CHARSET_UTF8 || route.from.id == QLCS_CHARSET_UTF16;
    const Text &text = TextOf(*route.language, route.from, fromUnicode ? route.to : route.from);
    if (text.bytes.empty()) {
        state.SkipWithError("no text");
        return;
    }
    const auto calls = Calls(text, callBytes);
    // Opened for every implementation, even memcpy, since its expansion factor sets the output
    // room for all of them. A plug-in that does not load therefore skips the whole row.
    Host host(route.from, route.to);
    if (!host.ok()) {
        state.SkipWithError("cannot open the plug-in's mapping");
        return;
    }
    const uint16_t factor = host.mapping.ExpansionFactor();
    size_t longest = 0;
    for (const auto &call : calls) {
        longest = std::max<size_t>(longest, call.second);
    }
    // Sized for the longest call: 64 bytes at a factor of 3 give 208. The 16 extra bytes are not
    // part of the room the converters are told about.
    Bytes output(longest * factor + 16);
    size_t produced = 0;
    bool failed = false;

    if (implementation == Implementation::Qlcs) {
        for (auto _ : state) {
            for (const auto &[start, length] : calls) {
                _CSetMapOut result;
                memset(&result, 0, sizeof result);
                const short status = host.mapping.Map(text.bytes.data() + start, length, output.data(),
                                                      static_cast<uint32_t>(length * factor), result);
                failed = failed || status != 0;
                produced += result.length;
            }
        }
    } else if (implementation == Implementation::Services) {
        services_test::Services services;
        // ConvertString is given only the source's id, so the target has to be selected
        // beforehand.
        services.Select(route.to.id);
        for (auto _ : state) {
            for (const auto &[start, length] : calls) {
                // Both descriptors are made anew for each call: out.length goes in as the room and
                // comes back as the length written.
                ServicesBytes in = services_test::Descriptor(text.bytes.data() + start, length);
                ServicesBytes out = services_test::Descriptor(output.data(), length * factor);
                // After a first failure the short circuit skips further conversions; the timing no
                // longer matters, as the benchmark ends in an error.
                failed = failed || !services.get()->ConvertString(services.get(), route.from.id, &in, &out, '?');
                // A changed pointer means the output went to some other buffer than the host's,
                // which would not be the same work as the other implementations do.
                failed = failed || out.bytes != output.data();
                produced += out.length;
            }
        }
    } else if (implementation == Implementation::Iconv) {
        // iconv_open takes the target first, then the source.
        iconv_t cd = iconv_open(route.to.iconv, route.from.iconv);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            state.SkipWithError("iconv cannot open the route");
            return;
        }
        for (auto _ : state) {
            for (const auto &[start, length] : calls) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(text.bytes.data() + start));
                size_t inLeft = length;
                char *out = reinterpret_cast<char *>(output.data());
                size_t outLeft = length * factor;
                failed = failed || iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
                // iconv counts outLeft down, so the room less what is left is the output's length.
                produced += length * factor - outLeft;
            }
        }
        iconv_close(cd);
    } else if (implementation == Implementation::Memcpy) {
        for (auto _ : state) {
            for (const auto &[start, length] : calls) {
                memcpy(output.data(), text.bytes.data() + start, length);
                // Makes the compiler assume the buffer is read, so it cannot drop the copies.
                benchmark::ClobberMemory();
                produced += length;
            }
        }
    } else {
        UErrorCode status = U_ZERO_ERROR;
        UConverter *source = ucnv_open(route.from.icu, &status);
        UConverter *target = ucnv_open(route.to.icu, &status);
        // ICU converts through UTF-16; longer calls pass through this buffer in pieces.
        UChar pivot[4096];
        for (auto _ : state) {
            for (const auto &[start, length] : calls) {
                const char *in = reinterpret_cast<const char *>(text.bytes.data() + start);
                char *out = reinterpret_cast<char *>(output.data());
                UChar *pivotSource = pivot, *pivotTarget = pivot;
                // Cleared per call, since ICU functions do nothing when entered with a failure. A
                // converter that could not be opened still shows, because ucnv_convertEx rejects a
                // null one.
                status = U_ZERO_ERROR;
                // The target converter comes first. Both pivot pointers at the start mean an empty
                // pivot, and the two `true` arguments reset the converters and declare the input
                // complete, so each call stands alone.
                ucnv_convertEx(target, source, &out, out + length * factor, &in, in + length, pivot, &pivotSource,
                               &pivotTarget, pivot + 4096, true, true, &status);
                failed = failed || U_FAILURE(status);
                produced += static_cast<size_t>(out - reinterpret_cast<char *>(output.data()));
            }
        }
        ucnv_close(source);
        ucnv_close(target);
    }
    benchmark::DoNotOptimize(produced);
    if (failed) {
        state.SkipWithError("a call did not convert all of its input");
    }
    // Counts input bytes, not output, so the rates of all implementations on a route compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.bytes.size()));
    state.counters["calls"] = static_cast<double>(calls.size());
}

// Reports figures the services already keep; the loop measures nothing and is there because the
// benchmark library expects it to run. The results are the counters, with nanoseconds turned into
// microseconds: 2500000 becomes 2500.
void TableStats(benchmark::State &state, uint32_t id)
{
    services_test::Services services;
    size_t bytes = 0;
    uint64_t nanoseconds = 0;
    const int known = QlutilTableStatsOf(services.get())(id, &bytes, &nanoseconds);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
    }
    if (!known) {
        state.SkipWithError("no tables");
        return;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["build_us"] = static_cast<double>(nanoseconds) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    // First, before anything converts: every set's first build.
#define QLCS_TABLE_SET(name, value) {#name, QLCS_CHARSET_##name},
    // The list macro applies QLCS_TABLE_SET to each set, giving pairs of the name as text and its
    // id, so a set added to the list gets its Tables entry here by itself.
    const std::pair<const char *, uint32_t> tableSets[] = {QLCS_CHARSET_ID_LIST(QLCS_TABLE_SET)};
#undef QLCS_TABLE_SET
    for (const auto &[name, id] : tableSets) {
        if (id == QLCS_CHARSET_LMBCS || id == QLCS_CHARSET_UTF16 || id == QLCS_CHARSET_UTF8 ||
            id == QLCS_CHARSET_JIS_X0212) {
            continue; // no tables: ICU, or our own UTF code; JIS X 0212 reads EUC-JP's
        }
        std::string lower = name;
        for (char &c : lower) {
            // tolower is undefined for negative values, which a plain char can have, hence the
            // cast.
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
        // Registered ahead of the matrix because benchmarks run in order of registration by
        // default. One iteration is enough, as a first build happens once.
        benchmark::RegisterBenchmark(("Tables/" + lower).c_str(), TableStats, id)->Iterations(1);
    }
    static const std::vector<Route> routes = Routes();
    const std::pair<const char *, size_t> sizes[] = {
        {"64", 64}, {"4096", 4096}, {"1048576", size_t{1} << 20}, {"whole", kTextBytes}};
    for (const Route &route : routes) {
        for (const auto &[sizeName, bytes] : sizes) {
            // 16 routes, 4 sizes and 5 implementations make 320 benchmarks, at 0.2 s or more each
            // over a minute in all. Texts are made when a benchmark first needs them, so a filter
            // on the command line also saves their cost.
            for (int i = 0; i < kImplementations; ++i) {
                const std::string name = "Matrix/" + route.name + "/" + sizeName + "/" + kImplementationNames[i];
                benchmark::RegisterBenchmark(name.c_str(), RunMatrix, route, bytes, static_cast<Implementation>(i))
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
