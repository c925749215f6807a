// The public list of names (<qlcs/charsets.hpp>, and qlcs_engine_charset
// over it): each name of the engine's tables described as a user and a
// host see it.
#include <qlcs/charsets.hpp>

#include "charset_names.h"
#include "filters.h"
#include "icu/icu_sets.h"

namespace qlcs_engine {

namespace {

// `name` (resolved as `resolved`) with its note; `alias`: not one of the
// plug-in's own names.
void Describe(const char *name, const char *note, bool alias, const ResolvedName &resolved, CharSetInfo *set)
{
    const CharSetName &row = *resolved.row;
    *set = CharSetInfo();
    set->name = name;
    set->canonical = CanonicalName(resolved);
    set->description = row.description;
    set->note = note;
    set->around = resolved.wrapper != Wrapper::None ? row.name : nullptr;
    set->alias = alias;
    set->charSetId = row.charSetId;
    set->lmbcsGroup = row.layout == Layout::Lmbcs ? row.lmbcsGroup : 0;
    // The plug-in's table counts UTF-8 up to 6 bytes (the old limit, beyond
    // U+10FFFF) and UTF-16 in 16-bit units; text holds them as 1 to 4 and 2 or 4.
    set->minBytes = row.minBytes;
    set->maxBytes = row.maxBytes;
    if (resolved.wrapper == Wrapper::Ascii) {
        set->minBytes = set->maxBytes = 1;
    } else if (row.layout == Layout::Utf8) {
        set->minBytes = 1;
        set->maxBytes = 4;
    } else if (row.layout == Layout::Utf16) {
        set->minBytes = 2;
        set->maxBytes = 4;
        set->unitBytes = 2;
    }
    set->readable = true;
    set->writable = resolved.wrapper != Wrapper::Ascii;
    set->lineEndsRewritable = LineEndsRewritable(resolved);
    set->alwaysMarks = resolved.wrapper == Wrapper::Utf16;
}

// A set converted through ICU (its registry row), by its name.
void DescribeIcu(const qlcs_charsets::CharSet &row, CharSetInfo *set)
{
    using qlcs_charsets::IcuLayout;
    *set = CharSetInfo();
    set->name = row.names[0];
    set->canonical = row.names[0];
    set->description = row.description;
    set->minBytes = row.minBytes;
    set->maxBytes = row.maxBytes;
    const IcuLayout layout = row.icuLayout;
    const bool utf32 = layout == IcuLayout::Utf32 || layout == IcuLayout::Utf32Le || layout == IcuLayout::Utf32Be ||
                       layout == IcuLayout::Ucs4;
    set->unitBytes = layout == IcuLayout::Ucs2 ? 2 : utf32 ? 4 : 1;
    set->readable = set->writable = true;
    set->lineEndsRewritable = false; // --eol is refused for the pairs through ICU
    set->alwaysMarks = layout == IcuLayout::Utf32;
    set->throughIcu = true;
    set->alias = true; // not one of the plug-in's own names
}

} // namespace

bool CharSetAt(size_t index, CharSetInfo *set)
{
    if (set == nullptr) {
        return false;
    }
    const char *name = nullptr;
    const char *note = nullptr;
    const bool alias = index >= kCharSetNameCount;
    if (!alias) {
        name = kCharSetNames[index].name;
    } else if (index - kCharSetNameCount < kAliasCount) {
        name = kAliases[index - kCharSetNameCount].alias;
        note = kAliases[index - kCharSetNameCount].note;
    } else if (index - kCharSetNameCount - kAliasCount < icu_sets::kIcuSetCount) {
        DescribeIcu(*icu_sets::kIcuSets[index - kCharSetNameCount - kAliasCount].set, set);
        return true;
    } else {
        return false;
    }
    ResolvedName resolved;
    const bool known = ResolveName(name, &resolved);
    if (!known) {
        // Every listed name resolves (the registry's tests see to it); a
        // row that did not would still be described by its own table.
        resolved.row = alias ? FindCharSetName(kAliases[index - kCharSetNameCount].name) : &kCharSetNames[index];
        resolved.wrapper = alias ? kAliases[index - kCharSetNameCount].wrapper : Wrapper::None;
        if (resolved.row == nullptr) {
            return false;
        }
    }
    Describe(name, note, alias, resolved, set);
    if (!known) {
        set->canonical = name;
        set->readable = set->writable = set->lineEndsRewritable = false;
    }
    return true;
}

bool FindCharSet(const char *typed, CharSetInfo *set)
{
    ResolvedName resolved;
    if (typed == nullptr || set == nullptr || !ResolveName(typed, &resolved)) {
        return false;
    }
    if (resolved.wrapper == Wrapper::Icu && resolved.set != nullptr) {
        DescribeIcu(*resolved.set, set);
        return true;
    }
    const char *note = nullptr;
    if (resolved.wrapper != Wrapper::None) {
        // A wrapped form's name is its first alias: its note is that one's.
        for (size_t i = 0; i < kAliasCount; ++i) {
            if (kAliases[i].wrapper == resolved.wrapper) {
                note = kAliases[i].note;
                break;
            }
        }
    }
    Describe(CanonicalName(resolved), note, resolved.wrapper != Wrapper::None, resolved, set);
    return true;
}

} // namespace qlcs_engine
