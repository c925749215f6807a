// qlconv: the character-set names the plug-in accepts, with what each one is.
//
// The plug-in turns a name into a four-byte key and so accepts many spellings
// of each row of its name table; qlconv accepts exactly one or two canonical
// names per row, listed here, so that `qlconv -l` can show them and a typo is
// refused before the plug-in is asked. The table mirrors the plug-in's rows
// (a test opens every name through "CharSetInit" and checks each row).
#ifndef QLCS_ENGINE_CHARSET_NAMES_H
#define QLCS_ENGINE_CHARSET_NAMES_H

#include <qlcs/services.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qlcs_engine {

namespace icu_sets {
struct IcuSet;
} // namespace icu_sets

// How a character set lays out its bytes, which decides where a stream may be
// split between two calls of "MapString" without changing the result.
enum class Layout : uint8_t {
    SingleByte, // one byte per character, no state: every position is safe
    Utf8,
    Utf16,      // "unicode": 16-bit units in the platform's byte order
    ShiftJis,
    EucJp,
    Gbk,
    Big5,
    Ksc,
    Lmbcs,
};

struct CharSetName {
    const char *name;
    const char *description;
    uint32_t charSetId;
    uint16_t minBytes;
    uint16_t maxBytes;
    Layout layout;
    uint32_t lmbcsGroup; // the CharSetId an LMBCS name optimises for; 0 otherwise
};

extern const CharSetName kCharSetNames[];
extern const size_t kCharSetNameCount;

// The row of this exact name (case-sensitive), or null.
const CharSetName *FindCharSetName(const char *name);

// What qlconv does around the plug-in for a name that the plug-in has no
// row for: UTF-16 in a given byte order (the plug-in's "unicode" is the
// machine's order), ISO-2022-JP (through EUC-JP).
enum class Wrapper : uint8_t {
    None,
    Utf16Le,   // UTF-16LE: little-endian, no byte-order mark written
    Utf16Be,   // UTF-16BE
    Utf16,     // UTF-16: the mark decides on input (else its NUL bytes, else big-endian); written with a mark
    Iso2022Jp, // ISO-2022-JP, read into and written from EUC-JP: written, ASCII and JIS X 0208 alone
    Iso2022Jp1,    // ISO-2022-JP-1: also JIS X 0212 (ESC $ ( D)
    Iso2022JpWide, // code page 50221's form: also half-width katakana (ESC ( I) and the NEC and IBM rows
    Ascii,     // US-ASCII: read as UTF-8, which holds it; written through ICU
    Icu,       // a set the plug-in does not serve, converted through ICU (engine/icu/); row is UTF-8's
};

// The names users type: IANA and iconv names and common aliases.
struct Alias {
    const char *alias;
    const char *name; // the plug-in's name it stands for
    Wrapper wrapper;
    const char *note; // shown by -l, or null
};

extern const Alias kAliases[];
extern const size_t kAliasCount;

// A name as the user typed it, resolved.
struct ResolvedName {
    const CharSetName *row = nullptr;
    Wrapper wrapper = Wrapper::None;
    const char *note = nullptr;
    const icu_sets::IcuSet *icu = nullptr; // with Wrapper::Icu
};

// Case-insensitive, and blind to '-', '_', '.' and spaces: "UTF-8",
// "utf8", "Shift_JIS", "SHIFT-JIS", "sjis" and "CP932" all resolve.
bool ResolveName(const char *typed, ResolvedName *resolved);

// Up to three known names nearest to an unknown one, ", "-separated, or "".
std::string NearestNames(const char *typed);

// A name as a message may show it, whatever it holds: printable ASCII as
// it is, every other byte (and quotes and backslashes) as \xHH, and a name
// longer than any known one cut, with its length said.
std::string ShownName(const std::string &name);

// The name Resolve gives: the plug-in's own, or for a wrapped form the
// engine's ("UTF-16LE", "ISO-2022-JP", "US-ASCII").
const char *CanonicalName(const ResolvedName &resolved);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_CHARSET_NAMES_H
