/*
 * Builds the shared material of the stress tests: one loaded plug-in, repeatable texts in several
 * character sets, and wrappers that turn plug-in calls into values comparable with ==. Cases fills
 * its list from the text generators, which restart from fixed seeds, so equal sizes give equal
 * texts. A Pair opens a set and a mapping on the shared Host; Map and WalkText then keep their
 * buffers, requests and iterators local to the call. Results from different rounds or threads can
 * therefore be compared directly.
 */
#include "stress_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace stress {
namespace {

// A small deterministic generator, so that every run and every thread sees
// the same texts.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The low bits of
        // such a sequence repeat after short periods, so the eight lowest are dropped before Below
        // takes a remainder.
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // n must not be zero; the result lies in 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint32_t state_;
};

// The value range picks the sequence length: 0x30A1 becomes E3 82 A1 and 0x1F600 becomes F0 9F 98
// 80. Surrogates are not rejected, so callers must pass none.
void AppendUtf8(std::string &s, uint32_t cp)
{
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
}

void AppendAscii(std::string &s, Lcg &r)
{
    static const char *const kWords[] = {"the ", "text ", "Line 42, ", "mapping ", "\n", "A-Z: "};
    // The bound is the number of entries in kWords and has to change with it.
    s += kWords[r.Below(6)];
}

// EUC-JP: ASCII, hiragana, kanji, half-width kana (with sound marks) and
// now and then a JIS X 0212 character, which goes to the services.
std::string EucJp(size_t bytes)
{
    Lcg r(66);
    std::string s;
    while (s.size() < bytes) {
        switch (r.Below(6)) {
        case 0: AppendAscii(s, r); break;
        case 1: s += char(0xA4); s += char(0xA1 + r.Below(0x53)); break;
        case 2: s += char(0xB0 + r.Below(0x20)); s += char(0xA1 + r.Below(0x5E)); break;
        case 3:
            s += char(0x8E); s += char(0xB6 + r.Below(10));
            if (r.Below(2)) { s += char(0x8E); s += char(0xDE); }
            break;
        case 4: s += char(0x8E); s += char(0xA1 + r.Below(0x3F)); break;
        default:
            // Seven times out of eight this appends nothing and the loop simply draws again.
            if (r.Below(8) == 0) { s += char(0x8F); s += char(0xB0); s += char(0xA1 + r.Below(0x5E)); }
            break;
        }
    }
    return s;
}

// Shift-JIS: ASCII, double-byte JIS X 0208 and half-width kana.
std::string Sjis(size_t bytes)
{
    Lcg r(1);
    std::string s;
    while (s.size() < bytes) {
        switch (r.Below(4)) {
        case 0: AppendAscii(s, r); break;
        // Trail bytes run from 0x40 to 0x7E, stopping before 0x7F, which is no Shift-JIS trail
        // byte. They overlap ASCII, so a reader that loses track of lead bytes would take them for
        // letters or signs.
        case 1: s += char(0x88 + r.Below(0x10)); s += char(0x40 + r.Below(0x3F)); break;
        case 2: s += char(0x82); s += char(0x9F + r.Below(0x50)); break;
        default:
            s += char(0xB6 + r.Below(10));
            if (r.Below(2)) { s += char(0xDE); }
            break;
        }
    }
    return s;
}

// Windows-1252: printable ASCII and the upper half.
std::string Cp1252(size_t bytes)
{
    Lcg r(1252);
    std::string s;
    while (s.size() < bytes) {
        if (r.Below(3) == 0) {
            AppendAscii(s, r);
        } else {
            // Starting at 0xA0 avoids 0x80 to 0x9F, where Windows-1252 leaves some bytes
            // unassigned.
            s += char(0xA0 + r.Below(0x60));
        }
    }
    return s;
}

// UTF-8: ASCII, Latin, kana, CJK and characters beyond the BMP.
std::string Utf8(size_t bytes)
{
    Lcg r(53);
    std::string s;
    while (s.size() < bytes) {
        switch (r.Below(5)) {
        case 0: AppendAscii(s, r); break;
        case 1: AppendUtf8(s, 0xC0 + r.Below(0x40)); break;
        case 2: AppendUtf8(s, 0x30A1 + r.Below(0x50)); break;
        case 3: AppendUtf8(s, 0x4E00 + r.Below(0x1000)); break;
        default: AppendUtf8(s, 0x1F600 + r.Below(0x40)); break;
        }
    }
    return s;
}

// Big5: ASCII and the common hanzi block.
std::string Big5(size_t bytes)
{
    Lcg r(3);
    std::string s;
    while (s.size() < bytes) {
        if (r.Below(3) == 0) {
            AppendAscii(s, r);
        } else {
            s += char(0xA4 + r.Below(0x20));
            s += char(0x40 + r.Below(0x3F));
        }
    }
    return s;
}

