// The registry of character sets: every row complete and no two rows at
// odds (checked on the registry and on small broken tables), every name
// accepted before the registry still accepted as the same set, the names
// ICU and glibc iconv give a set resolved to it and no further, "did you
// mean" offering public names, and detection answering the registry's names.
#include "charsets/registry.h"
#include "engine/charset_names.h"
#include "engine/detect/cell_table.h"
#include "engine/icu/icu_sets.h"
#include "plugin/name_table.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qlcs_charsets::CharSet;
using qlcs_charsets::IcuLayout;
using qlcs_charsets::Layout;
using qlcs_charsets::Wrapper;

std::string Folded(const char *name)
{
    std::string folded;
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p != '-' && *p != '_' && *p != '.' && *p != ' ') {
            folded += char(tolower(static_cast<unsigned char>(*p)));
        }
    }
    return folded;
}

bool IsSharedId(uint32_t id)
{
#define QLCS_TEST_IS_ID(name, value) id == value ||
    return QLCS_CHARSET_ID_LIST(QLCS_TEST_IS_ID) false;
#undef QLCS_TEST_IS_ID
}

bool IsPluginName(const CharSet &set, const char *name)
{
    for (const char *own : set.pluginNames) {
        if (own != nullptr && strcmp(own, name) == 0) {
            return true;
        }
    }
    return false;
}

// What is missing from one row or wrong in it, one line each.
std::vector<std::string> RowProblems(const CharSet &set)
{
    std::vector<std::string> problems;
    const std::string row = set.description != nullptr ? set.description : "(a row without a description)";
    const auto problem = [&](const std::string &what) { problems.push_back(row + ": " + what); };
    if (set.description == nullptr || *set.description == '\0') {
        problem("no description");
    }
    const bool lmbcs = set.layout == Layout::Lmbcs;
    if (set.icuName == nullptr && !(lmbcs && set.lmbcsGroup == QLCS_CHARSET_UTF16)) {
        problem("no ICU converter");
    }
    if (set.icuName != nullptr && set.icuPackage == nullptr) {
        // A converter of a package of our own is opened from that package,
        // which the ICU route's tests find; ICU's own are checked here.
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open(set.icuName, &status);
        if (U_FAILURE(status)) {
            problem(std::string("ICU has no converter ") + set.icuName);
        }
        ucnv_close(converter);
    }
    const bool icuOnly = qlcs_charsets::ServedByIcu(set);
    if (icuOnly) {
        if (set.charSetId != 0 || set.pluginNames[0] != nullptr || set.opens != nullptr) {
            problem("a set served through ICU with a CharSetId, a plug-in name or a plug-in set to open");
        }
        if (set.minBytes < 1 || set.maxBytes < set.minBytes) {
            problem("widths " + std::to_string(set.minBytes) + "-" + std::to_string(set.maxBytes));
        }
        const IcuLayout layout = set.icuLayout;
        const bool fixed4 = layout == IcuLayout::Utf32 || layout == IcuLayout::Utf32Le ||
                            layout == IcuLayout::Utf32Be || layout == IcuLayout::Ucs4;
        if ((layout == IcuLayout::SingleByte) != (set.maxBytes == 1) ||
            (fixed4 && (set.minBytes != 4 || set.maxBytes != 4)) ||
            (layout == IcuLayout::Ucs2 && (set.minBytes != 2 || set.maxBytes != 2))) {
            problem("an ICU layout that does not fit its widths");
        }
        if (set.unicode != (fixed4 || layout == IcuLayout::Ucs2) && layout != IcuLayout::Stateful &&
            layout != IcuLayout::MultiByte) {
            problem("a UTF-32 or UCS form that does not hold every code point, or a narrower set that does");
        }
        if (set.icuPackage != nullptr && *set.icuPackage == '\0') {
            problem("an empty ICU package name");
        }
        if (set.glibcName != nullptr && *set.glibcName == '\0') {
            problem("an empty glibc name (leave it out)");
        }
    } else if (set.icuLayout != IcuLayout::SingleByte || set.icuPackage != nullptr || set.unicode ||
               set.glibcName != nullptr) {
        problem("fields of a set served through ICU on one the plug-in serves");
    }
    if (!icuOnly && set.charSetId != 0) {
        if (!IsSharedId(set.charSetId)) {
            problem("CharSetId " + std::to_string(set.charSetId) + " is not in QLCS_CHARSET_ID_LIST");
        }
        if (set.pluginNames[0] == nullptr) {
            problem("a CharSetId but no plug-in name");
        }
        if (set.minBytes < 1 || set.maxBytes < set.minBytes) {
            problem("widths " + std::to_string(set.minBytes) + "-" + std::to_string(set.maxBytes));
        }
        if ((set.layout == Layout::SingleByte) != (set.maxBytes == 1)) {
            problem("a layout that does not fit its widths");
        }
        if (set.wrapper != Wrapper::None) {
            problem("a plug-in set that is also a wrapped form");
        }
    } else if (!icuOnly && set.pluginNames[0] != nullptr) {
        problem("plug-in names without a CharSetId");
    } else if (!icuOnly && set.maxBytes < set.minBytes) {
        problem("widths " + std::to_string(set.minBytes) + "-" + std::to_string(set.maxBytes));
    }
    if (lmbcs != (set.charSetId == QLCS_CHARSET_LMBCS)) {
        problem("the LMBCS layout and CharSetId 50 go together");
    }
    if (lmbcs != (set.lmbcsGroup != 0)) {
        problem("an LMBCS row names its group, and no other row has one");
    }
    if (set.ebcdic && (icuOnly ? set.icuLayout != IcuLayout::SingleByte && set.icuLayout != IcuLayout::Stateful
                               : set.layout != Layout::SingleByte)) {
        problem("EBCDIC but not one byte per character, nor shifting to two");
    }
    if (set.wrapper != Wrapper::None && !icuOnly && set.opens == nullptr) {
        problem("a wrapped form that says nothing of the set it converts around");
    }
    if (set.wrapper == Wrapper::None && set.opens != nullptr && !IsPluginName(set, set.opens)) {
        problem(std::string("opens ") + set.opens + ", which is none of its plug-in names");
    }
    if (set.charSetId == 0 && set.names[0] == nullptr) {
        problem("no name reaches it");
    }
    if ((set.supersetNames[0] != nullptr) != (set.supersetNote != nullptr)) {
        problem("superset names go with a note");
    }
    return problems;
}

