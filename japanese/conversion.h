// Where one call of a Japanese converter stands: the input left, the output
// so far, and the first character that did not fit, once one has not. Both
// converters step through the same record and finish from it.
#ifndef QLCS_JAPANESE_CONVERSION_H
#define QLCS_JAPANESE_CONVERSION_H

#include <stddef.h>

namespace japanese {

struct Conversion {
    const unsigned char *in;
    const unsigned char *end;
    unsigned char *start;
    unsigned char *out;
    size_t capacity;
    const unsigned char *notFitting;

    size_t Produced() const { return static_cast<size_t>(out - start); }
    size_t Room() const { return capacity - Produced(); }
    size_t Left() const { return static_cast<size_t>(end - in); }
    // The excess a cut-short output reports: the input bytes from the first
    // character that did not fit, and one for a terminator.
    size_t NotFittingExcess() const { return static_cast<size_t>(end - notFitting) + 1; }
};

} // namespace japanese

#endif
