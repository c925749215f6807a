// qlutil: lead-byte tables. A byte is a lead byte when ICU, given that byte
// alone, consumes it, produces nothing and keeps it pending as the start of
// an incomplete character. The tables live in static storage and are
// published with an atomic state per slot, so no lock and no allocation is
// needed and concurrent first calls are safe.
#include "lead_bytes.h"

#include "charset_table.h"

#include <atomic>
#include <string.h>
#include <unicode/ucnv.h>

namespace qlutil {
namespace {

enum : uint8_t { kTableEmpty, kTableWriting, kTableReady };

uint8_t gTables[kSlotCount][256];
std::atomic<uint8_t> gTableState[kSlotCount];

void DeriveLeadTable(int slot, uint8_t (&table)[256])
{
    memset(table, 0, sizeof table);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(RowAt(slot).icuName, &status);
    if (U_FAILURE(status)) {
        return; // a set ICU cannot open has no lead bytes; its conversions fail anyway
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        ucnv_resetToUnicode(converter);
        const char input = static_cast<char>(byte);
        const char *source = &input;
        UChar output[4];
        UChar *target = output;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, output + 4, &source, &input + 1, nullptr, false, &status);
        const int32_t pending = ucnv_toUCountPending(converter, &status);
        table[byte] = U_SUCCESS(status) && target == output && pending > 0;
    }
    ucnv_close(converter);
}

} // namespace

int IsLeadByteOfSlot(int slot, unsigned byte)
{
    if (gTableState[slot].load(std::memory_order_acquire) == kTableReady) {
        return gTables[slot][byte];
    }
    uint8_t derived[256];
    DeriveLeadTable(slot, derived);
    uint8_t expected = kTableEmpty;
    if (gTableState[slot].compare_exchange_strong(expected, kTableWriting, std::memory_order_acq_rel)) {
        memcpy(gTables[slot], derived, sizeof derived);
        gTableState[slot].store(kTableReady, std::memory_order_release);
    }
    return derived[byte];
}

} // namespace qlutil
