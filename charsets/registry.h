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
    Ascii,         // US-ASCII: read as UTF-8, which holds it; written through ICU
    Icu,           // a set the plug-in does not serve, converted through ICU (engine/icu/); row is UTF-8's
};

// How a set served through ICU lays out its bytes, as far as the engine must
// know: whether a stream of it has state, and the UTF-32 and UCS forms whose
// byte-order marks the engine reads and writes itself.
enum class IcuLayout : uint8_t {
    SingleByte, // one byte per character, no state
    MultiByte,  // one to four bytes per character, no state
    Stateful,   // shifts or escapes change what the bytes mean (ISO-2022-*, HZ, UTF-7, EBCDIC with SO/SI)
    Utf32,      // the mark decides on input (else its NUL bytes, else big-endian); written with a mark
    Utf32Le,
    Utf32Be,
    Ucs2, // read as UTF-16 is; the BMP alone; written in the machine's order without a mark
    Ucs4, // read as UTF-32 is; written big-endian without a mark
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
    uint32_t charSetId = 0;
    const char *pluginNames[kMostPluginNames] = {};
    uint16_t minBytes = 0;
    uint16_t maxBytes = 0;

    // The services' side: the ICU converter behind the set, and what the
    // services do around it. Null only for an LMBCS group that the default
    // group writes.
    const char *icuName = nullptr;
    IcuFix icuFix = IcuFix::None;

    // The engine's side.
    Layout layout = Layout::SingleByte;
    bool ebcdic = false;     // the line end is 0x25 and the replacement 0x6F
    uint32_t lmbcsGroup = 0; // an LMBCS row's group: the CharSetId of the code page it favours; 0 elsewhere
    const char *description = nullptr;
    // The names users type, the IANA (or MIME) name first; the first one is
    // the name "did you mean" suggests. ICU's and glibc iconv's aliases are
    // added to them (engine/charset_names.cpp), not written here.
    const char *names[kMostNames] = {};
    // Names of a narrower set that this one reads and writes as itself, its
    // superset, and what -l says about them.
    const char *supersetNames[kMostSupersetNames] = {};
    const char *supersetNote = nullptr;
    // The plug-in name the engine opens for the set: for a wrapped form the
    // set it converts around, else the plug-in name that users' names stand
    // for (null: the first plug-in name).
    const char *opens = nullptr;
    Wrapper wrapper = Wrapper::None;
    // What detection answers when it finds text of the set, or null.
    const char *detectedAs = nullptr;

    // A set served through ICU (wrapper Icu, no CharSetId, no plug-in
    // names: names[0] is the name it is shown by, the fewest and most bytes
    // are ICU's, `layout` is unused). How its bytes are laid out; the ICU
    // data package its converter is opened from (ucnv_openPackage: a
    // package of converters built here from our own mapping files), or null
    // for ICU's own converters; whether it holds every code point (the
    // replacement into it is U+FFFD); and the name glibc iconv knows it by,
    // or null, which the tests compare it under.
    IcuLayout icuLayout = IcuLayout::SingleByte;
    const char *icuPackage = nullptr;
    bool unicode = false;
    const char *glibcName = nullptr;
};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kUtf16PlatformOrder = "UTF-16BE";
#else
constexpr const char *kUtf16PlatformOrder = "UTF-16LE";
#endif

