// The names qlconv accepts: one row per row of the plug-in's name table.
#include "charset_names.h"

#include "icu/icu_names.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace qlcs_engine {

namespace {
constexpr Layout S = Layout::SingleByte;
} // namespace

// {name, description, CharSetId, minBytes, maxBytes, layout, LMBCS group}
// Rows that share a CharSetId are listed together; `qlconv -l` groups them.
const CharSetName kCharSetNames[] = {
    {"sjis", "Shift-JIS (Japanese)", QLCS_CHARSET_SHIFT_JIS, 1, 2, Layout::ShiftJis, 0},
    {"eucjp", "EUC-JP (Japanese)", QLCS_CHARSET_EUC_JP, 1, 3, Layout::EucJp, 0},
    {"utf8", "UTF-8", QLCS_CHARSET_UTF8, 1, 6, Layout::Utf8, 0},
    {"unicode", "UTF-16, platform byte order, no byte-order mark", QLCS_CHARSET_UTF16, 1, 2, Layout::Utf16, 0},
    {"gbk", "GBK (Simplified Chinese)", QLCS_CHARSET_GBK, 1, 2, Layout::Gbk, 0},
    {"gb", "GBK (Simplified Chinese)", QLCS_CHARSET_GBK, 1, 2, Layout::Gbk, 0},
    {"big5", "Big5 (Traditional Chinese)", QLCS_CHARSET_BIG5, 1, 2, Layout::Big5, 0},
    {"ksc", "KS C 5601 (Korean, Unified Hangul: a superset of EUC-KR)", QLCS_CHARSET_KSC, 1, 2, Layout::Ksc, 0},
    {"1250", "Windows-1250 (Central European)", QLCS_CHARSET_WINDOWS_1250, 1, 1, S, 0},
    {"cp1250", "Windows-1250 (Central European)", QLCS_CHARSET_WINDOWS_1250, 1, 1, S, 0},
    {"1251", "Windows-1251 (Cyrillic)", QLCS_CHARSET_WINDOWS_1251, 1, 1, S, 0},
    {"cp1251", "Windows-1251 (Cyrillic)", QLCS_CHARSET_WINDOWS_1251, 1, 1, S, 0},
    {"1252", "Windows-1252 (Western European)", QLCS_CHARSET_WINDOWS_1252, 1, 1, S, 0},
    {"cp1252", "Windows-1252 (Western European)", QLCS_CHARSET_WINDOWS_1252, 1, 1, S, 0},
    {"8859", "Windows-1252 (Western European)", QLCS_CHARSET_WINDOWS_1252, 1, 1, S, 0},
    {"1253", "Windows-1253 (Greek)", QLCS_CHARSET_WINDOWS_1253, 1, 1, S, 0},
    {"cp1253", "Windows-1253 (Greek)", QLCS_CHARSET_WINDOWS_1253, 1, 1, S, 0},
    {"1254", "Windows-1254 (Turkish)", QLCS_CHARSET_WINDOWS_1254, 1, 1, S, 0},
    {"cp1254", "Windows-1254 (Turkish)", QLCS_CHARSET_WINDOWS_1254, 1, 1, S, 0},
    {"1255", "Windows-1255 (Hebrew)", QLCS_CHARSET_WINDOWS_1255, 1, 1, S, 0},
    {"cp1255", "Windows-1255 (Hebrew)", QLCS_CHARSET_WINDOWS_1255, 1, 1, S, 0},
    {"1256", "Windows-1256 (Arabic)", QLCS_CHARSET_WINDOWS_1256, 1, 1, S, 0},
    {"cp1256", "Windows-1256 (Arabic)", QLCS_CHARSET_WINDOWS_1256, 1, 1, S, 0},
    {"1257", "Windows-1257 (Baltic)", QLCS_CHARSET_WINDOWS_1257, 1, 1, S, 0},
    {"cp1257", "Windows-1257 (Baltic)", QLCS_CHARSET_WINDOWS_1257, 1, 1, S, 0},
    {"1258", "Windows-1258 (Vietnamese)", QLCS_CHARSET_WINDOWS_1258, 1, 1, S, 0},
    {"cp1258", "Windows-1258 (Vietnamese)", QLCS_CHARSET_WINDOWS_1258, 1, 1, S, 0},
    {"8859_1", "ISO-8859-1 (Latin-1, Western European)", QLCS_CHARSET_ISO_8859_1, 1, 1, S, 0},
    {"iso8859_1", "ISO-8859-1 (Latin-1, Western European)", QLCS_CHARSET_ISO_8859_1, 1, 1, S, 0},
    {"8859_2", "ISO-8859-2 (Latin-2, Central European)", QLCS_CHARSET_ISO_8859_2, 1, 1, S, 0},
    {"iso8859_2", "ISO-8859-2 (Latin-2, Central European)", QLCS_CHARSET_ISO_8859_2, 1, 1, S, 0},
    {"8859_3", "ISO-8859-3 (Latin-3, South European)", QLCS_CHARSET_ISO_8859_3, 1, 1, S, 0},
    {"iso8859_3", "ISO-8859-3 (Latin-3, South European)", QLCS_CHARSET_ISO_8859_3, 1, 1, S, 0},
    {"8859_4", "ISO-8859-4 (Latin-4, North European)", QLCS_CHARSET_ISO_8859_4, 1, 1, S, 0},
    {"iso8859_4", "ISO-8859-4 (Latin-4, North European)", QLCS_CHARSET_ISO_8859_4, 1, 1, S, 0},
    {"8859_5", "ISO-8859-5 (Cyrillic)", QLCS_CHARSET_ISO_8859_5, 1, 1, S, 0},
    {"iso8859_5", "ISO-8859-5 (Cyrillic)", QLCS_CHARSET_ISO_8859_5, 1, 1, S, 0},
    {"8859_6", "ISO-8859-6 (Arabic)", QLCS_CHARSET_ISO_8859_6, 1, 1, S, 0},
    {"iso8859_6", "ISO-8859-6 (Arabic)", QLCS_CHARSET_ISO_8859_6, 1, 1, S, 0},
    {"8859_7", "ISO-8859-7 (Greek)", QLCS_CHARSET_ISO_8859_7, 1, 1, S, 0},
    {"iso8859_7", "ISO-8859-7 (Greek)", QLCS_CHARSET_ISO_8859_7, 1, 1, S, 0},
    {"8859_8", "ISO-8859-8 (Hebrew)", QLCS_CHARSET_ISO_8859_8, 1, 1, S, 0},
    {"iso8859_8", "ISO-8859-8 (Hebrew)", QLCS_CHARSET_ISO_8859_8, 1, 1, S, 0},
    {"8859_9", "ISO-8859-9 (Latin-5, Turkish)", QLCS_CHARSET_ISO_8859_9, 1, 1, S, 0},
    {"iso8859_9", "ISO-8859-9 (Latin-5, Turkish)", QLCS_CHARSET_ISO_8859_9, 1, 1, S, 0},
    {"437", "IBM PC code page 437 (US)", QLCS_CHARSET_IBM_437, 1, 1, S, 0},
    {"cp437", "IBM PC code page 437 (US)", QLCS_CHARSET_IBM_437, 1, 1, S, 0},
    {"737", "IBM PC code page 737 (Greek)", QLCS_CHARSET_IBM_737, 1, 1, S, 0},
    {"cp737", "IBM PC code page 737 (Greek)", QLCS_CHARSET_IBM_737, 1, 1, S, 0},
    {"775", "IBM PC code page 775 (Baltic)", QLCS_CHARSET_IBM_775, 1, 1, S, 0},
    {"cp775", "IBM PC code page 775 (Baltic)", QLCS_CHARSET_IBM_775, 1, 1, S, 0},
    {"850", "IBM PC code page 850 (Multilingual Latin-1)", QLCS_CHARSET_IBM_850, 1, 1, S, 0},
    {"cp850", "IBM PC code page 850 (Multilingual Latin-1)", QLCS_CHARSET_IBM_850, 1, 1, S, 0},
    {"851", "IBM PC code page 851 (Greek)", QLCS_CHARSET_IBM_851, 1, 1, S, 0},
    {"cp851", "IBM PC code page 851 (Greek)", QLCS_CHARSET_IBM_851, 1, 1, S, 0},
    {"852", "IBM PC code page 852 (Latin-2)", QLCS_CHARSET_IBM_852, 1, 1, S, 0},
    {"cp852", "IBM PC code page 852 (Latin-2)", QLCS_CHARSET_IBM_852, 1, 1, S, 0},
    {"855", "IBM PC code page 855 (Cyrillic)", QLCS_CHARSET_IBM_855, 1, 1, S, 0},
    {"cp855", "IBM PC code page 855 (Cyrillic)", QLCS_CHARSET_IBM_855, 1, 1, S, 0},
    {"857", "IBM PC code page 857 (Turkish)", QLCS_CHARSET_IBM_857, 1, 1, S, 0},
    {"cp857", "IBM PC code page 857 (Turkish)", QLCS_CHARSET_IBM_857, 1, 1, S, 0},
    {"860", "IBM PC code page 860 (Portuguese)", QLCS_CHARSET_IBM_860, 1, 1, S, 0},
    {"cp860", "IBM PC code page 860 (Portuguese)", QLCS_CHARSET_IBM_860, 1, 1, S, 0},
    {"861", "IBM PC code page 861 (Icelandic)", QLCS_CHARSET_IBM_861, 1, 1, S, 0},
    {"cp861", "IBM PC code page 861 (Icelandic)", QLCS_CHARSET_IBM_861, 1, 1, S, 0},
    {"862", "IBM PC code page 862 (Hebrew)", QLCS_CHARSET_IBM_862, 1, 1, S, 0},
    {"cp862", "IBM PC code page 862 (Hebrew)", QLCS_CHARSET_IBM_862, 1, 1, S, 0},
    {"863", "IBM PC code page 863 (Canadian French)", QLCS_CHARSET_IBM_863, 1, 1, S, 0},
    {"cp863", "IBM PC code page 863 (Canadian French)", QLCS_CHARSET_IBM_863, 1, 1, S, 0},
    {"864", "IBM PC code page 864 (Arabic)", QLCS_CHARSET_IBM_864, 1, 1, S, 0},
    {"cp864", "IBM PC code page 864 (Arabic)", QLCS_CHARSET_IBM_864, 1, 1, S, 0},
    {"865", "IBM PC code page 865 (Nordic)", QLCS_CHARSET_IBM_865, 1, 1, S, 0},
    {"cp865", "IBM PC code page 865 (Nordic)", QLCS_CHARSET_IBM_865, 1, 1, S, 0},
    {"866", "IBM PC code page 866 (Russian)", QLCS_CHARSET_IBM_866, 1, 1, S, 0},
    {"cp866", "IBM PC code page 866 (Russian)", QLCS_CHARSET_IBM_866, 1, 1, S, 0},
    {"869", "IBM PC code page 869 (Modern Greek)", QLCS_CHARSET_IBM_869, 1, 1, S, 0},
    {"cp869", "IBM PC code page 869 (Modern Greek)", QLCS_CHARSET_IBM_869, 1, 1, S, 0},
    {"874", "IBM PC code page 874 (Thai)", QLCS_CHARSET_IBM_874, 1, 1, S, 0},
    {"cp874", "IBM PC code page 874 (Thai)", QLCS_CHARSET_IBM_874, 1, 1, S, 0},
    {"cp037", "EBCDIC 037 (US/Canada)", QLCS_CHARSET_EBCDIC_037, 1, 1, S, 0},
    {"cp1026", "EBCDIC 1026 (Turkish Latin-5)", QLCS_CHARSET_EBCDIC_1026, 1, 1, S, 0},
    {"cp500", "EBCDIC 500 (International)", QLCS_CHARSET_EBCDIC_500, 1, 1, S, 0},
    {"cp875", "EBCDIC 875 (Greek)", QLCS_CHARSET_EBCDIC_875, 1, 1, S, 0},
    {"lmbcs_1", "LMBCS, group for code page 850", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_IBM_850},
    {"lmbcs_2", "LMBCS, group for code page 851", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_IBM_851},
    {"lmbcs_3", "LMBCS, group for Windows-1255", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_WINDOWS_1255},
    {"lmbcs_4", "LMBCS, group for Windows-1256", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_WINDOWS_1256},
    {"lmbcs_5", "LMBCS, group for Windows-1251", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_WINDOWS_1251},
    {"lmbcs_6", "LMBCS, group for code page 852", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_IBM_852},
    {"lmbcs_8", "LMBCS, group for Windows-1254", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_WINDOWS_1254},
    {"lmbcs_11", "LMBCS, group for code page 874", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_IBM_874},
    {"lmbcs_16", "LMBCS, group for Shift-JIS", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_SHIFT_JIS},
    {"lmbcs_17", "LMBCS, group for KS C 5601", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_KSC},
    {"lmbcs_18", "LMBCS, group for Big5", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_BIG5},
    {"lmbcs_19", "LMBCS, group for GBK", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_GBK},
    {"lmbcs_20", "LMBCS, group for UTF-16", QLCS_CHARSET_LMBCS, 1, 3, Layout::Lmbcs, QLCS_CHARSET_UTF16},
    {"koi8-r", "KOI8-R (Russian)", QLCS_CHARSET_KOI8_R, 1, 1, S, 0},
};

