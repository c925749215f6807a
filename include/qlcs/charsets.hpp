// The character sets the engine converts, by the names users type: the
// list of every name with what its set is, name resolution with
// suggestions for a typo, and how messages show a name or bytes. None of
// it needs the plug-in loaded.
//
//   qlcs_engine::CharSetInfo set;
//   for (size_t i = 0; qlcs_engine::CharSetAt(i, &set); ++i) { ... }   // every name
//   if (!qlcs_engine::FindCharSet(typed, &set)) {
//       std::string near = qlcs_engine::NearestNames(typed);   // "Shift_JIS, EUC-JP" or ""
//   }
//
// <qlcs/engine.h>'s qlcs_engine_charset is the same list for C.
#ifndef QLCS_CHARSETS_HPP
#define QLCS_CHARSETS_HPP

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qlcs_engine {

// One name and the set it names. The strings live as long as the process.
struct CharSetInfo {
    const char *name = nullptr;        // as it may be typed
    const char *canonical = nullptr;   // what Resolve gives for it ("sjis", "UTF-16LE")
    const char *description = nullptr; // "Japanese (Shift-JIS, code page 932)", ...
    const char *note = nullptr;        // a remark on this name, or null
    // A name the engine converts around one of the plug-in's sets (UTF-16
    // in a byte order, ISO-2022-JP, US-ASCII): the name of that set; else null.
    const char *around = nullptr;
    bool alias = false;     // false: one of the plug-in's own names; true: any other name (a set through ICU too)
    uint32_t charSetId = 0; // the plug-in's CharSetId of the set (with `around`, of that set)
    // LMBCS, whose output the plug-in writes in one piece: the CharSetId of
    // the set its group is optimised for. 0 for every other set.
    uint32_t lmbcsGroup = 0;
    unsigned minBytes = 0; // bytes per character as text holds them (UTF-8: 1 to 4)
    unsigned maxBytes = 0;
    unsigned unitBytes = 1;          // bytes per code unit: 2 for UTF-16, else 1
    bool readable = false;           // may be a source
    bool writable = false;           // may be a target
    bool lineEndsRewritable = false; // Options::lineEnd other than Keep works into it
    bool alwaysMarks = false;        // as a target, starts with a byte-order mark whatever the options say ("UTF-16")
    bool throughIcu = false;         // a set the plug-in does not serve, converted through ICU (charSetId 0)
};

// The names, one by one: fills *set for index 0, 1, ... and returns true,
// or false past the last. The plug-in's own names come first, in the
// plug-in's order (the names of one set next to each other), then the
// other names (IANA names and common aliases, then the names converted
// around one of the plug-in's sets, each such form's names together), then
// the sets converted through ICU, one name each (its IANA name where it has
// one; FindCharSet takes their other names).
bool CharSetAt(size_t index, CharSetInfo *set);

// Resolves a typed name (as Resolve does: IANA, iconv or the plug-in's own,
// case and punctuation blind) and describes its set: *set as CharSetAt
// gives the canonical name. False for an unknown name.
bool FindCharSet(const char *typed, CharSetInfo *set);

// Up to three known names nearest to an unknown one, ", "-separated, or "":
// each set by its first public name (its IANA name where it has one).
std::string NearestNames(const char *typed);

// A name as a message may show it, whatever it holds: printable ASCII as
// it is, every other byte (and quotes and backslashes) as "\\xHH", and a name
// longer than any known one cut, with its length said.
std::string ShownName(const std::string &name);

// The bytes as hexadecimal pairs, "E3 81", as fault messages show them; at
// most `most` of them, then " ...".
std::string HexBytes(const uint8_t *data, size_t n, size_t most = 8);

} // namespace qlcs_engine

#endif // QLCS_CHARSETS_HPP
