// qlutil: ConvertString. A pair of sets that both have tables (or are UTF-8
// or UTF-16) is converted over the tables; LMBCS, and every pair on an
// object asked to use ICU alone, goes through the ICU path.
#include "output.h"
#include "services_object.h"
#include "kernels/table_convert.h"

#include <stdlib.h>

namespace qlutil {
namespace {

// A buffer of our own larger than this is released at the start of the next
// call, so that one huge result does not pin its memory for the object's
// whole life.
constexpr size_t kOwnBufferKeep = size_t{1} << 20;

} // namespace

int ConvertString(tag_TPYAPIServices *services, uint32_t sourceCharSetId, ServicesBytes *input,
                  ServicesBytes *output, int replacement)
{
    if (!services || !input || !output) {
        return 0;
    }
    ServicesObject &object = Self(services);
    // The previous answer's buffer is no longer the caller's to read.
    if (object.ownCapacity > kOwnBufferKeep) {
        free(object.ownBuffer);
        object.ownBuffer = nullptr;
        object.ownCapacity = 0;
    }
    if (object.targetId == 0) {
        return 0;
    }
    const uint32_t group = object.services.lmbcsGroup;
    const bool jisX0212 = sourceCharSetId == QLCS_CHARSET_JIS_X0212;
    const int sourceSlot = SlotOf(jisX0212 ? QLCS_CHARSET_EUC_JP : sourceCharSetId, group);
    const int targetSlot = SlotOf(object.targetId, group);
    if (sourceSlot < 0 || targetSlot < 0) {
        return 0;
    }
    const size_t length = input->length;
    if (length > 0 && !input->bytes) {
        return 0;
    }
    if (length == 0) {
        output->length = 0;
        return 1;
    }
    const UChar replacementChar = replacement > 0 && replacement < 0x80 ? static_cast<UChar>(replacement) : u'?';
    Output result{output->bytes, output->bytes, output->bytes ? output->bytes + output->length : nullptr, false};
    const TablePath tablePath =
        object.icuOnly ? TablePath::NotServed
                       : ConvertWithTables(object, sourceSlot, targetSlot, jisX0212, input->bytes, length,
                                           replacementChar, result);
    const bool converted = tablePath == TablePath::Converted ||
                           (tablePath == TablePath::NotServed &&
                            ConvertWithIcu(object, sourceSlot, targetSlot, jisX0212, input->bytes, length,
                                           replacementChar, result));
    if (!converted) {
        return 0;
    }
    output->bytes = result.start;
    output->length = static_cast<uint32_t>(result.cursor - result.start);
    return 1;
}

} // namespace qlutil
