// qlconv: what encoding a text is in, or "undecided" rather than a wrong
// guess. The plug-in's detectKanjiCode knows only EUC-JP, Shift-JIS,
// ISO-2022-JP, "none" and "undecided", and answers for any text; so the
// other answers are looked for first (a byte-order mark, NUL bytes, ASCII,
// strictly valid UTF-8, ISO-2022-JP escapes), and its EUC-JP or Shift-JIS is
// taken only when the text decodes as that encoding and reads like Japanese.
#ifndef QLCONV_DETECT_H
#define QLCONV_DETECT_H

#include <stddef.h>
#include <stdint.h>

namespace qlconv {

using DetectFn = int32_t (*)(const unsigned char *);

enum class Encoding : uint8_t {
    Undecided,
    Ascii,
    Utf8,
    Utf16Le,
    Utf16Be,
    Iso2022Jp,
    EucJp,
    ShiftJis,
};

struct Detection {
    Encoding encoding;
    bool byteOrderMark; // the text begins with one
};

// data[0, n) is the start of a text, or all of it when `complete`.
Detection Detect(const uint8_t *data, size_t n, bool complete, DetectFn detectKanjiCode);

// The name --detect prints; -f accepts each.
const char *EncodingName(Encoding encoding);

} // namespace qlconv

#endif // QLCONV_DETECT_H
