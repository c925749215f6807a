// The byte structure detection reads, asked of the byte rules' steppers:
// the lead and trail ranges of each layout are written there alone.
#include "layout.h"

namespace qlcs_engine {
namespace detect {

bool IsSingleHigh(Layout layout, unsigned byte)
{
    return byte >= 0x80 && LayoutStepper(layout).IsHighSingle(byte);
}

bool IsLead(Layout layout, unsigned lead)
{
    return LayoutStepper(layout).IsLead(lead);
}

bool IsTrail(Layout layout, unsigned lead, unsigned trail)
{
    return LayoutStepper(layout).IsTrail(lead, trail);
}

Step StepAt(Layout layout, const uint8_t *p, size_t n)
{
    return LayoutStepper(layout).Visit([p, n](const auto &stepper) {
        const unsigned lead = p[0];
        if (lead < 0x80 || stepper.IsHighSingle(lead)) {
            return steps::Whole(1);
        }
        if (!stepper.IsLead(lead)) {
            return steps::Malformed(1);
        }
        return stepper.At(p, n);
    });
}

} // namespace detect
} // namespace qlcs_engine
