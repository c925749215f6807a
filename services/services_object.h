// qlutil: the services object. The contract's word layout comes first, so
// that the plug-in's word indexes reach the functions and lmbcsGroup; the
// adapter's own state follows it.
#ifndef QLUTIL_SERVICES_OBJECT_H
#define QLUTIL_SERVICES_OBJECT_H

#include <qlcs/services.h>

#include "charset_table.h"

#include <stddef.h>
#include <unicode/ucnv.h>

namespace qlutil {

// UTF-16 units between the source and the target converter. Large enough
// that ICU's per-chunk overhead vanishes on long inputs.
constexpr int kPivotUnits = 4096;

struct ServicesObject {
    tag_TPYAPIServices services; // the contract's words; must stay first
    uint32_t targetId;           // the selected set; 0 when none is selected
    char *directory;             // the factory's directory, kept for diagnostics
    // Converters are opened on first use and kept until destruction: one per
    // slot and direction, since a source and a target converter of the same
    // set carry different callbacks and state.
    UConverter *sources[kSlotCount];
    UConverter *targets[kSlotCount];
    UChar targetReplacement[kSlotCount]; // the substitution set on targets[slot]; 0: none yet
    // Read by the conversion callbacks during one ConvertString call.
    UChar replacement;
    int sourceSlot;
    int targetSlot;
    // The answer buffer for results that do not fit the caller's output.
    unsigned char *ownBuffer;
    size_t ownCapacity;
    // What the table path writes for a character the target lacks: ICU's
    // substitution for substReplacement in the set of substSlot, kept here
    // from the last call (substLength 0: none yet).
    int substSlot;
    UChar substReplacement;
    uint8_t substLength;
    unsigned char substBytes[4];
    // Nonzero: every conversion goes through ICU, as the reference that the
    // tables are checked against.
    int icuOnly;
    UChar pivot[kPivotUnits];
};

inline ServicesObject &Self(tag_TPYAPIServices *services)
{
    return *reinterpret_cast<ServicesObject *>(services);
}

// The contract's functions, stored in the object's words.
int ConvertString(tag_TPYAPIServices *services, uint32_t sourceCharSetId, ServicesBytes *input,
                  ServicesBytes *output, int replacement);
void CloseConverters(ServicesObject &object);

struct Output;

// The ICU path: converts input with ICU's converters into output (which may
// move to the object's own buffer). jisX0212: the input is JIS X 0212 as
// two 7-bit bytes, sourceSlot EUC-JP's.
bool ConvertWithIcu(ServicesObject &object, int sourceSlot, int targetSlot, bool jisX0212,
                    const unsigned char *input, size_t length, UChar replacement, Output &output);
// The object's ICU converter writing the set of slot with the replacement
// set as its substitution; null when ICU cannot open it.
UConverter *TargetConverter(ServicesObject &object, int slot, UChar replacement);

} // namespace qlutil

#endif
