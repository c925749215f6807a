// The engine's names, all made from the registry of character sets
// (charsets/registry.h): the plug-in's names and the registry's names at
// compile time, glibc iconv's names of the same sets from the committed,
// generated charsets/iconv_names.inc, and ICU's aliases of their converters
// from ICU's alias database at the first resolution.
#include "charset_names.h"

#include "icu/icu_names.h"
#include "icu/icu_sets.h"

#include <stdio.h>
#include <string.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>
#include <vector>

namespace qlcs_engine {

namespace {

using qlcs_charsets::CharSet;
using qlcs_charsets::kCharSets;

constexpr size_t kPluginNameCount = qlcs_charsets::PluginNameCount();

struct CharSetNames {
    CharSetName rows[kPluginNameCount];
};

constexpr CharSetNames BuildCharSetNames()
{
    CharSetNames names{};
    size_t count = 0;
    for (const CharSet &set : kCharSets) {
        for (const char *name : set.pluginNames) {
            if (name != nullptr) {
                names.rows[count++] = {name,         set.description, set.charSetId, set.minBytes, set.maxBytes,
                                       set.layout,   set.lmbcsGroup,  set.ebcdic,    &set};
            }
        }
    }
    return names;
}

constexpr CharSetNames kBuiltNames = BuildCharSetNames();

// The registry's names of the sets the engine reaches through the plug-in
// (an ICU-only set has no plug-in name to open).
constexpr size_t RegistryNameCount()
{
    size_t count = 0;
    for (const CharSet &set : kCharSets) {
        if (qlcs_charsets::OpenedName(set) == nullptr) {
            continue;
        }
        for (const char *name : set.names) {
            count += name != nullptr ? 1 : 0;
        }
        for (const char *name : set.supersetNames) {
            count += name != nullptr ? 1 : 0;
        }
    }
    return count;
}

constexpr size_t kRegistryNameCount = RegistryNameCount();

struct Aliases {
    Alias rows[kRegistryNameCount];
};

// A set's names stand for the plug-in name it opens; a wrapped form's
// first name carries its description, which -l shows.
constexpr Aliases BuildAliases()
{
    Aliases aliases{};
    size_t count = 0;
    for (const CharSet &set : kCharSets) {
        const char *opened = qlcs_charsets::OpenedName(set);
        if (opened == nullptr) {
            continue;
        }
        for (size_t i = 0; i < qlcs_charsets::kMostNames; ++i) {
            if (set.names[i] != nullptr) {
                aliases.rows[count++] = {set.names[i], opened, set.wrapper,
                                         i == 0 && set.wrapper != Wrapper::None ? set.description : nullptr, &set};
            }
        }
        for (const char *name : set.supersetNames) {
            if (name != nullptr) {
                aliases.rows[count++] = {name, opened, set.wrapper, set.supersetNote, &set};
            }
        }
    }
    return aliases;
}

constexpr Aliases kBuiltAliases = BuildAliases();

constexpr bool EveryNameOpensAPluginName()
{
    for (const Alias &alias : kBuiltAliases.rows) {
        bool found = false;
        for (const CharSetName &row : kBuiltNames.rows) {
            found = found || std::string_view(row.name) == alias.name;
        }
        if (alias.alias == nullptr || !found) {
            return false;
        }
    }
    return true;
}

static_assert(EveryNameOpensAPluginName(), "every wrapped form and every opened name is one of the plug-in's names");

} // namespace

const CharSetName *const kCharSetNames = kBuiltNames.rows;
const size_t kCharSetNameCount = kPluginNameCount;

const Alias *const kAliases = kBuiltAliases.rows;
const size_t kAliasCount = kRegistryNameCount;

// A linear strcmp scan with no folding, so "UTF8" misses the row "utf8" and gives null.
// ResolveName uses it to follow an alias, which is why an alias must spell its target exactly as
// the row does. `name` must not be null.
const CharSetName *FindCharSetName(const char *name)
{
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        if (strcmp(kCharSetNames[i].name, name) == 0) {
            return &kCharSetNames[i];
        }
    }
    return nullptr;
}