const size_t kCharSetNameCount = sizeof kCharSetNames / sizeof kCharSetNames[0];

const CharSetName *FindCharSetName(const char *name)
{
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        if (strcmp(kCharSetNames[i].name, name) == 0) {
            return &kCharSetNames[i];
        }
    }
    return nullptr;
}

} // namespace qlcs_engine

namespace qlcs_engine {

// {alias, plug-in name, wrapper, note}
const Alias kAliases[] = {
    {"UTF-8", "utf8", Wrapper::None, nullptr},
    {"UTF-16LE", "unicode", Wrapper::Utf16Le, "UTF-16, little-endian"},
    {"UTF-16BE", "unicode", Wrapper::Utf16Be, "UTF-16, big-endian"},
    {"UTF-16", "unicode", Wrapper::Utf16, "UTF-16, written with a mark; read: the mark decides"},
    {"ISO-2022-JP", "eucjp", Wrapper::Iso2022Jp, "ISO-2022-JP (Japanese mail): ASCII and JIS X 0208"},
    {"JIS", "eucjp", Wrapper::Iso2022Jp, nullptr},
    {"csISO2022JP", "eucjp", Wrapper::Iso2022Jp, nullptr},
    {"ISO-2022-JP-1", "eucjp", Wrapper::Iso2022Jp1, "ISO-2022-JP with JIS X 0212"},
    {"CP50221", "eucjp", Wrapper::Iso2022JpWide, "ISO-2022-JP with half-width kana, NEC and IBM rows"},
    {"US-ASCII", "utf8", Wrapper::Ascii, "ASCII, a source only, read as UTF-8"},
    {"ASCII", "utf8", Wrapper::Ascii, nullptr},
    {"ANSI_X3.4-1968", "utf8", Wrapper::Ascii, nullptr},
    {"Shift_JIS", "sjis", Wrapper::None, nullptr},
    {"Shift-JIS", "sjis", Wrapper::None, nullptr},
    {"MS_Kanji", "sjis", Wrapper::None, nullptr},
    {"CP932", "sjis", Wrapper::None, nullptr},
    {"Windows-31J", "sjis", Wrapper::None, nullptr},
    {"csShiftJIS", "sjis", Wrapper::None, nullptr},
    {"x-sjis", "sjis", Wrapper::None, nullptr},
    {"EUC-JP", "eucjp", Wrapper::None, nullptr},
    {"eucJP", "eucjp", Wrapper::None, nullptr},
    {"ujis", "eucjp", Wrapper::None, nullptr},
    {"csEUCPkdFmtJapanese", "eucjp", Wrapper::None, nullptr},
    {"CP936", "gbk", Wrapper::None, nullptr},
    {"GB2312", "gbk", Wrapper::None, "read as GBK, a superset"},
    {"EUC-CN", "gbk", Wrapper::None, "read as GBK, a superset"},
    {"Big5", "big5", Wrapper::None, nullptr},
    {"CP950", "big5", Wrapper::None, nullptr},
    {"CP949", "ksc", Wrapper::None, nullptr},
    {"UHC", "ksc", Wrapper::None, nullptr},
    {"EUC-KR", "ksc", Wrapper::None, "read and written as Unified Hangul"},
    {"KS_C_5601-1987", "ksc", Wrapper::None, nullptr},
    {"KOI8-R", "koi8-r", Wrapper::None, nullptr},
    {"latin1", "iso8859_1", Wrapper::None, nullptr},
    {"l1", "iso8859_1", Wrapper::None, nullptr},
    {"latin2", "iso8859_2", Wrapper::None, nullptr},
    {"latin3", "iso8859_3", Wrapper::None, nullptr},
    {"latin4", "iso8859_4", Wrapper::None, nullptr},
    {"cyrillic", "iso8859_5", Wrapper::None, nullptr},
    {"arabic", "iso8859_6", Wrapper::None, nullptr},
    {"greek", "iso8859_7", Wrapper::None, nullptr},
    {"hebrew", "iso8859_8", Wrapper::None, nullptr},
    {"latin5", "iso8859_9", Wrapper::None, nullptr},
    {"windows-1250", "cp1250", Wrapper::None, nullptr},
    {"windows-1251", "cp1251", Wrapper::None, nullptr},
    {"windows-1252", "cp1252", Wrapper::None, nullptr},
    {"windows-1253", "cp1253", Wrapper::None, nullptr},
    {"windows-1254", "cp1254", Wrapper::None, nullptr},
    {"windows-1255", "cp1255", Wrapper::None, nullptr},
    {"windows-1256", "cp1256", Wrapper::None, nullptr},
    {"windows-1257", "cp1257", Wrapper::None, nullptr},
    {"windows-1258", "cp1258", Wrapper::None, nullptr},
    {"IBM437", "cp437", Wrapper::None, nullptr},
    {"IBM737", "cp737", Wrapper::None, nullptr},
    {"IBM775", "cp775", Wrapper::None, nullptr},
    {"IBM850", "cp850", Wrapper::None, nullptr},
    {"IBM851", "cp851", Wrapper::None, nullptr},
    {"IBM852", "cp852", Wrapper::None, nullptr},
    {"IBM855", "cp855", Wrapper::None, nullptr},
    {"IBM857", "cp857", Wrapper::None, nullptr},
    {"IBM860", "cp860", Wrapper::None, nullptr},
    {"IBM861", "cp861", Wrapper::None, nullptr},
    {"IBM862", "cp862", Wrapper::None, nullptr},
    {"IBM863", "cp863", Wrapper::None, nullptr},
    {"IBM864", "cp864", Wrapper::None, nullptr},
    {"IBM865", "cp865", Wrapper::None, nullptr},
    {"IBM866", "cp866", Wrapper::None, nullptr},
    {"IBM869", "cp869", Wrapper::None, nullptr},
    {"IBM874", "cp874", Wrapper::None, nullptr},
    {"IBM037", "cp037", Wrapper::None, nullptr},
    {"IBM1026", "cp1026", Wrapper::None, nullptr},
    {"IBM500", "cp500", Wrapper::None, nullptr},
    {"IBM875", "cp875", Wrapper::None, nullptr},
};

const size_t kAliasCount = sizeof kAliases / sizeof kAliases[0];

namespace {

std::string Folded(const char *name)
{
    std::string folded;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '-' || c == '_' || c == '.' || c == ' ') {
            continue;
        }
        folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return folded;
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t Distance(const std::string &a, const std::string &b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

bool ResolveName(const char *typed, ResolvedName *resolved)
{
    const std::string folded = Folded(typed);
    if (folded.empty()) {
        return false;
    }
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        if (Folded(kCharSetNames[i].name) == folded) {
            *resolved = {&kCharSetNames[i], Wrapper::None, nullptr};
            return true;
        }
    }
    for (size_t i = 0; i < kAliasCount; ++i) {
        if (Folded(kAliases[i].alias) == folded) {
            *resolved = {FindCharSetName(kAliases[i].name), kAliases[i].wrapper, kAliases[i].note};
            return resolved->row != nullptr;
        }
    }
    return ResolveIcuName(folded, resolved); // ICU's aliases and the sets served through ICU
}

std::string ShownName(const std::string &name)
{
    // Longer than any name the engine knows.
    constexpr size_t kShownBytes = 64;
    std::string text;
    char escaped[8];
    for (size_t i = 0; i < name.size() && i < kShownBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '\'') {
            text += char(c);
        } else {
            snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
            text += escaped;
        }
    }
    if (name.size() > kShownBytes) {
        text += "... (" + std::to_string(name.size()) + " bytes)";
    }
    return text;
}

const char *CanonicalName(const ResolvedName &resolved)
{
    if (resolved.wrapper == Wrapper::Icu) {
        return IcuCanonicalName(resolved);
    }
    if (resolved.wrapper != Wrapper::None) {
        // The first alias of each wrapped form is its name.
        for (size_t i = 0; i < kAliasCount; ++i) {
            if (kAliases[i].wrapper == resolved.wrapper) {
                return kAliases[i].alias;
            }
        }
    }
    return resolved.row->name;
}

std::string NearestNames(const char *typed)
{
    const std::string folded = Folded(typed);
    // No known name is nearly this long: nothing to suggest, and no
    // distance table the size of the name squared.
    constexpr size_t kLongestSuggested = 64;
    if (folded.size() > kLongestSuggested) {
        return std::string();
    }
    struct Candidate {
        size_t distance;
        const char *name;
    };
    std::vector<Candidate> candidates;
    const auto consider = [&](const char *name) {
        const size_t distance = Distance(folded, Folded(name));
        // Close in spelling: one edit in a short name, two from four
        // letters, three from nine.
        const size_t allowed = folded.size() >= 9 ? 3 : folded.size() >= 4 ? 2 : 1;
        if (distance <= allowed) {
            candidates.push_back({distance, name});
        }
    };
    for (size_t i = 0; i < kAliasCount; ++i) {
        consider(kAliases[i].alias);
    }
    ForEachIcuSuggestion(consider); // IANA names, before the plug-in's own
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        consider(kCharSetNames[i].name);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    std::string text;
    std::vector<std::string> seen;
    for (const Candidate &candidate : candidates) {
        ResolvedName resolved;
        ResolveName(candidate.name, &resolved);
        const std::string key = std::string(CanonicalName(resolved)) + char('0' + int(resolved.wrapper));
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue; // another spelling of a set already suggested
        }
        seen.push_back(key);
        text += text.empty() ? "" : ", ";
        text += candidate.name;
        if (seen.size() == 3) {
            break;
        }
    }
    return text;
}

} // namespace qlcs_engine