// The sets, one row each; a field a row leaves out is 0, null or None.
// Rows that share a CharSetId are neighbours (the LMBCS groups); `qlconv
// -l` lists the sets in this order. The sets served through ICU come last:
// the ones glibc iconv and ICU share are written by
// bench/charsets/charsets.py into charsets/icu_sets.inc; a set served from a
// package of our own converters is a row written here after them.
// clang-format off
inline constexpr CharSet kCharSets[] = {
    // The multibyte sets. Shift-JIS is Windows' (NEC and IBM rows), through
    // IBM's table, which swaps the three controls as the IBM PC code pages
    // do (none is ever a trail byte); GBK, Big5 and KS C 5601 are Windows'
    // code pages, which the narrower names read as.
    {.charSetId = QLCS_CHARSET_SHIFT_JIS, .pluginNames = {"sjis"}, .minBytes = 1, .maxBytes = 2,
     .icuName = "ibm-943_P15A-2003", .icuFix = IcuFix::ShiftJisOneWay, .layout = Layout::ShiftJis,
     .description = "Shift-JIS (Japanese)",
     .names = {"Shift_JIS", "Shift-JIS", "MS_Kanji", "CP932", "Windows-31J", "csShiftJIS", "x-sjis"},
     .detectedAs = "Shift_JIS"},
    // EUC-JP with JIS X 0212 in code set 3.
    {.charSetId = QLCS_CHARSET_EUC_JP, .pluginNames = {"eucjp"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "euc-jp-2007", .icuFix = IcuFix::EucJpOneWay, .layout = Layout::EucJp,
     .description = "EUC-JP (Japanese)", .names = {"EUC-JP", "eucJP", "ujis", "csEUCPkdFmtJapanese"},
     .detectedAs = "EUC-JP"},
    {.charSetId = QLCS_CHARSET_UTF8, .pluginNames = {"utf8"}, .minBytes = 1, .maxBytes = 6, .icuName = "UTF-8",
     .layout = Layout::Utf8, .description = "UTF-8", .names = {"UTF-8"}, .detectedAs = "UTF-8"},
    {.charSetId = QLCS_CHARSET_UTF16, .pluginNames = {"unicode"}, .minBytes = 1, .maxBytes = 2,
     .icuName = kUtf16PlatformOrder, .layout = Layout::Utf16,
     .description = "UTF-16, platform byte order, no byte-order mark"},
    {.charSetId = QLCS_CHARSET_GBK, .pluginNames = {"gbk", "gb"}, .minBytes = 1, .maxBytes = 2,
     .icuName = "windows-936-2000", .layout = Layout::Gbk, .description = "GBK (Simplified Chinese)",
     .names = {"GBK", "CP936"}, .supersetNames = {"GB2312", "EUC-CN"}, .supersetNote = "read as GBK, a superset",
     .detectedAs = "GBK"},
    {.charSetId = QLCS_CHARSET_BIG5, .pluginNames = {"big5"}, .minBytes = 1, .maxBytes = 2,
     .icuName = "windows-950-2000", .layout = Layout::Big5, .description = "Big5 (Traditional Chinese)",
     .names = {"Big5", "CP950"}, .detectedAs = "Big5"},
    // KS C 5601 as Unified Hangul (cp949).
    {.charSetId = QLCS_CHARSET_KSC, .pluginNames = {"ksc"}, .minBytes = 1, .maxBytes = 2,
     .icuName = "windows-949-2000", .layout = Layout::Ksc,
     .description = "KS C 5601 (Korean, Unified Hangul: a superset of EUC-KR)",
     .names = {"KS_C_5601-1987", "CP949", "UHC"}, .supersetNames = {"EUC-KR"},
     .supersetNote = "read and written as Unified Hangul", .detectedAs = "CP949"},

    // Windows code pages.
    {.charSetId = QLCS_CHARSET_WINDOWS_1250, .pluginNames = {"1250", "cp1250"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1250", .layout = Layout::SingleByte, .description = "Windows-1250 (Central European)",
     .names = {"windows-1250"}, .opens = "cp1250", .detectedAs = "windows-1250"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1251, .pluginNames = {"1251", "cp1251"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1251", .layout = Layout::SingleByte, .description = "Windows-1251 (Cyrillic)",
     .names = {"windows-1251"}, .opens = "cp1251", .detectedAs = "windows-1251"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1252, .pluginNames = {"1252", "cp1252", "8859"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1252", .layout = Layout::SingleByte, .description = "Windows-1252 (Western European)",
     .names = {"windows-1252"}, .opens = "cp1252", .detectedAs = "windows-1252"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1253, .pluginNames = {"1253", "cp1253"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1253", .layout = Layout::SingleByte, .description = "Windows-1253 (Greek)",
     .names = {"windows-1253"}, .opens = "cp1253", .detectedAs = "windows-1253"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1254, .pluginNames = {"1254", "cp1254"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1254", .layout = Layout::SingleByte, .description = "Windows-1254 (Turkish)",
     .names = {"windows-1254"}, .opens = "cp1254", .detectedAs = "windows-1254"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1255, .pluginNames = {"1255", "cp1255"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1255", .layout = Layout::SingleByte, .description = "Windows-1255 (Hebrew)",
     .names = {"windows-1255"}, .opens = "cp1255", .detectedAs = "windows-1255"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1256, .pluginNames = {"1256", "cp1256"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1256", .layout = Layout::SingleByte, .description = "Windows-1256 (Arabic)",
     .names = {"windows-1256"}, .opens = "cp1256", .detectedAs = "windows-1256"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1257, .pluginNames = {"1257", "cp1257"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1257", .layout = Layout::SingleByte, .description = "Windows-1257 (Baltic)",
     .names = {"windows-1257"}, .opens = "cp1257", .detectedAs = "windows-1257"},
    {.charSetId = QLCS_CHARSET_WINDOWS_1258, .pluginNames = {"1258", "cp1258"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-1258", .layout = Layout::SingleByte, .description = "Windows-1258 (Vietnamese)",
     .names = {"windows-1258"}, .opens = "cp1258", .detectedAs = "windows-1258"},

    // ISO 8859.
    {.charSetId = QLCS_CHARSET_ISO_8859_1, .pluginNames = {"8859_1", "iso8859_1"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-1", .layout = Layout::SingleByte, .description = "ISO-8859-1 (Latin-1, Western European)",
     .names = {"ISO-8859-1", "latin1", "l1"}, .opens = "iso8859_1"},
    {.charSetId = QLCS_CHARSET_ISO_8859_2, .pluginNames = {"8859_2", "iso8859_2"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-2", .layout = Layout::SingleByte, .description = "ISO-8859-2 (Latin-2, Central European)",
     .names = {"ISO-8859-2", "latin2"}, .opens = "iso8859_2", .detectedAs = "ISO-8859-2"},
    {.charSetId = QLCS_CHARSET_ISO_8859_3, .pluginNames = {"8859_3", "iso8859_3"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-3", .layout = Layout::SingleByte, .description = "ISO-8859-3 (Latin-3, South European)",
     .names = {"ISO-8859-3", "latin3"}, .opens = "iso8859_3"},
    {.charSetId = QLCS_CHARSET_ISO_8859_4, .pluginNames = {"8859_4", "iso8859_4"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-4", .layout = Layout::SingleByte, .description = "ISO-8859-4 (Latin-4, North European)",
     .names = {"ISO-8859-4", "latin4"}, .opens = "iso8859_4"},
    {.charSetId = QLCS_CHARSET_ISO_8859_5, .pluginNames = {"8859_5", "iso8859_5"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-5", .layout = Layout::SingleByte, .description = "ISO-8859-5 (Cyrillic)",
     .names = {"ISO-8859-5", "cyrillic"}, .opens = "iso8859_5", .detectedAs = "ISO-8859-5"},
    {.charSetId = QLCS_CHARSET_ISO_8859_6, .pluginNames = {"8859_6", "iso8859_6"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-6", .layout = Layout::SingleByte, .description = "ISO-8859-6 (Arabic)",
     .names = {"ISO-8859-6", "arabic"}, .opens = "iso8859_6", .detectedAs = "ISO-8859-6"},
    {.charSetId = QLCS_CHARSET_ISO_8859_7, .pluginNames = {"8859_7", "iso8859_7"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-7", .layout = Layout::SingleByte, .description = "ISO-8859-7 (Greek)",
     .names = {"ISO-8859-7", "greek"}, .opens = "iso8859_7", .detectedAs = "ISO-8859-7"},
    {.charSetId = QLCS_CHARSET_ISO_8859_8, .pluginNames = {"8859_8", "iso8859_8"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-8", .layout = Layout::SingleByte, .description = "ISO-8859-8 (Hebrew)",
     .names = {"ISO-8859-8", "hebrew"}, .opens = "iso8859_8", .detectedAs = "ISO-8859-8"},
    {.charSetId = QLCS_CHARSET_ISO_8859_9, .pluginNames = {"8859_9", "iso8859_9"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ISO-8859-9", .layout = Layout::SingleByte, .description = "ISO-8859-9 (Latin-5, Turkish)",
     .names = {"ISO-8859-9", "latin5"}, .opens = "iso8859_9"},

    // IBM PC code pages; 874 is Thai as Windows writes it (a superset of TIS-620).
    {.charSetId = QLCS_CHARSET_IBM_437, .pluginNames = {"437", "cp437"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-437", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 437 (US)", .names = {"IBM437"}, .opens = "cp437"},
    {.charSetId = QLCS_CHARSET_IBM_737, .pluginNames = {"737", "cp737"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-737", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 737 (Greek)", .names = {"IBM737"}, .opens = "cp737"},
    {.charSetId = QLCS_CHARSET_IBM_775, .pluginNames = {"775", "cp775"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-775", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 775 (Baltic)", .names = {"IBM775"}, .opens = "cp775"},
    {.charSetId = QLCS_CHARSET_IBM_850, .pluginNames = {"850", "cp850"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-850", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 850 (Multilingual Latin-1)", .names = {"IBM850"}, .opens = "cp850",
     .detectedAs = "IBM850"},
    {.charSetId = QLCS_CHARSET_IBM_851, .pluginNames = {"851", "cp851"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-851", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 851 (Greek)", .names = {"IBM851"}, .opens = "cp851"},
    {.charSetId = QLCS_CHARSET_IBM_852, .pluginNames = {"852", "cp852"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-852", .icuFix = IcuFix::PcControlsCp852, .layout = Layout::SingleByte,
     .description = "IBM PC code page 852 (Latin-2)", .names = {"IBM852"}, .opens = "cp852"},
    {.charSetId = QLCS_CHARSET_IBM_855, .pluginNames = {"855", "cp855"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-855", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 855 (Cyrillic)", .names = {"IBM855"}, .opens = "cp855"},
    {.charSetId = QLCS_CHARSET_IBM_857, .pluginNames = {"857", "cp857"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-857", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 857 (Turkish)", .names = {"IBM857"}, .opens = "cp857"},
    {.charSetId = QLCS_CHARSET_IBM_860, .pluginNames = {"860", "cp860"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-860", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 860 (Portuguese)", .names = {"IBM860"}, .opens = "cp860"},
    {.charSetId = QLCS_CHARSET_IBM_861, .pluginNames = {"861", "cp861"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-861", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 861 (Icelandic)", .names = {"IBM861"}, .opens = "cp861"},
    {.charSetId = QLCS_CHARSET_IBM_862, .pluginNames = {"862", "cp862"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-862", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 862 (Hebrew)", .names = {"IBM862"}, .opens = "cp862"},
    {.charSetId = QLCS_CHARSET_IBM_863, .pluginNames = {"863", "cp863"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-863", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 863 (Canadian French)", .names = {"IBM863"}, .opens = "cp863"},
    {.charSetId = QLCS_CHARSET_IBM_864, .pluginNames = {"864", "cp864"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-864", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 864 (Arabic)", .names = {"IBM864"}, .opens = "cp864"},
    {.charSetId = QLCS_CHARSET_IBM_865, .pluginNames = {"865", "cp865"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-865", .icuFix = IcuFix::PcControlsMicroSign, .layout = Layout::SingleByte,
     .description = "IBM PC code page 865 (Nordic)", .names = {"IBM865"}, .opens = "cp865"},
    {.charSetId = QLCS_CHARSET_IBM_866, .pluginNames = {"866", "cp866"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-866", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 866 (Russian)", .names = {"IBM866"}, .opens = "cp866", .detectedAs = "IBM866"},
    {.charSetId = QLCS_CHARSET_IBM_869, .pluginNames = {"869", "cp869"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-869", .icuFix = IcuFix::PcControls, .layout = Layout::SingleByte,
     .description = "IBM PC code page 869 (Modern Greek)", .names = {"IBM869"}, .opens = "cp869"},
    {.charSetId = QLCS_CHARSET_IBM_874, .pluginNames = {"874", "cp874"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "windows-874-2000", .layout = Layout::SingleByte, .description = "IBM PC code page 874 (Thai)",
     .names = {"IBM874"}, .opens = "cp874", .detectedAs = "IBM874"},

    // EBCDIC.
    {.charSetId = QLCS_CHARSET_EBCDIC_037, .pluginNames = {"cp037"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-37", .layout = Layout::SingleByte, .ebcdic = true, .description = "EBCDIC 037 (US/Canada)",
     .names = {"IBM037"}},
    {.charSetId = QLCS_CHARSET_EBCDIC_1026, .pluginNames = {"cp1026"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-1026", .layout = Layout::SingleByte, .ebcdic = true,
     .description = "EBCDIC 1026 (Turkish Latin-5)", .names = {"IBM1026"}},
    {.charSetId = QLCS_CHARSET_EBCDIC_500, .pluginNames = {"cp500"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-500", .layout = Layout::SingleByte, .ebcdic = true, .description = "EBCDIC 500 (International)",
     .names = {"IBM500"}},
    {.charSetId = QLCS_CHARSET_EBCDIC_875, .pluginNames = {"cp875"}, .minBytes = 1, .maxBytes = 1,
     .icuName = "ibm-875", .layout = Layout::SingleByte, .ebcdic = true, .description = "EBCDIC 875 (Greek)",
     .names = {"IBM875"}},

    // LMBCS, one row per optimisation group; the first is the default group.
    // Each ICU converter writes the characters of its group's code page
    // without a group byte (two bytes for the double-byte groups). Unicode
    // has no group converter: the default group writes it.
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_1"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-1",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_IBM_850, .description = "LMBCS, group for code page 850"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_2"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-2",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_IBM_851, .description = "LMBCS, group for code page 851"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_3"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-3",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_WINDOWS_1255,
     .description = "LMBCS, group for Windows-1255"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_4"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-4",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_WINDOWS_1256,
     .description = "LMBCS, group for Windows-1256"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_5"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-5",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_WINDOWS_1251,
     .description = "LMBCS, group for Windows-1251"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_6"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-6",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_IBM_852, .description = "LMBCS, group for code page 852"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_8"}, .minBytes = 1, .maxBytes = 3, .icuName = "LMBCS-8",
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_WINDOWS_1254,
     .description = "LMBCS, group for Windows-1254"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_11"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "LMBCS-11", .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_IBM_874,
     .description = "LMBCS, group for code page 874"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_16"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "LMBCS-16", .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_SHIFT_JIS,
     .description = "LMBCS, group for Shift-JIS"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_17"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "LMBCS-17", .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_KSC,
     .description = "LMBCS, group for KS C 5601"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_18"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "LMBCS-18", .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_BIG5,
     .description = "LMBCS, group for Big5"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_19"}, .minBytes = 1, .maxBytes = 3,
     .icuName = "LMBCS-19", .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_GBK,
     .description = "LMBCS, group for GBK"},
    {.charSetId = QLCS_CHARSET_LMBCS, .pluginNames = {"lmbcs_20"}, .minBytes = 1, .maxBytes = 3,
     .layout = Layout::Lmbcs, .lmbcsGroup = QLCS_CHARSET_UTF16, .description = "LMBCS, group for UTF-16"},

    {.charSetId = QLCS_CHARSET_KOI8_R, .pluginNames = {"koi8-r"}, .minBytes = 1, .maxBytes = 1, .icuName = "KOI8-R",
     .layout = Layout::SingleByte, .description = "KOI8-R (Russian)", .names = {"KOI8-R"}, .detectedAs = "KOI8-R"},

    // Sets the engine converts around one of the plug-in's.
    {.icuName = "UTF-16LE", .layout = Layout::Utf16, .description = "UTF-16, little-endian", .names = {"UTF-16LE"},
     .opens = "unicode", .wrapper = Wrapper::Utf16Le, .detectedAs = "UTF-16LE"},
    {.icuName = "UTF-16BE", .layout = Layout::Utf16, .description = "UTF-16, big-endian", .names = {"UTF-16BE"},
     .opens = "unicode", .wrapper = Wrapper::Utf16Be, .detectedAs = "UTF-16BE"},
    {.icuName = "UTF-16", .layout = Layout::Utf16,
     .description = "UTF-16, written with a mark; read: the mark decides", .names = {"UTF-16"}, .opens = "unicode",
     .wrapper = Wrapper::Utf16},
    {.icuName = "ISO_2022,locale=ja,version=0", .layout = Layout::EucJp,
     .description = "ISO-2022-JP (Japanese mail): ASCII and JIS X 0208",
     .names = {"ISO-2022-JP", "JIS", "csISO2022JP"}, .opens = "eucjp", .wrapper = Wrapper::Iso2022Jp,
     .detectedAs = "ISO-2022-JP"},
    {.icuName = "ISO_2022,locale=ja,version=1", .layout = Layout::EucJp, .description = "ISO-2022-JP with JIS X 0212",
     .names = {"ISO-2022-JP-1"}, .opens = "eucjp", .wrapper = Wrapper::Iso2022Jp1},
    // ICU reads code page 50221 with its ISO-2022-JP-1 converter.
    {.icuName = "x-windows-50221", .layout = Layout::EucJp,
     .description = "ISO-2022-JP with half-width kana, NEC and IBM rows", .names = {"CP50221", "x-windows-50221"},
     .opens = "eucjp", .wrapper = Wrapper::Iso2022JpWide},
    {.icuName = "US-ASCII", .layout = Layout::Utf8, .description = "ASCII, a source only, read as UTF-8",
     .names = {"US-ASCII", "ASCII", "ANSI_X3.4-1968"}, .opens = "utf8", .wrapper = Wrapper::Ascii,
     .detectedAs = "ASCII"},

    // Sets served through ICU.
#include "icu_sets.inc"
    // JIS X 0213's, which ICU does not ship: converters compiled by makeconv
    // from mapping files written from Python's codecs and built into the
    // engine (engine/jisx0213/); compared with glibc's EUC-JISX0213 and
    // SHIFT_JISX0213 in tests/engine/jisx0213/.
    {.minBytes = 1, .maxBytes = 3, .icuName = "qlcs-euc-jis-2004", .description = "EUC-JIS-2004 (JIS X 0213 in EUC, two planes)",
     .names = {"EUC-JIS-2004", "EUC-JISX0213"}, .wrapper = Wrapper::Icu, .icuLayout = IcuLayout::MultiByte,
     .icuPackage = "qlcs_jisx0213"},
    {.minBytes = 1, .maxBytes = 2, .icuName = "qlcs-shift-jis-2004", .description = "Shift_JIS-2004 (JIS X 0213 in Shift-JIS)",
     .names = {"Shift_JIS-2004", "SHIFT_JISX0213", "SJIS-2004"}, .wrapper = Wrapper::Icu, .icuLayout = IcuLayout::MultiByte,
     .icuPackage = "qlcs_jisx0213"},
    // Read and written by a state machine of the engine's own over the
    // EUC-JIS-2004 converter's tables; glibc calls it ISO-2022-JP-3.
    {.minBytes = 1, .maxBytes = 6, .icuName = "qlcs-iso-2022-jp-2004",
     .description = "ISO-2022-JP-2004 (JIS X 0213 with escapes)", .names = {"ISO-2022-JP-2004", "ISO-2022-JP-3"},
     .wrapper = Wrapper::Icu, .icuLayout = IcuLayout::Stateful, .icuPackage = "qlcs_jisx0213"},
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

// Whether the engine reaches the set through ICU, not through the plug-in.
constexpr bool ServedByIcu(const CharSet &set)
{
    return set.wrapper == Wrapper::Icu;
}

// The number of sets served through ICU.
constexpr size_t IcuSetCount()
{
    size_t count = 0;
    for (const CharSet &set : kCharSets) {
        count += ServedByIcu(set) ? 1 : 0;
    }
    return count;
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
