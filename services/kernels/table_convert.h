// qlutil: the table path of ConvertString.
#ifndef QLUTIL_TABLE_CONVERT_H
#define QLUTIL_TABLE_CONVERT_H

#include "output.h"
#include "services_object.h"

#include <stddef.h>

namespace qlutil {

enum class TablePath {
    Converted,   // the whole input is in output
    NotServed,   // a set of the pair has no tables: output is untouched, the ICU path serves it
    OutOfMemory, // no memory for the output (or it would pass kResultLimit)
};

// Converts input over the tables of the two slots into output (which may
// move to the object's own buffer). jisX0212: the input is JIS X 0212 as
// two 7-bit bytes, sourceSlot EUC-JP's.
TablePath ConvertWithTables(ServicesObject &object, int sourceSlot, int targetSlot, bool jisX0212,
                            const unsigned char *input, size_t length, UChar replacement, Output &output);

} // namespace qlutil

#endif