namespace {

// The comparison key for names: separators dropped and ASCII capitals lowered, so "Shift_JIS" and
// "SHIFT-JIS" both become "shiftjis". Both sides of a comparison must be folded, since rows such
// as "8859_1" contain separators themselves. A name made only of separators folds to "".
std::string Folded(const char *name)
{
    std::string folded;
    for (const char *p = name; *p != '\0'; ++p) {
        const char c = *p;
        // Separators are skipped wherever they stand, not just between words: "ANSI_X3.4-1968"
        // becomes "ansix341968". Two table names that differ only in these characters would
        // therefore collide, and the earlier one would win.
        if (c == '-' || c == '_' || c == '.' || c == ' ') {
            continue;
        }
        // Plain ASCII arithmetic rather than tolower, so the result does not depend on the locale
        // and bytes above 7F pass through unchanged.
        folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return folded;
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t Distance(const std::string &a, const std::string &b)
{
    // d[i][j] holds the cost of turning the first i bytes of a into the first j bytes of b. The
    // extra row and column stand for empty prefixes, so empty strings need no special case. Memory
    // grows with the product of the two lengths, so callers have to bound them.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        // Reaching an empty prefix of b takes i deletions; the next loop is the mirror case, j
        // insertions from an empty a.
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three choices are to delete a's byte, to insert b's byte, or to pair the two,
            // which is free when they are equal. All three read cells already filled by this
            // row-by-row order.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours count as one edit instead of two replacements. For "sjsi" against
            // "sjis", at i = 4 and j = 4 the last two bytes cross over, so the cost is d[2][2] + 1
            // = 1. The guard on i and j keeps the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// glibc iconv's names of the registry's sets, made by
// charsets/iconv_names.py: {name, the set's first registry name}.
struct IconvName {
    const char *name;
    const char *set;
};
constexpr IconvName kIconvNames[] = {
#include "charsets/iconv_names.inc"
};
// ICU aliases of a registry set's converter that name another set (iconv
// gives them a set outside the registry) or no set at all; made by the
// same script.
constexpr const char *kIcuRefused[] = {
#include "charsets/icu_refused.inc"
};

// Every spelling the engine accepts, folded, and what it resolves to.
using NameIndex = std::map<std::string, ResolvedName>;

const CharSet *SetOfFirstName(const char *name)
{
    for (const CharSet &set : kCharSets) {
        if (set.names[0] != nullptr && strcmp(set.names[0], name) == 0) {
            return &set;
        }
    }
    return nullptr;
}

// Every spelling once; the first source that gives a folded spelling keeps
// it: the plug-in's names, the registry's, iconv's, then ICU's.
NameIndex BuildIndex()
{
    NameIndex index;
    const auto add = [&index](const char *name, const ResolvedName &resolved) {
        const std::string folded = Folded(name);
        if (!folded.empty() && resolved.row != nullptr) {
            index.emplace(folded, resolved);
        }
    };
    const auto openedBy = [](const CharSet &set) {
        const char *opened = qlcs_charsets::OpenedName(set);
        return ResolvedName{opened != nullptr ? FindCharSetName(opened) : nullptr, set.wrapper, nullptr, nullptr, &set};
    };
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        add(kCharSetNames[i].name, {&kCharSetNames[i], Wrapper::None, nullptr, nullptr, kCharSetNames[i].set});
    }
    for (size_t i = 0; i < kAliasCount; ++i) {
        const Alias &alias = kAliases[i];
        add(alias.alias, {FindCharSetName(alias.name), alias.wrapper, alias.note, nullptr, alias.set});
    }
    for (const IconvName &name : kIconvNames) {
        if (const CharSet *set = SetOfFirstName(name.set)) {
            add(name.name, openedBy(*set));
        }
    }
    std::vector<std::string> refused;
    for (const char *name : kIcuRefused) {
        refused.push_back(Folded(name));
    }
    const auto addIcu = [&](const char *alias, const CharSet &set) {
        if (alias != nullptr && std::find(refused.begin(), refused.end(), Folded(alias)) == refused.end()) {
            add(alias, openedBy(set));
        }
    };
    // ICU's aliases of each set's converter, its IANA and MIME names among
    // them. A set without a public name (the plug-in's platform-order
    // UTF-16, the LMBCS groups) takes none: the names of its converter mean
    // a set of their own.
    for (const CharSet &set : kCharSets) {
        if (set.names[0] == nullptr || set.icuName == nullptr) {
            continue;
        }
        for (const char *standard : {"IANA", "MIME"}) {
            UErrorCode status = U_ZERO_ERROR;
            const char *name = ucnv_getStandardName(set.icuName, standard, &status);
            if (U_SUCCESS(status)) {
                addIcu(name, set);
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        const uint16_t count = ucnv_countAliases(set.icuName, &status);
        for (uint16_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            const char *alias = ucnv_getAlias(set.icuName, i, &status);
            if (U_SUCCESS(status)) {
                addIcu(alias, set);
            }
        }
    }
    // The names the registry's rows give the sets served through ICU, last:
    // a row written by hand needs no generated alias to be reached by them.
    for (const icu_sets::IcuSet &icu : icu_sets::kIcuSets) {
        for (const char *name : icu.set->names) {
            if (name != nullptr) {
                add(name, {FindCharSetName("utf8"), Wrapper::Icu, nullptr, &icu, icu.set});
            }
        }
    }
    return index;
}

std::atomic<bool> indexBuilt{false};

const NameIndex &Index()
{
    static const NameIndex index = [] {
        NameIndex built = BuildIndex();
        indexBuilt.store(true, std::memory_order_relaxed);
        return built;
    }();
    return index;
}

// Whether `name`, folded as Folded folds it, is `folded`; without making
// the folded copy.
bool FoldsTo(const char *name, const std::string &folded)
{
    size_t at = 0;
    for (const char *p = name; *p != '\0'; ++p) {
        char c = *p;
        if (c == '-' || c == '_' || c == '.' || c == ' ') {
            continue;
        }
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (at == folded.size() || folded[at] != c) {
            return false;
        }
        ++at;
    }
    return at == folded.size();
}

// The index's answer for the spellings of its first three sources (the
// plug-in's names, the registry's, glibc iconv's), found in the compiled
// tables without building it: those sources are taken in the index's own
// order, and the index keeps the first that gives a spelling. Most names
// users type are here, so that naming them never reads ICU's alias tables.
bool FindCompiled(const std::string &folded, ResolvedName *resolved)
{
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        if (FoldsTo(kCharSetNames[i].name, folded)) {
            *resolved = {&kCharSetNames[i], Wrapper::None, nullptr, nullptr, kCharSetNames[i].set};
            return true;
        }
    }
    for (size_t i = 0; i < kAliasCount; ++i) {
        const Alias &alias = kAliases[i];
        const CharSetName *row = FoldsTo(alias.alias, folded) ? FindCharSetName(alias.name) : nullptr;
        if (row != nullptr) {
            *resolved = {row, alias.wrapper, alias.note, nullptr, alias.set};
            return true;
        }
    }
    for (const IconvName &name : kIconvNames) {
        const CharSet *set = FoldsTo(name.name, folded) ? SetOfFirstName(name.set) : nullptr;
        const char *opened = set != nullptr ? qlcs_charsets::OpenedName(*set) : nullptr;
        const CharSetName *row = opened != nullptr ? FindCharSetName(opened) : nullptr;
        if (row != nullptr) {
            *resolved = {row, set->wrapper, nullptr, nullptr, set};
            return true;
        }
    }
    return false;
}

// The name "did you mean" offers for a set: its first public name, else
// the plug-in's.
const char *SuggestedName(const CharSet &set)
{
    return set.names[0] != nullptr ? set.names[0] : set.pluginNames[0];
}

} // namespace

bool ResolveName(const char *typed, ResolvedName *resolved)
{
    const std::string folded = Folded(typed);
    if (folded.empty()) {
        return false;
    }
    if (FindCompiled(folded, resolved)) {
        return true;
    }
    const NameIndex &index = Index();
    const auto found = index.find(folded);
    if (found != index.end()) {
        *resolved = found->second;
        return true;
    }
    if (folded == Folded("x-JISAutoDetect")) {
        return false; // ICU's guess among the Japanese encodings: no set of its own
    }
    return ResolveIcuName(folded, resolved); // ICU's aliases and the sets served through ICU
}

bool NameIndexBuilt() { return indexBuilt.load(std::memory_order_relaxed); }

void ForEachIndexedName(const std::function<void(const std::string &folded, const ResolvedName &resolved)> &visit)
{
    for (const auto &entry : Index()) {
        visit(entry.first, entry.second);
    }
}

// Builds text for messages only; the result is not meant to be resolved again. The limit counts
// input bytes, not output, and an escaped byte takes four characters, so 64 of them show as 256
// before any length note.
std::string ShownName(const std::string &name)
{
    // Longer than any name the engine knows.
    constexpr size_t kShownBytes = 64;
    std::string text;
    char escaped[8];
    for (size_t i = 0; i < name.size() && i < kShownBytes; ++i) {
        // Where char is signed, a byte such as E3 would be negative, and widening it for %02X
        // would print FFFFFFE3 instead of E3.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The backslash is escaped too, as \x5C, so a typed "\x41" cannot be confused with an
        // escape produced here. Quotes are escaped so that the name cannot appear to end early
        // inside a quoted message.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '\'') {
            text += char(c);
        } else {
            snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
            text += escaped;
        }
    }
    // Exactly 64 bytes are shown whole; 65 give the first 64 and then "... (65 bytes)".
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
        const char *name; // the set's suggested name
    };
    std::vector<Candidate> candidates;
    const auto near = [&](const char *name, const char *suggested) {
        const size_t distance = Distance(folded, Folded(name));
        // Close in spelling: one edit in a short name, two from four
        // letters, three from nine.
        const size_t allowed = folded.size() >= 9 ? 3 : folded.size() >= 4 ? 2 : 1;
        if (distance <= allowed) {
            candidates.push_back({distance, suggested});
        }
    };
    const auto consider = [&](const char *name, const CharSet &set) { near(name, SuggestedName(set)); };
    // Spelt like any name the registry lists for a set of the plug-in's;
    // suggested by the set's own.
    for (const CharSet &set : kCharSets) {
        if (qlcs_charsets::ServedByIcu(set)) {
            continue; // among the standard names below
        }
        for (const char *name : set.names) {
            if (name != nullptr) {
                consider(name, set);
            }
        }
        for (const char *name : set.supersetNames) {
            if (name != nullptr) {
                consider(name, set);
            }
        }
    }
    // The sets served through ICU, by their IANA names, before the plug-in's own.
    ForEachIcuSuggestion([&](const char *name) {
        ResolvedName served;
        if (ResolveName(name, &served) && served.wrapper == Wrapper::Icu) {
            // A standard name that is the set's shown name in other letter
            // cases ("gb18030") is offered as shown, once.
            const char *shown = served.set != nullptr ? served.set->names[0] : name;
            near(name, Folded(name) == Folded(shown) ? shown : name);
        }
    });
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        consider(kCharSetNames[i].name, *kCharSetNames[i].set);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    std::string text;
    std::vector<const char *> seen;
    for (const Candidate &candidate : candidates) {
        const auto same = [&](const char *name) { return strcmp(name, candidate.name) == 0; };
        if (std::find_if(seen.begin(), seen.end(), same) != seen.end()) {
            continue; // another spelling of a set already suggested
        }
        seen.push_back(candidate.name);
        text += text.empty() ? "" : ", ";
        text += candidate.name;
        if (seen.size() == 3) {
            break;
        }
    }
    return text;
}

} // namespace qlcs_engine
