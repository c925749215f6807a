// The JIS X 0213 converters compiled into the engine (EUC-JIS-2004 and
// Shift_JIS-2004, built from Python's codecs with ICU's makeconv), opened
// as ICU opens its own.
#ifndef QLCS_ENGINE_JISX0213_JISX0213_H
#define QLCS_ENGINE_JISX0213_JISX0213_H

#include <unicode/ucnv.h>

namespace qlcs_engine {
namespace jisx0213 {

// ICU's converter `name`, or the compiled-in one when `name` is one of
// theirs ("qlcs-euc-jis-2004", "qlcs-shift-jis-2004"). As ucnv_open: null
// with *status set when it cannot be opened.
UConverter *OpenConverter(const char *name, UErrorCode *status);

} // namespace jisx0213
} // namespace qlcs_engine

#endif // QLCS_ENGINE_JISX0213_JISX0213_H