// Every row's problems, and what two rows do to each other: a shared name
// key, a public name that two sets claim, an LMBCS group twice, a shared id
// no name reaches, an LMBCS group that is no set's id.
std::vector<std::string> TableProblems(const CharSet *sets, size_t count, bool wholeRegistry)
{
    std::vector<std::string> problems;
    std::vector<std::pair<uint32_t, std::string>> keys;
    std::vector<std::pair<std::string, const CharSet *>> names;
    std::set<uint32_t> ids, groups;
    for (size_t i = 0; i < count; ++i) {
        const CharSet &set = sets[i];
        for (const std::string &problem : RowProblems(set)) {
            problems.push_back(problem);
        }
        ids.insert(set.charSetId);
        if (set.lmbcsGroup != 0 && !groups.insert(set.lmbcsGroup).second) {
            problems.push_back(std::string(set.description) + ": LMBCS group " + std::to_string(set.lmbcsGroup) +
                               " twice");
        }
        for (const char *name : set.pluginNames) {
            if (name == nullptr) {
                continue;
            }
            const uint32_t key = qlcs_charsets::NameKey(name);
            for (const auto &[other, otherName] : keys) {
                if (other == key) {
                    problems.push_back(std::string(name) + " and " + otherName + " share a name key");
                }
            }
            keys.emplace_back(key, name);
            names.emplace_back(Folded(name), &set);
        }
        const auto claim = [&](const char *name) {
            for (const auto &[other, owner] : names) {
                if (other == Folded(name) && owner != &set) {
                    problems.push_back(std::string(name) + " names two sets");
                }
            }
            names.emplace_back(Folded(name), &set);
        };
        for (const char *name : set.names) {
            if (name != nullptr) {
                claim(name);
            }
        }
        for (const char *name : set.supersetNames) {
            if (name != nullptr) {
                claim(name);
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (sets[i].lmbcsGroup != 0 && !ids.count(sets[i].lmbcsGroup)) {
            problems.push_back(std::string(sets[i].description) + ": its LMBCS group is no set's CharSetId");
        }
    }
    if (wholeRegistry) {
        // Every shared id is named, but JIS X 0212, which the plug-in passes
        // only as the source of its own EUC-JP converter's code set 3.
#define QLCS_TEST_NAMED(name, value)                                                                          \
    if (value != QLCS_CHARSET_JIS_X0212 && !ids.count(value)) {                                                \
        problems.push_back(#name " is reached by no name");                                                    \
    }
        QLCS_CHARSET_ID_LIST(QLCS_TEST_NAMED)
#undef QLCS_TEST_NAMED
    }
    return problems;
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(Registry, EveryRowIsCompleteAndNoTwoRowsClash)
{
    EXPECT_EQ(Joined(TableProblems(qlcs_charsets::kCharSets, qlcs_charsets::kCharSetCount, true)), "");
}

// A sound row of each kind, broken one way at a time: the checks above
// catch each fault.
TEST(Registry, IncompleteOrClashingRowsAreFound)
{
    constexpr CharSet kSound = {.charSetId = QLCS_CHARSET_KOI8_R, .pluginNames = {"koi8-r"}, .minBytes = 1,
                                .maxBytes = 1, .icuName = "KOI8-R", .layout = Layout::SingleByte,
                                .description = "KOI8-R (Russian)", .names = {"KOI8-R"}};
    constexpr CharSet kGroup = {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_1"}, .minBytes = 1,
                                .maxBytes = 3, .icuName = "LMBCS-1", .layout = Layout::Lmbcs,
                                .lmbcsGroup = QLCS_CHARSET_KOI8_R, .description = "LMBCS 1"};
    // A set served through ICU, as charsets/icu_sets.inc writes it, and
    // one opened from a package of our own converters, which ICU's data
    // does not hold.
    constexpr CharSet kIcu = {.minBytes = 1, .maxBytes = 1, .icuName = "ibm-1168_P100-2002",
                              .description = "KOI8-U (Ukrainian)", .names = {"KOI8-U"}, .wrapper = Wrapper::Icu,
                              .glibcName = "KOI8-U"};
    constexpr CharSet kPackaged = {.minBytes = 1, .maxBytes = 2, .icuName = "our-own-converter",
                                   .description = "a set of our own package", .names = {"X-OWN"},
                                   .wrapper = Wrapper::Icu, .icuLayout = IcuLayout::MultiByte,
                                   .icuPackage = "qlcs_own"};
    const auto with = [](CharSet set, auto change) {
        change(set);
        return set;
    };
    const struct {
        std::vector<CharSet> rows;
        const char *problem;
    } cases[] = {
        {{kSound}, nullptr},
        {{kSound, kGroup}, nullptr},
        {{with(kSound, [](CharSet &s) { s.icuName = nullptr; })}, "no ICU converter"},
        {{with(kSound, [](CharSet &s) { s.icuName = "no-such-converter"; })}, "ICU has no converter"},
        {{with(kSound, [](CharSet &s) { s.description = ""; })}, "no description"},
        {{with(kSound, [](CharSet &s) { s.charSetId = 99; })}, "not in QLCS_CHARSET_ID_LIST"},
        {{with(kSound, [](CharSet &s) { s.pluginNames[0] = nullptr; })}, "no plug-in name"},
        {{with(kSound, [](CharSet &s) { s.maxBytes = 0; })}, "widths 1-0"},
        {{with(kSound, [](CharSet &s) { s.layout = Layout::Gbk; })}, "a layout that does not fit"},
        {{with(kSound, [](CharSet &s) { s.maxBytes = 2; })}, "a layout that does not fit"},
        {{with(kSound, [](CharSet &s) { s.lmbcsGroup = QLCS_CHARSET_KOI8_R; })}, "names its group"},
        {{with(kSound, [](CharSet &s) { s.opens = "koi8r"; })}, "opens koi8r"},
        {{with(kSound, [](CharSet &s) { s.supersetNames[0] = "KOI8"; })}, "superset names go with a note"},
        {{with(kSound, [](CharSet &s) { s.wrapper = Wrapper::Utf16; })}, "also a wrapped form"},
        {{with(kSound, [](CharSet &s) { s.charSetId = 0; })}, "plug-in names without a CharSetId"},
        {{with(kSound,
               [](CharSet &s) {
                   s = CharSet{};
                   s.description = "an ICU set";
                   s.icuName = "KOI8-U";
               })},
         "no name reaches it"},
        {{with(kSound, [](CharSet &s) { s.pluginNames[1] = "kxxx8-r"; })}, "share a name key"},
        {{kSound, with(kSound, [](CharSet &s) { s.pluginNames[0] = "ks8-r"; })}, "share a name key"},
        {{kSound, with(kSound, [](CharSet &s) { s.pluginNames[0] = "koi8"; s.names[0] = "koi8_r"; })},
         "koi8_r names two sets"},
        {{kSound, kGroup, kGroup}, "LMBCS group 73 twice"},
        {{kSound, kIcu, kPackaged}, nullptr},
        {{with(kIcu, [](CharSet &s) { s.names[0] = nullptr; })}, "no name reaches it"},
        {{with(kIcu, [](CharSet &s) { s.icuName = nullptr; })}, "no ICU converter"},
        {{with(kIcu, [](CharSet &s) { s.icuName = "no-such-converter"; })}, "ICU has no converter"},
        {{with(kIcu, [](CharSet &s) { s.description = nullptr; })}, "no description"},
        {{with(kIcu, [](CharSet &s) { s.charSetId = QLCS_CHARSET_KOI8_R; })}, "a set served through ICU with a"},
        {{with(kIcu, [](CharSet &s) { s.pluginNames[0] = "koi8-u"; })}, "a set served through ICU with a"},
        {{with(kIcu, [](CharSet &s) { s.opens = "utf8"; })}, "a set served through ICU with a"},
        {{with(kIcu, [](CharSet &s) { s.minBytes = 0; })}, "widths 0-1"},
        {{with(kIcu, [](CharSet &s) { s.maxBytes = 2; })}, "an ICU layout that does not fit"},
        {{with(kIcu, [](CharSet &s) { s.icuLayout = IcuLayout::Utf32; })}, "an ICU layout that does not fit"},
        {{with(kIcu, [](CharSet &s) { s.unicode = true; })}, "does not hold every code point, or"},
        {{with(kIcu, [](CharSet &s) { s.glibcName = ""; })}, "an empty glibc name"},
        {{with(kPackaged, [](CharSet &s) { s.icuPackage = ""; })}, "an empty ICU package name"},
        {{with(kPackaged, [](CharSet &s) { s.ebcdic = true; })}, "EBCDIC but not one byte"},
        {{with(kSound, [](CharSet &s) { s.glibcName = "KOI8-R"; })}, "fields of a set served through ICU"},
        {{with(kSound, [](CharSet &s) { s.icuPackage = "qlcs_own"; })}, "fields of a set served through ICU"},
        {{kSound, with(kIcu, [](CharSet &s) { s.names[0] = "koi8_r"; })}, "koi8_r names two sets"},
        {{with(kGroup, [](CharSet &s) { s.lmbcsGroup = QLCS_CHARSET_GBK; })}, "no set's CharSetId"},
    };
    for (const auto &c : cases) {
        const std::string problems = Joined(TableProblems(c.rows.data(), c.rows.size(), false));
        if (c.problem == nullptr) {
            EXPECT_EQ(problems, "");
        } else {
            EXPECT_NE(problems.find(c.problem), std::string::npos) << "expected \"" << c.problem << "\" in:\n"
                                                                   << problems;
        }
    }
}

// Every name the engine accepted before the registry, and the name it
// resolves to.
TEST(EngineNames, EveryNameAcceptedBeforeTheRegistryStillResolvesAlike)
{
    const std::pair<const char *, const char *> cases[] = {
        {"sjis", "sjis"}, {"eucjp", "eucjp"}, {"utf8", "utf8"}, {"unicode", "unicode"}, {"gbk", "gbk"},
        {"gb", "gb"}, {"big5", "big5"}, {"ksc", "ksc"}, {"1250", "1250"}, {"cp1250", "cp1250"}, {"1251", "1251"},
        {"cp1251", "cp1251"}, {"1252", "1252"}, {"cp1252", "cp1252"}, {"8859", "8859"}, {"1253", "1253"},
        {"cp1253", "cp1253"}, {"1254", "1254"}, {"cp1254", "cp1254"}, {"1255", "1255"}, {"cp1255", "cp1255"},
        {"1256", "1256"}, {"cp1256", "cp1256"}, {"1257", "1257"}, {"cp1257", "cp1257"}, {"1258", "1258"},
        {"cp1258", "cp1258"}, {"8859_1", "8859_1"}, {"iso8859_1", "iso8859_1"}, {"8859_2", "8859_2"},
        {"iso8859_2", "iso8859_2"}, {"8859_3", "8859_3"}, {"iso8859_3", "iso8859_3"}, {"8859_4", "8859_4"},
        {"iso8859_4", "iso8859_4"}, {"8859_5", "8859_5"}, {"iso8859_5", "iso8859_5"}, {"8859_6", "8859_6"},
        {"iso8859_6", "iso8859_6"}, {"8859_7", "8859_7"}, {"iso8859_7", "iso8859_7"}, {"8859_8", "8859_8"},
        {"iso8859_8", "iso8859_8"}, {"8859_9", "8859_9"}, {"iso8859_9", "iso8859_9"}, {"437", "437"},
        {"cp437", "cp437"}, {"737", "737"}, {"cp737", "cp737"}, {"775", "775"}, {"cp775", "cp775"}, {"850", "850"},
        {"cp850", "cp850"}, {"851", "851"}, {"cp851", "cp851"}, {"852", "852"}, {"cp852", "cp852"}, {"855", "855"},
        {"cp855", "cp855"}, {"857", "857"}, {"cp857", "cp857"}, {"860", "860"}, {"cp860", "cp860"}, {"861", "861"},
        {"cp861", "cp861"}, {"862", "862"}, {"cp862", "cp862"}, {"863", "863"}, {"cp863", "cp863"}, {"864", "864"},
        {"cp864", "cp864"}, {"865", "865"}, {"cp865", "cp865"}, {"866", "866"}, {"cp866", "cp866"}, {"869", "869"},
        {"cp869", "cp869"}, {"874", "874"}, {"cp874", "cp874"}, {"cp037", "cp037"}, {"cp1026", "cp1026"},
        {"cp500", "cp500"}, {"cp875", "cp875"}, {"lmbcs_1", "lmbcs_1"}, {"lmbcs_2", "lmbcs_2"},
        {"lmbcs_3", "lmbcs_3"}, {"lmbcs_4", "lmbcs_4"}, {"lmbcs_5", "lmbcs_5"}, {"lmbcs_6", "lmbcs_6"},
        {"lmbcs_8", "lmbcs_8"}, {"lmbcs_11", "lmbcs_11"}, {"lmbcs_16", "lmbcs_16"}, {"lmbcs_17", "lmbcs_17"},
        {"lmbcs_18", "lmbcs_18"}, {"lmbcs_19", "lmbcs_19"}, {"lmbcs_20", "lmbcs_20"}, {"koi8-r", "koi8-r"},
        {"UTF-8", "utf8"}, {"UTF-16LE", "UTF-16LE"}, {"UTF-16BE", "UTF-16BE"}, {"UTF-16", "UTF-16"},
        {"ISO-2022-JP", "ISO-2022-JP"}, {"JIS", "ISO-2022-JP"}, {"csISO2022JP", "ISO-2022-JP"},
        {"ISO-2022-JP-1", "ISO-2022-JP-1"}, {"CP50221", "CP50221"}, {"US-ASCII", "US-ASCII"}, {"ASCII", "US-ASCII"},
        {"ANSI_X3.4-1968", "US-ASCII"}, {"Shift_JIS", "sjis"}, {"Shift-JIS", "sjis"}, {"MS_Kanji", "sjis"},
        {"CP932", "sjis"}, {"Windows-31J", "sjis"}, {"csShiftJIS", "sjis"}, {"x-sjis", "sjis"}, {"EUC-JP", "eucjp"},
        {"eucJP", "eucjp"}, {"ujis", "eucjp"}, {"csEUCPkdFmtJapanese", "eucjp"}, {"CP936", "gbk"},
        {"GB2312", "gbk"}, {"EUC-CN", "gbk"}, {"Big5", "big5"}, {"CP950", "big5"}, {"CP949", "ksc"}, {"UHC", "ksc"},
        {"EUC-KR", "ksc"}, {"KS_C_5601-1987", "ksc"}, {"KOI8-R", "koi8-r"}, {"latin1", "iso8859_1"},
        {"l1", "iso8859_1"}, {"latin2", "iso8859_2"}, {"latin3", "iso8859_3"}, {"latin4", "iso8859_4"},
        {"cyrillic", "iso8859_5"}, {"arabic", "iso8859_6"}, {"greek", "iso8859_7"}, {"hebrew", "iso8859_8"},
        {"latin5", "iso8859_9"}, {"windows-1250", "cp1250"}, {"windows-1251", "cp1251"}, {"windows-1252", "cp1252"},
        {"windows-1253", "cp1253"}, {"windows-1254", "cp1254"}, {"windows-1255", "cp1255"},
        {"windows-1256", "cp1256"}, {"windows-1257", "cp1257"}, {"windows-1258", "cp1258"}, {"IBM437", "cp437"},
        {"IBM737", "cp737"}, {"IBM775", "cp775"}, {"IBM850", "cp850"}, {"IBM851", "cp851"}, {"IBM852", "cp852"},
        {"IBM855", "cp855"}, {"IBM857", "cp857"}, {"IBM860", "cp860"}, {"IBM861", "cp861"}, {"IBM862", "cp862"},
        {"IBM863", "cp863"}, {"IBM864", "cp864"}, {"IBM865", "cp865"}, {"IBM866", "cp866"}, {"IBM869", "cp869"},
        {"IBM874", "cp874"}, {"IBM037", "cp037"}, {"IBM1026", "cp1026"}, {"IBM500", "cp500"}, {"IBM875", "cp875"},
        // and the spellings the folding has always allowed
        {"SHIFT-JIS", "sjis"}, {"utf-8", "utf8"}, {"iso-8859-1", "iso8859_1"}, {"Windows 1252", "cp1252"},
    };
    for (const auto &[typed, canonical] : cases) {
        qlcs_engine::ResolvedName resolved;
        ASSERT_TRUE(qlcs_engine::ResolveName(typed, &resolved)) << typed;
        EXPECT_STREQ(qlcs_engine::CanonicalName(resolved), canonical) << typed;
        // The row of the set comes with the name: a plug-in name's own row,
        // a wrapped form's row.
        ASSERT_NE(resolved.set, nullptr) << typed;
        EXPECT_EQ(resolved.set->wrapper, resolved.wrapper) << typed;
        if (resolved.wrapper == Wrapper::None) {
            EXPECT_EQ(resolved.set, resolved.row->set) << typed;
        }
    }
    // The superset names still say what they are read as.
    qlcs_engine::ResolvedName resolved;
    ASSERT_TRUE(qlcs_engine::ResolveName("EUC-KR", &resolved));
    EXPECT_STREQ(resolved.note, "read and written as Unified Hangul");
}

// Names the registry does not list, that ICU's alias database or glibc
// iconv give one of its sets; and names they give another set, or no set,
// which stay unknown here.
TEST(EngineNames, IcuAndIconvNamesReachTheirSetAndNoOther)
{
    const std::pair<const char *, const char *> found[] = {
        {"ISO_8859-1:1987", "iso8859_1"}, // ICU's IANA name
        {"csISOLatin1", "iso8859_1"},     // ICU and iconv
        {"IBM819", "iso8859_1"},
        {"ibm-1208", "utf8"},           // ICU
        {"x-utf-16le", "UTF-16LE"},     // ICU, the wrapped form
        {"UnicodeBigUnmarked", "UTF-16BE"},
        {"EBCDIC-CP-US", "cp037"},      // iconv
        {"OSF00010020", "US-ASCII"},    // iconv's built-in ASCII
        {"csWindows31J", "sjis"},
        {"korean", "ksc"},
        {"CSEUCKR", "ksc"},             // iconv's EUC-KR, read as its superset
        {"BIG-FIVE", "big5"},
        {"x-windows-50221", "CP50221"}, // the registry's, though ICU gives it to ISO-2022-JP-1
        {"JIS_Encoding", "ISO-2022-JP-1"},
    };
    for (const auto &[typed, canonical] : found) {
        qlcs_engine::ResolvedName resolved;
        ASSERT_TRUE(qlcs_engine::ResolveName(typed, &resolved)) << typed;
        EXPECT_STREQ(qlcs_engine::CanonicalName(resolved), canonical) << typed;
    }
    // ICU lists these among the aliases of a registry set's converter;
    // iconv gives them a set of their own (Thai TIS-620 has no Windows
    // additions, UCS-2 no surrogates, IBM-943 is not Windows' code page
    // 932), served through ICU, or they name no set.
    // (ICU reads TIS-620 with the converter of IBM's code page 874, the
    // Thai row, which holds it: read as that superset, as EUC-KR as CP949.)
    qlcs_engine::ResolvedName thai;
    ASSERT_TRUE(qlcs_engine::ResolveName("TIS-620", &thai));
    EXPECT_TRUE(thai.wrapper == qlcs_engine::Wrapper::Icu || strcmp(thai.row->name, "874") == 0);
    for (const char *typed : {"ucs-2", "ISO-10646-UCS-2", "ibm-943"}) {
        qlcs_engine::ResolvedName resolved;
        EXPECT_TRUE(!qlcs_engine::ResolveName(typed, &resolved) || resolved.wrapper == qlcs_engine::Wrapper::Icu)
            << typed;
    }
    for (const char *typed : {"x-JISAutoDetect", "ibm-65025", "UTF16_PlatformEndian"}) {
        qlcs_engine::ResolvedName resolved;
        EXPECT_FALSE(qlcs_engine::ResolveName(typed, &resolved)) << typed;
    }
}

// Every alias written for the sets served through ICU reaches the set it
// names, or the plug-in's set it stands for: no name of the registry, of
// glibc's or of ICU's for a plug-in set takes it first. Each such set is
// reached by its registry names with its row, and described under its name.
TEST(EngineNames, EveryIcuAliasReachesItsSet)
{
    namespace icu_sets = qlcs_engine::icu_sets;
    for (size_t i = 0; i < icu_sets::kIcuAliasCount; ++i) {
        const icu_sets::IcuAlias &alias = icu_sets::kIcuAliases[i];
        if (strcmp(alias.folded, "xjisautodetect") == 0) {
            continue; // ICU's guess among the Japanese sets, refused: it names no set of its own
        }
        qlcs_engine::ResolvedName resolved;
        ASSERT_TRUE(qlcs_engine::ResolveName(alias.folded, &resolved)) << alias.folded;
        if (alias.set >= 0) {
            ASSERT_LT(size_t(alias.set), icu_sets::kIcuSetCount) << alias.folded;
            EXPECT_EQ(resolved.wrapper, Wrapper::Icu) << alias.folded;
            EXPECT_EQ(resolved.set, icu_sets::kIcuSets[alias.set].set) << alias.folded;
        } else {
            qlcs_engine::ResolvedName plugin;
            ASSERT_TRUE(qlcs_engine::ResolveName(alias.pluginName, &plugin)) << alias.pluginName;
            EXPECT_EQ(resolved.set, plugin.set) << alias.folded; // by any of its plug-in names
            EXPECT_EQ(resolved.wrapper, plugin.wrapper) << alias.folded;
        }
    }
    for (const icu_sets::IcuSet &icu : icu_sets::kIcuSets) {
        for (const char *name : icu.set->names) {
            if (name == nullptr) {
                continue;
            }
            qlcs_engine::ResolvedName resolved;
            ASSERT_TRUE(qlcs_engine::ResolveName(name, &resolved)) << name;
            EXPECT_EQ(resolved.set, icu.set) << name;
            EXPECT_EQ(resolved.icu, &icu) << name;
            EXPECT_STREQ(qlcs_engine::CanonicalName(resolved), icu.set->names[0]) << name;
            qlcs_engine::CharSetInfo info;
            ASSERT_TRUE(qlcs_engine::FindCharSet(name, &info)) << name;
            EXPECT_STREQ(info.description, icu.set->description) << name;
            EXPECT_TRUE(info.throughIcu) << name;
        }
    }
}

TEST(EngineNames, DidYouMeanOffersEachSetsPublicName)
{
    const std::pair<const char *, const char *> cases[] = {
        {"iso8859_l", "ISO-8859-1"}, {"SJSI", "Shift_JIS"},      {"cp1252x", "windows-1252"},
        {"ibm437x", "IBM437"},       {"lmbcs_7", "lmbcs_1"},     {"unicod", "unicode"},
        // sets served through ICU, by their standard names
        {"KOI8-UU", "KOI8-U"},       {"macintosch", "macintosh"}, {"ISO-2022-KRR", "ISO-2022-KR"},
        {"UTF-32X", "UTF-32"},       {"GB18031", "GB18030"},
    };
    for (const auto &[typed, first] : cases) {
        const std::string nearest = qlcs_engine::NearestNames(typed);
        EXPECT_EQ(nearest.rfind(first, 0), 0u) << typed << ": " << nearest;
        // one spelling per set: never the same name in two letter cases
        const std::string rest = nearest.substr(std::min(nearest.size(), strlen(first)));
        EXPECT_EQ(Folded((rest + ",").c_str()).find(Folded(first) + ","), std::string::npos) << typed << ": " << nearest;
    }
    // A plug-in name of a set with a public name is never offered: one
    // letter added to any of them gives the public name.
    for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
        const qlcs_engine::CharSetName &row = qlcs_engine::kCharSetNames[i];
        if (row.set->names[0] == nullptr) {
            continue;
        }
        const std::string typed = std::string(row.name) + "q";
        const std::string nearest = ", " + qlcs_engine::NearestNames(typed.c_str()) + ", ";
        EXPECT_NE(nearest.find(std::string(", ") + row.set->names[0] + ", "), std::string::npos)
            << typed << nearest;
        for (size_t j = 0; j < qlcs_engine::kCharSetNameCount; ++j) {
            const qlcs_engine::CharSetName &other = qlcs_engine::kCharSetNames[j];
            if (other.set->names[0] != nullptr && strcmp(other.name, other.set->names[0]) != 0) {
                EXPECT_EQ(nearest.find(std::string(", ") + other.name + ", "), std::string::npos)
                    << typed << nearest;
            }
        }
    }
}

// Detection answers with the registry's name for each set it reads, and
// every answer resolves to that set.
TEST(EngineNames, DetectionAnswersTheRegistrysNames)
{
    using qlcs_engine::detect::InfoOf;
    using qlcs_engine::detect::SetId;
    for (size_t i = 0; i < qlcs_engine::detect::kSetCount; ++i) {
        const auto &info = InfoOf(SetId(i));
        if (info.pluginName == nullptr) {
            continue; // a set read only to rule readings out, from a table of detection's own
        }
        const qlcs_engine::CharSetName *row = qlcs_engine::FindCharSetName(info.pluginName);
        ASSERT_NE(row, nullptr) << info.pluginName;
        if (info.answer == nullptr) {
            EXPECT_EQ(row->set->detectedAs, nullptr) << info.pluginName;
        } else {
            EXPECT_STREQ(row->set->detectedAs, info.answer) << info.pluginName;
        }
    }
    for (const CharSet &set : qlcs_charsets::kCharSets) {
        if (set.detectedAs == nullptr) {
            continue;
        }
        qlcs_engine::ResolvedName resolved;
        ASSERT_TRUE(qlcs_engine::ResolveName(set.detectedAs, &resolved)) << set.detectedAs;
        EXPECT_STREQ(resolved.row->name, qlcs_charsets::OpenedName(set)) << set.detectedAs;
        EXPECT_EQ(resolved.wrapper, set.wrapper) << set.detectedAs;
    }
}

// The LMBCS groups whose high bytes lead a double-byte set's characters
// without a group byte, as the registry's layouts give them.
TEST(Registry, DoubleByteLmbcsGroupsAreTheDoubleByteSets)
{
    for (const _CSetLmbcsGroup &group : kLmbcsGroups) {
        const bool doubleByte = group.group == QLCS_CHARSET_SHIFT_JIS || group.group == QLCS_CHARSET_GBK ||
                                group.group == QLCS_CHARSET_BIG5 || group.group == QLCS_CHARSET_KSC;
        EXPECT_EQ(qlcs_charsets::IsDoubleByteLmbcsGroup(group.group), doubleByte) << group.name;
    }
}

} // namespace
