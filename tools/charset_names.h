// qlconv: the character-set names the plug-in accepts, with what each one is.
//
// The plug-in turns a name into a four-byte key and so accepts many spellings
// of each row of its name table; qlconv accepts exactly one or two canonical
// names per row, listed here, so that `qlconv -l` can show them and a typo is
// refused before the plug-in is asked. The table mirrors the plug-in's rows
// (a test opens every name through "CharSetInit" and checks each row).
#ifndef QLCONV_CHARSET_NAMES_H
#define QLCONV_CHARSET_NAMES_H

#include <qlcs/services.h>

#include <stddef.h>
#include <stdint.h>

namespace qlconv {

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

} // namespace qlconv

#endif // QLCONV_CHARSET_NAMES_H