Host *LoadHost()
{
    auto *host = new Host;
    if (!host->plugin.Open(QLCS_PLUGIN_PATH) || !host->f.Load(host->plugin)) {
        ADD_FAILURE() << "cannot load the plug-in: " << host->plugin.error();
        delete host;
        return nullptr;
    }
    host->vmemstats = reinterpret_cast<int (*)(yos_vmemstats_t *)>(dlsym(host->plugin.library(), "yos_vmemstats"));
    host->baseDir = host->plugin.DefaultBaseDir();
    return host;
}

} // namespace

Host *TheHost()
{
    // Initialization of a local static runs once even when threads arrive together. A null result
    // is kept too, so a failed load is reported once and not retried.
    static Host *host = LoadHost();
    return host;
}

std::vector<Case> Cases(size_t n)
{
    return {
        {"eucjp", "sjis", EucJp(n)},   {"sjis", "eucjp", Sjis(n)},    {"1252", "utf8", Cp1252(n)},
        {"utf8", "sjis", Utf8(n)},     {"sjis", "utf8", Sjis(n)},     {"utf8", "1252", Utf8(n)},
        {"big5", "utf8", Big5(n)},     {"utf8", "lmbcs_1", Utf8(n)},  {"eucjp", "utf8", EucJp(n)},
        {"koi8-r", "cp1252", Cp1252(n)},
    };
}

// The mapping is built from set_, so set_ must stay declared before mapping_; destruction then
// runs in reverse, mapping first.
Pair::Pair(Host &host, const char *source, const char *target)
    : host_(host), set_(host.f, source, host.baseDir.c_str()), mapping_(set_, target)
{
}

Outcome Pair::Map(const std::string &input, uint32_t capacity, bool pluginBuffer) const
{
    std::vector<unsigned char> buffer(capacity);
    _CSetMapIn request;
    memset(&request, 0, sizeof request);
    request.mapping = mapping_.get();
    request.source = reinterpret_cast<const unsigned char *>(input.data());
    request.flags = pluginBuffer ? QLCS_MAP_PLUGIN_BUFFER : 0;
    request.target = pluginBuffer ? nullptr : buffer.data();
    request.targetSize = capacity;
    request.sourceLength = static_cast<uint32_t>(input.size());
    _CSetMapOut result;
    memset(&result, 0, sizeof result);
    Outcome o;
    o.status = host_.f.mapString(set_.handle(), &request, &result);
    o.length = result.length;
    o.excess = result.excess;
    if (!pluginBuffer) {
        // The whole zero-filled buffer is kept, not just result.length bytes, so a stray write
        // past the reported length also makes two outcomes differ.
        o.output.assign(reinterpret_cast<const char *>(buffer.data()), buffer.size());
    }
    return o;
}

Walk Pair::WalkText(const std::string &text) const
{
    Walk w;
    std::string copy = text; // NUL-terminated, writable
    auto *s = reinterpret_cast<unsigned char *>(copy.data());
    host_.f.charlen(set_.handle(), s, &w.characters);
    _CSetStrIteratorRec it;
    memset(&it, 0, sizeof it);
    it.string = s;
    unsigned middle = 0;
    for (unsigned i = 0;; ++i) {
        unsigned code = 0;
        const short width = host_.f.nextChar(set_.handle(), &it, &code);
        if (width == 0) {
            break;
        }
        // Multiplying first makes the digest depend on order. The width goes above the 32 bits of
        // the code: width 2 with code 0x3042 adds 0x200003042. The uint16_t cast keeps a negative
        // width from spreading its sign over the upper bits.
        w.digest = w.digest * 1000003u + uint64_t(uint16_t(width)) * 0x100000000ull + code;
        // With five characters this picks index 2. If the walk ends earlier, middle stays 0.
        if (i == w.characters / 2) {
            middle = code;
        }
    }
    unsigned char *found = nullptr;
    host_.f.strchrFn(set_.handle(), s, middle, &found);
    // The search starts at the beginning, so a repeated character gives an offset before the
    // middle. -1 means not found, distinct from the -2 of a Walk never filled in.
    w.firstOffset = found == nullptr ? -1 : long(found - s);
    return w;
}

long ResidentPages()
{
    FILE *f = fopen("/proc/self/statm", "r");
    if (f == nullptr) {
        return -1;
    }
    long size = 0;
    long resident = -1;
    // The second field of statm is the resident size, counted in pages; callers multiply by the
    // page size and treat -1 as no measurement.
    if (fscanf(f, "%ld %ld", &size, &resident) != 2) {
        resident = -1;
    }
    fclose(f);
    return resident;
}

} // namespace stress
