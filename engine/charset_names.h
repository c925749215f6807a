// The engine's character-set names: the plug-in's names with what each one
// is, and the names users type, all from the registry (charsets/registry.h).
//
// The plug-in turns a name into a four-byte key and so accepts many spellings
// of each row of its name table; the engine accepts exactly the registry's
// plug-in names, one per row of that table, so that `qlconv -l` can show them
// and a typo is refused before the plug-in is asked (a test opens every name
// through "CharSetInit" and checks each row).
#ifndef QLCS_ENGINE_CHARSET_NAMES_H
#define QLCS_ENGINE_CHARSET_NAMES_H

#include "charsets/registry.h"

#include <qlcs/charsets.hpp>
#include <qlcs/services.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

namespace qlcs_engine {

namespace icu_sets {
struct IcuSet;
} // namespace icu_sets

// How a character set lays out its bytes (charsets/registry.h).
using Layout = qlcs_charsets::Layout;

struct CharSetName {
    const char *name;
    const char *description;
    uint32_t charSetId;
    uint16_t minBytes;
    uint16_t maxBytes;
    Layout layout;
    uint32_t lmbcsGroup; // the CharSetId an LMBCS name optimises for; 0 otherwise
    bool ebcdic;
    const qlcs_charsets::CharSet *set; // the registry's row
};

// One row per plug-in name of the registry, in its order.
extern const CharSetName *const kCharSetNames;
extern const size_t kCharSetNameCount;

// The row of this exact name (case-sensitive), or null.
const CharSetName *FindCharSetName(const char *name);

// What the engine does around the plug-in for a name that the plug-in has no
// row for (charsets/registry.h).
using Wrapper = qlcs_charsets::Wrapper;

// The names users type that the registry lists, row by row: IANA names and
// common aliases. ICU's and glibc iconv's aliases of the same sets are
// resolved beside them.
struct Alias {
    const char *alias;
    const char *name; // the plug-in's name it stands for
    Wrapper wrapper;
    const char *note; // shown by -l, or null
    const qlcs_charsets::CharSet *set; // the registry's row that lists it
};

extern const Alias *const kAliases;
extern const size_t kAliasCount;

// A name as the user typed it, resolved: the registry's row of its set,
// from which every fact of the set is read, and how the engine reaches it.
struct ResolvedName {
    const CharSetName *row = nullptr; // the plug-in name opened (UTF-8's for a set served through ICU)
    Wrapper wrapper = Wrapper::None;
    const char *note = nullptr;
    const icu_sets::IcuSet *icu = nullptr;      // with Wrapper::Icu: the ICU route's view of `set`
    const qlcs_charsets::CharSet *set = nullptr; // the registry's row
};

// Case-insensitive, and blind to '-', '_', '.' and spaces: "UTF-8",
// "utf8", "Shift_JIS", "SHIFT-JIS", "sjis" and "CP932" all resolve. The
// plug-in's names come first, then the registry's names, then the names
// glibc iconv gives the same sets, then ICU's aliases of their converters,
// then the names of the sets served through ICU and their aliases.
bool ResolveName(const char *typed, ResolvedName *resolved);

// Every folded spelling ResolveName answers from its index (the plug-in's
// names, the registry's, glibc iconv's, ICU's aliases and the sets served
// through ICU), with its answer; builds the index if it is not yet.
void ForEachIndexedName(const std::function<void(const std::string &folded, const ResolvedName &resolved)> &visit);
// Whether that index is built. Names of the plug-in's sets as the registry
// or glibc iconv spell them resolve without it, and so without ICU.
bool NameIndexBuilt();

// The name Resolve gives: the plug-in's own, or for a wrapped form the
// engine's ("UTF-16LE", "ISO-2022-JP", "US-ASCII").
const char *CanonicalName(const ResolvedName &resolved);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_CHARSET_NAMES_H
