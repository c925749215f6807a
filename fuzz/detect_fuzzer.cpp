// detectKanjiCode on any text: the result is one of the five codes, nothing
// is read past the terminator (the text sits in a block of its exact size),
// the text is not changed, and bytes after the first NUL play no part.
#include "fuzz_support.h"

#include <qlcs/japanese.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExactBytes text(data, size, true);
    const int32_t code = detectKanjiCode(text.data());
    FUZZ_CHECK(code == KanjiCodeNone || code == KanjiCodeJis || code == KanjiCodeEuc || code == KanjiCodeSjis ||
                   code == KanjiCodeUndecided,
               "result %d", int(code));
    FUZZ_CHECK(size == 0 || memcmp(text.data(), data, size) == 0, "the text was changed");

    const void *nul = size == 0 ? nullptr : memchr(data, 0, size);
    if (nul != nullptr) {
        const size_t head = static_cast<size_t>(static_cast<const uint8_t *>(nul) - data);
        fuzz::ExactBytes first(data, head, true);
        FUZZ_CHECK(detectKanjiCode(first.data()) == code, "the bytes after the first NUL changed the result");
    }
    return 0;
}
