// The registry of character sets: one row per set, and everything the
// plug-in, the conversion services and the engine know about it. The
// plug-in's name table (plugin/name_table.cpp), the services' converter
// table (services/charset_table.cpp) and the engine's names and aliases
// (engine/charset_names.cpp) are all derived from these rows at compile
// time; adding a set is adding a row here.
//
// Plain constant data: the header needs only the C library and
// <qlcs/services.h>, so that the plug-in can include it. Nothing of it is
// kept at run time but what a derived table takes.
#ifndef QLCS_CHARSETS_REGISTRY_H
#define QLCS_CHARSETS_REGISTRY_H

#include <qlcs/services.h>

#include <stddef.h>
#include <stdint.h>

namespace qlcs_charsets {

// How a set lays out its bytes, which decides where a stream may be split
// between two calls without changing the result, and which stepper reads it.
enum class Layout : uint8_t {
    SingleByte, // one byte per character, no state: every position is safe
    Utf8,
    Utf16,      // 16-bit units in the platform's byte order
    ShiftJis,
    EucJp,
    Gbk,
    Big5,
    Ksc,
    Lmbcs,
};

// What the engine does around one of the plug-in's sets for a set that the
// plug-in has no id of its own for.
enum class Wrapper : uint8_t {
    None,
    Utf16Le,       // UTF-16LE: little-endian, no byte-order mark written
    Utf16Be,       // UTF-16BE
    Utf16,         // UTF-16: the mark decides on input (else its NUL bytes, else big-endian); written with a mark
    Iso2022Jp,     // ISO-2022-JP, read into and written from EUC-JP: written, ASCII and JIS X 0208 alone
    Iso2022Jp1,    // ISO-2022-JP-1: also JIS X 0212 (ESC $ ( D)
    Iso2022JpWide, // code page 50221's form: also half-width katakana (ESC ( I) and the NEC and IBM rows
    Ascii,         // US-ASCII: read as UTF-8, which holds it; not a target
};

// What the services do around the ICU converter of a set. The byte patches
// and one-way cells themselves are services/charset_table.cpp's.
enum class IcuFix : uint8_t {
    None,
    PcControls,          // ICU's IBM PC tables swap 0x1A, 0x1C and 0x7F; undone around ICU
    PcControlsMicroSign, // and 0xE6 reads and writes MICRO SIGN
    PcControlsCp852,     // and 0xAA is NOT SIGN, which ICU's table leaves out
    ShiftJisOneWay,      // the PC controls, and the cells every peer writes for U+301C, U+2212, ...
    EucJpOneWay,         // the same cells in EUC-JP, and BROKEN BAR in code set 3
};

// Most names one set has in a list of its row.
constexpr size_t kMostPluginNames = 3;
constexpr size_t kMostNames = 8;
constexpr size_t kMostSupersetNames = 2;

struct CharSet {
    // The plug-in's side. Its CharSetId (0: a set the plug-in has no id
    // for), and its names, each one row of its name table: a name's key is
    // the row's key, so no two names here share a key. The fewest and most
    // bytes per character, which the plug-in's name table answers for every
    // name of the set (0 for a wrapped form: the plug-in set's count).
    uint32_t charSetId;
    const char *pluginNames[kMostPluginNames];
    uint16_t minBytes;
    uint16_t maxBytes;

    // The services' side: the ICU converter behind the set, and what the
    // services do around it. Null only for an LMBCS group that the default
    // group writes.
    const char *icuName;
    IcuFix icuFix;

