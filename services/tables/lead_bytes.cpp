// qlutil: lead bytes. The probe asks ICU about each byte alone; the answer
// is kept with the set's other answers (tables.h), so it is asked once and
// published one way.
#include "tables/lead_bytes.h"

#include "charset_table.h"
#include "tables/pc_controls.h"
#include "tables/tables.h"

#include <string.h>
#include <unicode/ucnv.h>

namespace qlutil {

void ProbeLeadBytes(int slot, LeadBytes &leadBytes)
{
    memset(leadBytes.lead, 0, sizeof leadBytes.lead);
    const CharSetRow &row = RowAt(slot);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(row.icuName, &status);
    if (U_FAILURE(status)) {
        return; // a set ICU cannot open has no lead bytes; its conversions fail anyway
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        ucnv_resetToUnicode(converter);
        // The byte as ICU's table of a PC code page has it.
        const char input = static_cast<char>(row.rotatedControls ? kPcToIcu.to[byte] : byte);
        const char *source = &input;
        UChar output[4];
        UChar *target = output;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, output + 4, &source, &input + 1, nullptr, false, &status);
        const int32_t pending = ucnv_toUCountPending(converter, &status);
        leadBytes.lead[byte] = U_SUCCESS(status) && target == output && pending > 0;
    }
    ucnv_close(converter);
}

int IsLeadByteOfSlot(int slot, unsigned byte)
{
    if (const LeadBytes *published = LeadBytesOf(slot)) {
        return published->lead[byte];
    }
    LeadBytes probed; // no memory to keep it: asked again next time
    ProbeLeadBytes(slot, probed);
    return probed.lead[byte];
}

} // namespace qlutil
