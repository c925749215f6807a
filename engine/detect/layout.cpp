// The byte structure detection reads, asked of the engine's steppers: the
// lead and trail ranges of each layout are written there alone.
#include "layout.h"

namespace qlcs_engine {
namespace detect {

namespace {

// GBK and Big5 as the Windows code pages read them; Unified Hangul.
DoubleByteStepper DoubleByteOf(Layout layout)
{
    DoubleByteStepper stepper;
    stepper.trails = layout == Layout::Uhc ? DoubleByteStepper::Trails::Korean : DoubleByteStepper::Trails::Chinese;
    return stepper;
}

} // namespace

bool IsSingleHigh(Layout layout, unsigned byte)
{
    switch (layout) {
    case Layout::SingleByte: return byte >= 0x80;
    case Layout::ShiftJis: return IsHalfKana(byte);
    default: return false;
    }
}

bool IsLead(Layout layout, unsigned lead)
{
    switch (layout) {
    case Layout::SingleByte: return false;
    case Layout::EucJp: return EucJpStepper::IsLead(lead);
    case Layout::ShiftJis: return ShiftJisStepper::IsLead(lead, false);
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Uhc: return DoubleByteStepper::IsLead(lead);
    }
    return false;
}

bool IsTrail(Layout layout, unsigned lead, unsigned trail)
{
    switch (layout) {
    case Layout::SingleByte: return false;
    case Layout::EucJp: return EucJpStepper::IsTrail(lead, trail);
    case Layout::ShiftJis: return ShiftJisStepper::IsTrail(trail);
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Uhc: return DoubleByteOf(layout).IsTrail(trail);
    }
    return false;
}

CellStep StepAt(Layout layout, const uint8_t *p, size_t n)
{
    const unsigned lead = p[0];
    if (lead < 0x80 || IsSingleHigh(layout, lead)) {
        return {StepKind::Whole, 1};
    }
    // A high byte that leads nothing: in the double-byte sets 0x80 and 0xFF,
    // which the converters read as one byte each but no text of theirs holds.
    if (!IsLead(layout, lead)) {
        return {StepKind::Malformed, 1};
    }
    Step step;
    switch (layout) {
    case Layout::EucJp: step = EucJpStepper::At(p, n); break;
    case Layout::ShiftJis: step = ShiftJisStepper{}.At(p, n); break;
    default: step = DoubleByteOf(layout).At(p, n); break;
    }
    return {step.kind, uint8_t(step.length)};
}

} // namespace detect
} // namespace qlcs_engine