    // The engine's side.
    Layout layout;
    bool ebcdic;         // the line end is 0x25 and the replacement 0x6F
    uint32_t lmbcsGroup; // an LMBCS row's group: the CharSetId of the code page it favours; 0 elsewhere
    const char *description;
    // The names users type, the IANA (or MIME) name first; the first one is
    // the name "did you mean" suggests. ICU's and glibc iconv's aliases are
    // added to them (engine/charset_names.cpp), not written here.
    const char *names[kMostNames];
    // Names of a narrower set that this one reads and writes as itself, its
    // superset, and what -l says about them.
    const char *supersetNames[kMostSupersetNames];
    const char *supersetNote;
    // The plug-in name the engine opens for the set: for a wrapped form the
    // set it converts around, else the plug-in name that users' names stand
    // for (null: the first plug-in name).
    const char *opens;
    Wrapper wrapper;
    // What detection answers when it finds text of the set, or null.
    const char *detectedAs;
};

namespace rows {

using L = Layout;
using F = IcuFix;
constexpr uint32_t kNoGroup = 0;

// A set of one byte per character that the plug-in serves, by a short
// plug-in name ("1252", "8859_1") and, for most, a full one ("cp1252",
// "iso8859_1"), which users' names stand for.
constexpr CharSet Byte(uint32_t id, const char *shortName, const char *fullName, const char *icu, IcuFix fix,
                       const char *description, const char *name0, const char *name1 = nullptr,
                       const char *name2 = nullptr)
{
    return CharSet{id,      {shortName, fullName, nullptr}, 1, 1, icu, fix, L::SingleByte, false, kNoGroup,
                   description, {name0, name1, name2},     {},  nullptr, fullName, Wrapper::None, nullptr};
}

constexpr CharSet WithPluginName(CharSet set, const char *pluginName)
{
    set.pluginNames[2] = pluginName;
    return set;
}
constexpr CharSet Detected(CharSet set, const char *answer)
{
    set.detectedAs = answer;
    return set;
}
constexpr CharSet Ebcdic(CharSet set)
{
    set.ebcdic = true;
    return set;
}
// An LMBCS optimisation group of the plug-in: its name, the group value
// the plug-in stores for it, and ICU's converter for the group.
constexpr CharSet Lmbcs(const char *pluginName, uint32_t group, const char *icu, const char *description)
{
    return CharSet{QLCS_CHARSET_LMBCS, {pluginName, nullptr, nullptr}, 1, 3, icu, F::None, L::Lmbcs, false, group,
                   description, {}, {}, nullptr, nullptr, Wrapper::None, nullptr};
}

// A set the engine converts around one of the plug-in's.
constexpr CharSet Wrapped(Wrapper wrapper, const char *opens, const char *icu, Layout layout,
                          const char *description, const char *name0, const char *name1 = nullptr,
                          const char *name2 = nullptr)
{
    return CharSet{0, {}, 0, 0, icu, F::None, layout, false, kNoGroup, description, {name0, name1, name2}, {},
                   nullptr, opens, wrapper, nullptr};
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kUtf16PlatformOrder = "UTF-16BE";
#else
constexpr const char *kUtf16PlatformOrder = "UTF-16LE";
#endif

} // namespace rows

// Rows that share a CharSetId are neighbours (the LMBCS groups); `qlconv
// -l` lists the sets in this order.
// clang-format off
inline constexpr CharSet kCharSets[] = {
    // The multibyte sets. Shift-JIS is Windows' (NEC and IBM rows), through
    // IBM's table, which swaps the three controls as the IBM PC code pages
    // do (none is ever a trail byte); GBK, Big5 and KS C 5601 are Windows'
    // code pages, which the narrower names read as.
    rows::Detected(CharSet{QLCS_CHARSET_SHIFT_JIS, {"sjis"}, 1, 2, "ibm-943_P15A-2003", IcuFix::ShiftJisOneWay,
        Layout::ShiftJis, false, 0, "Shift-JIS (Japanese)",
        {"Shift_JIS", "Shift-JIS", "MS_Kanji", "CP932", "Windows-31J", "csShiftJIS", "x-sjis"}, {}, nullptr,
        nullptr, Wrapper::None, nullptr}, "Shift_JIS"),
    // EUC-JP with JIS X 0212 in code set 3.
    rows::Detected(CharSet{QLCS_CHARSET_EUC_JP, {"eucjp"}, 1, 3, "euc-jp-2007", IcuFix::EucJpOneWay, Layout::EucJp,
        false, 0, "EUC-JP (Japanese)", {"EUC-JP", "eucJP", "ujis", "csEUCPkdFmtJapanese"}, {}, nullptr, nullptr,
        Wrapper::None, nullptr}, "EUC-JP"),
    rows::Detected(CharSet{QLCS_CHARSET_UTF8, {"utf8"}, 1, 6, "UTF-8", IcuFix::None, Layout::Utf8, false, 0, "UTF-8",
        {"UTF-8"}, {}, nullptr, nullptr, Wrapper::None, nullptr}, "UTF-8"),
    CharSet{QLCS_CHARSET_UTF16, {"unicode"}, 1, 2, rows::kUtf16PlatformOrder, IcuFix::None, Layout::Utf16, false, 0,
        "UTF-16, platform byte order, no byte-order mark", {}, {}, nullptr, nullptr, Wrapper::None, nullptr},
    rows::Detected(CharSet{QLCS_CHARSET_GBK, {"gbk", "gb"}, 1, 2, "windows-936-2000", IcuFix::None, Layout::Gbk,
        false, 0, "GBK (Simplified Chinese)", {"GBK", "CP936"}, {"GB2312", "EUC-CN"}, "read as GBK, a superset",
        nullptr, Wrapper::None, nullptr}, "GBK"),
    rows::Detected(CharSet{QLCS_CHARSET_BIG5, {"big5"}, 1, 2, "windows-950-2000", IcuFix::None, Layout::Big5, false,
        0, "Big5 (Traditional Chinese)", {"Big5", "CP950"}, {}, nullptr, nullptr, Wrapper::None, nullptr}, "Big5"),
    // KS C 5601 as Unified Hangul (cp949).
    rows::Detected(CharSet{QLCS_CHARSET_KSC, {"ksc"}, 1, 2, "windows-949-2000", IcuFix::None, Layout::Ksc, false, 0,
        "KS C 5601 (Korean, Unified Hangul: a superset of EUC-KR)", {"KS_C_5601-1987", "CP949", "UHC"},
        {"EUC-KR"}, "read and written as Unified Hangul", nullptr, Wrapper::None, nullptr}, "CP949"),

    // Windows code pages.
    rows::Detected(rows::Byte(QLCS_CHARSET_WINDOWS_1250, "1250", "cp1250", "windows-1250", IcuFix::None,
        "Windows-1250 (Central European)", "windows-1250"), "windows-1250"),
    rows::Detected(rows::Byte(QLCS_CHARSET_WINDOWS_1251, "1251", "cp1251", "windows-1251", IcuFix::None,
        "Windows-1251 (Cyrillic)", "windows-1251"), "windows-1251"),
    rows::Detected(rows::WithPluginName(rows::Byte(QLCS_CHARSET_WINDOWS_1252, "1252", "cp1252", "windows-1252",
        IcuFix::None, "Windows-1252 (Western European)", "windows-1252"), "8859"), "windows-1252"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1253, "1253", "cp1253", "windows-1253", IcuFix::None, "Windows-1253 (Greek)",
        "windows-1253"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1254, "1254", "cp1254", "windows-1254", IcuFix::None, "Windows-1254 (Turkish)",
        "windows-1254"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1255, "1255", "cp1255", "windows-1255", IcuFix::None, "Windows-1255 (Hebrew)",
        "windows-1255"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1256, "1256", "cp1256", "windows-1256", IcuFix::None, "Windows-1256 (Arabic)",
        "windows-1256"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1257, "1257", "cp1257", "windows-1257", IcuFix::None, "Windows-1257 (Baltic)",
        "windows-1257"),
    rows::Byte(QLCS_CHARSET_WINDOWS_1258, "1258", "cp1258", "windows-1258", IcuFix::None,
        "Windows-1258 (Vietnamese)", "windows-1258"),

    // ISO 8859.
    rows::Byte(QLCS_CHARSET_ISO_8859_1, "8859_1", "iso8859_1", "ISO-8859-1", IcuFix::None,
        "ISO-8859-1 (Latin-1, Western European)", "ISO-8859-1", "latin1", "l1"),
    rows::Detected(rows::Byte(QLCS_CHARSET_ISO_8859_2, "8859_2", "iso8859_2", "ISO-8859-2", IcuFix::None,
        "ISO-8859-2 (Latin-2, Central European)", "ISO-8859-2", "latin2"), "ISO-8859-2"),
    rows::Byte(QLCS_CHARSET_ISO_8859_3, "8859_3", "iso8859_3", "ISO-8859-3", IcuFix::None,
        "ISO-8859-3 (Latin-3, South European)", "ISO-8859-3", "latin3"),
    rows::Byte(QLCS_CHARSET_ISO_8859_4, "8859_4", "iso8859_4", "ISO-8859-4", IcuFix::None,
        "ISO-8859-4 (Latin-4, North European)", "ISO-8859-4", "latin4"),
    rows::Byte(QLCS_CHARSET_ISO_8859_5, "8859_5", "iso8859_5", "ISO-8859-5", IcuFix::None, "ISO-8859-5 (Cyrillic)",
        "ISO-8859-5", "cyrillic"),
    rows::Byte(QLCS_CHARSET_ISO_8859_6, "8859_6", "iso8859_6", "ISO-8859-6", IcuFix::None, "ISO-8859-6 (Arabic)",
        "ISO-8859-6", "arabic"),
    rows::Byte(QLCS_CHARSET_ISO_8859_7, "8859_7", "iso8859_7", "ISO-8859-7", IcuFix::None, "ISO-8859-7 (Greek)",
        "ISO-8859-7", "greek"),
    rows::Byte(QLCS_CHARSET_ISO_8859_8, "8859_8", "iso8859_8", "ISO-8859-8", IcuFix::None, "ISO-8859-8 (Hebrew)",
        "ISO-8859-8", "hebrew"),
    rows::Byte(QLCS_CHARSET_ISO_8859_9, "8859_9", "iso8859_9", "ISO-8859-9", IcuFix::None,
        "ISO-8859-9 (Latin-5, Turkish)", "ISO-8859-9", "latin5"),

    // IBM PC code pages; 874 is Thai as Windows writes it (a superset of TIS-620).
    rows::Byte(QLCS_CHARSET_IBM_437, "437", "cp437", "ibm-437", IcuFix::PcControlsMicroSign,
        "IBM PC code page 437 (US)", "IBM437"),
    rows::Byte(QLCS_CHARSET_IBM_737, "737", "cp737", "ibm-737", IcuFix::PcControls, "IBM PC code page 737 (Greek)",
        "IBM737"),
    rows::Byte(QLCS_CHARSET_IBM_775, "775", "cp775", "ibm-775", IcuFix::PcControls, "IBM PC code page 775 (Baltic)",
        "IBM775"),
    rows::Byte(QLCS_CHARSET_IBM_850, "850", "cp850", "ibm-850", IcuFix::PcControls,
        "IBM PC code page 850 (Multilingual Latin-1)", "IBM850"),
    rows::Byte(QLCS_CHARSET_IBM_851, "851", "cp851", "ibm-851", IcuFix::PcControls, "IBM PC code page 851 (Greek)",
        "IBM851"),
    rows::Byte(QLCS_CHARSET_IBM_852, "852", "cp852", "ibm-852", IcuFix::PcControlsCp852,
        "IBM PC code page 852 (Latin-2)", "IBM852"),
    rows::Byte(QLCS_CHARSET_IBM_855, "855", "cp855", "ibm-855", IcuFix::PcControls,
        "IBM PC code page 855 (Cyrillic)", "IBM855"),
    rows::Byte(QLCS_CHARSET_IBM_857, "857", "cp857", "ibm-857", IcuFix::PcControls,
        "IBM PC code page 857 (Turkish)", "IBM857"),
    rows::Byte(QLCS_CHARSET_IBM_860, "860", "cp860", "ibm-860", IcuFix::PcControlsMicroSign,
        "IBM PC code page 860 (Portuguese)", "IBM860"),
    rows::Byte(QLCS_CHARSET_IBM_861, "861", "cp861", "ibm-861", IcuFix::PcControlsMicroSign,
        "IBM PC code page 861 (Icelandic)", "IBM861"),
    rows::Byte(QLCS_CHARSET_IBM_862, "862", "cp862", "ibm-862", IcuFix::PcControlsMicroSign,
        "IBM PC code page 862 (Hebrew)", "IBM862"),
    rows::Byte(QLCS_CHARSET_IBM_863, "863", "cp863", "ibm-863", IcuFix::PcControlsMicroSign,
        "IBM PC code page 863 (Canadian French)", "IBM863"),
    rows::Byte(QLCS_CHARSET_IBM_864, "864", "cp864", "ibm-864", IcuFix::PcControls, "IBM PC code page 864 (Arabic)",
        "IBM864"),
    rows::Byte(QLCS_CHARSET_IBM_865, "865", "cp865", "ibm-865", IcuFix::PcControlsMicroSign,
        "IBM PC code page 865 (Nordic)", "IBM865"),
    rows::Byte(QLCS_CHARSET_IBM_866, "866", "cp866", "ibm-866", IcuFix::PcControls,
        "IBM PC code page 866 (Russian)", "IBM866"),
    rows::Byte(QLCS_CHARSET_IBM_869, "869", "cp869", "ibm-869", IcuFix::PcControls,
        "IBM PC code page 869 (Modern Greek)", "IBM869"),
    rows::Byte(QLCS_CHARSET_IBM_874, "874", "cp874", "windows-874-2000", IcuFix::None, "IBM PC code page 874 (Thai)",
        "IBM874"),

    // EBCDIC.
    rows::Ebcdic(rows::Byte(QLCS_CHARSET_EBCDIC_037, "cp037", nullptr, "ibm-37", IcuFix::None,
        "EBCDIC 037 (US/Canada)", "IBM037")),
    rows::Ebcdic(rows::Byte(QLCS_CHARSET_EBCDIC_1026, "cp1026", nullptr, "ibm-1026", IcuFix::None,
        "EBCDIC 1026 (Turkish Latin-5)", "IBM1026")),
    rows::Ebcdic(rows::Byte(QLCS_CHARSET_EBCDIC_500, "cp500", nullptr, "ibm-500", IcuFix::None,
        "EBCDIC 500 (International)", "IBM500")),
    rows::Ebcdic(rows::Byte(QLCS_CHARSET_EBCDIC_875, "cp875", nullptr, "ibm-875", IcuFix::None, "EBCDIC 875 (Greek)",
        "IBM875")),

    // LMBCS, one row per optimisation group; the first is the default group.
    // Each ICU converter writes the characters of its group's code page
    // without a group byte (two bytes for the double-byte groups). Unicode
    // has no group converter: the default group writes it.
    rows::Lmbcs("lmbcs_1", QLCS_CHARSET_IBM_850, "LMBCS-1", "LMBCS, group for code page 850"),
    rows::Lmbcs("lmbcs_2", QLCS_CHARSET_IBM_851, "LMBCS-2", "LMBCS, group for code page 851"),
    rows::Lmbcs("lmbcs_3", QLCS_CHARSET_WINDOWS_1255, "LMBCS-3", "LMBCS, group for Windows-1255"),
    rows::Lmbcs("lmbcs_4", QLCS_CHARSET_WINDOWS_1256, "LMBCS-4", "LMBCS, group for Windows-1256"),
    rows::Lmbcs("lmbcs_5", QLCS_CHARSET_WINDOWS_1251, "LMBCS-5", "LMBCS, group for Windows-1251"),
    rows::Lmbcs("lmbcs_6", QLCS_CHARSET_IBM_852, "LMBCS-6", "LMBCS, group for code page 852"),
    rows::Lmbcs("lmbcs_8", QLCS_CHARSET_WINDOWS_1254, "LMBCS-8", "LMBCS, group for Windows-1254"),
    rows::Lmbcs("lmbcs_11", QLCS_CHARSET_IBM_874, "LMBCS-11", "LMBCS, group for code page 874"),
    rows::Lmbcs("lmbcs_16", QLCS_CHARSET_SHIFT_JIS, "LMBCS-16", "LMBCS, group for Shift-JIS"),
    rows::Lmbcs("lmbcs_17", QLCS_CHARSET_KSC, "LMBCS-17", "LMBCS, group for KS C 5601"),
    rows::Lmbcs("lmbcs_18", QLCS_CHARSET_BIG5, "LMBCS-18", "LMBCS, group for Big5"),
    rows::Lmbcs("lmbcs_19", QLCS_CHARSET_GBK, "LMBCS-19", "LMBCS, group for GBK"),
    rows::Lmbcs("lmbcs_20", QLCS_CHARSET_UTF16, nullptr, "LMBCS, group for UTF-16"),

    rows::Detected(rows::Byte(QLCS_CHARSET_KOI8_R, "koi8-r", nullptr, "KOI8-R", IcuFix::None, "KOI8-R (Russian)",
        "KOI8-R"), "KOI8-R"),

    // Sets the engine converts around one of the plug-in's.
    rows::Detected(rows::Wrapped(Wrapper::Utf16Le, "unicode", "UTF-16LE", Layout::Utf16, "UTF-16, little-endian",
        "UTF-16LE"), "UTF-16LE"),
    rows::Detected(rows::Wrapped(Wrapper::Utf16Be, "unicode", "UTF-16BE", Layout::Utf16, "UTF-16, big-endian",
        "UTF-16BE"), "UTF-16BE"),
    rows::Wrapped(Wrapper::Utf16, "unicode", "UTF-16", Layout::Utf16,
        "UTF-16, written with a mark; read: the mark decides", "UTF-16"),
    rows::Detected(rows::Wrapped(Wrapper::Iso2022Jp, "eucjp", "ISO_2022,locale=ja,version=0", Layout::EucJp,
        "ISO-2022-JP (Japanese mail): ASCII and JIS X 0208", "ISO-2022-JP", "JIS", "csISO2022JP"), "ISO-2022-JP"),
    rows::Wrapped(Wrapper::Iso2022Jp1, "eucjp", "ISO_2022,locale=ja,version=1", Layout::EucJp,
        "ISO-2022-JP with JIS X 0212", "ISO-2022-JP-1"),
    // ICU reads code page 50221 with its ISO-2022-JP-1 converter.
    rows::Wrapped(Wrapper::Iso2022JpWide, "eucjp", "x-windows-50221", Layout::EucJp,
        "ISO-2022-JP with half-width kana, NEC and IBM rows", "CP50221", "x-windows-50221"),
    rows::Detected(rows::Wrapped(Wrapper::Ascii, "utf8", "US-ASCII", Layout::Utf8,
        "ASCII, a source only, read as UTF-8", "US-ASCII", "ASCII", "ANSI_X3.4-1968"), "ASCII"),
};
// clang-format on

inline constexpr size_t kCharSetCount = sizeof kCharSets / sizeof kCharSets[0];

// The plug-in's key of a name: the first byte and the last three; a name of
// three bytes and a zero byte; of two, the first byte twice, the second and
// a zero byte; 0 for a shorter name.
constexpr uint32_t NameKey(const char *name)
{
    size_t length = 0;
    while (name[length] != '\0') {
        ++length;
    }
    const auto byte = [name](size_t i) { return uint32_t(uint8_t(name[i])); };
    if (length >= 4) {
        return (byte(0) << 24) | (byte(length - 3) << 16) | (byte(length - 2) << 8) | byte(length - 1);
    }
    if (length == 3) {
        return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8);
    }
    if (length == 2) {
        return (byte(0) << 24) | (byte(0) << 16) | (byte(1) << 8);
    }
    return 0;
}

// The number of plug-in names over every row: the rows of the name table.
constexpr size_t PluginNameCount()
{
    size_t count = 0;
    for (const CharSet &set : kCharSets) {
        for (const char *name : set.pluginNames) {
            count += name != nullptr ? 1 : 0;
        }
    }
    return count;
}

// The plug-in name users' names stand for.
constexpr const char *OpenedName(const CharSet &set)
{
    return set.opens != nullptr ? set.opens : set.pluginNames[0];
}

// Whether an LMBCS group favours a double-byte set: its bytes from 0x80 up
// then lead that set's characters without a group byte.
struct DoubleByteGroups {
    bool byGroup[128];
};

constexpr DoubleByteGroups BuildDoubleByteGroups()
{
    DoubleByteGroups groups{};
    for (const CharSet &set : kCharSets) {
        if (set.charSetId != 0 && set.charSetId < 128 && set.wrapper == Wrapper::None) {
            groups.byGroup[set.charSetId] = set.layout == Layout::ShiftJis || set.layout == Layout::Gbk ||
                                            set.layout == Layout::Big5 || set.layout == Layout::Ksc;
        }
    }
    return groups;
}

inline constexpr DoubleByteGroups kDoubleByteGroups = BuildDoubleByteGroups();

constexpr bool IsDoubleByteLmbcsGroup(uint32_t group)
{
    return group < 128 && kDoubleByteGroups.byGroup[group];
}

} // namespace qlcs_charsets

#endif // QLCS_CHARSETS_REGISTRY_H
