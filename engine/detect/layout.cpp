#include "layout.h"

namespace qlcs_engine {
namespace detect {

namespace {

bool In(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

} // namespace

bool IsSingleHigh(Layout layout, unsigned byte)
{
    switch (layout) {
    case Layout::SingleByte: return byte >= 0x80;
    case Layout::ShiftJis: return In(byte, 0xA1, 0xDF);
    default: return false;
    }
}

bool IsLead(Layout layout, unsigned lead)
{
    switch (layout) {
    case Layout::SingleByte: return false;
    case Layout::EucJp: return In(lead, 0xA1, 0xFE) || lead == 0x8E || lead == 0x8F;
    case Layout::ShiftJis: return In(lead, 0x81, 0x9F) || In(lead, 0xE0, 0xFC);
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Uhc: return In(lead, 0x81, 0xFE);
    }
    return false;
}

bool IsTrail(Layout layout, unsigned lead, unsigned trail)
{
    switch (layout) {
    case Layout::SingleByte: return false;
    case Layout::EucJp: return lead == 0x8E ? In(trail, 0xA1, 0xDF) : In(trail, 0xA1, 0xFE);
    case Layout::ShiftJis: return In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xFC);
    case Layout::Gbk: return In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xFE);
    case Layout::Big5: return In(trail, 0x40, 0x7E) || In(trail, 0xA1, 0xFE);
    case Layout::Uhc: return In(trail, 0x41, 0x5A) || In(trail, 0x61, 0x7A) || In(trail, 0x81, 0xFE);
    }
    return false;
}

CellStep StepAt(Layout layout, const uint8_t *p, size_t n)
{
    const unsigned lead = p[0];
    if (lead < 0x80 || IsSingleHigh(layout, lead)) {
        return {StepKind::Whole, 1};
    }
    if (!IsLead(layout, lead)) {
        return {StepKind::Malformed, 1};
    }
    const size_t length = layout == Layout::EucJp && lead == 0x8F ? 3 : 2;
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) {
            return {StepKind::CutOff, uint8_t(i)};
        }
        if (!IsTrail(layout, lead, p[i])) {
            return {StepKind::Malformed, 1};
        }
    }
    return {StepKind::Whole, uint8_t(length)};
}

} // namespace detect
} // namespace qlcs_engine
