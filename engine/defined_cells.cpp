// Which codes a Japanese set defines, from the cell table that detection
// reads too: one table per set and process, built from the services once.
#include "defined_cells.h"

#include "detect/cell_table.h"
#include "byterules/steppers.h"

#include <mutex>

namespace qlcs_engine {

std::shared_ptr<const DefinedCells> DefinedCells::Load(const qlcs_host::Functions &functions,
                                                       const std::string &baseDir, const CharSetName &set)
{
    if (set.layout != Layout::ShiftJis && set.layout != Layout::EucJp) {
        return nullptr;
    }
    const bool sjis = set.layout == Layout::ShiftJis;
    static std::mutex mutex;
    static std::shared_ptr<const DefinedCells> kept[2];
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<const DefinedCells> &cells = kept[sjis ? 0 : 1];
    if (cells) {
        return cells;
    }
    const detect::CellTable &table =
        detect::TableOf(functions, baseDir, sjis ? detect::SetId::ShiftJis : detect::SetId::EucJp);
    if (!table.ok()) {
        return nullptr; // the services cannot tell: nothing more is checked
    }
    auto made = std::make_shared<DefinedCells>();
    const LayoutStepper stepper(set.layout);
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            const uint8_t code[3] = {uint8_t(lead), uint8_t(trail), 0};
            if (stepper.IsPairLead(lead) && stepper.IsPairTrail(trail)) { // Shift-JIS, or EUC-JP code set 1
                made->pairs_[(lead << 8) | trail] = table.Lookup(code, 2) != 0;
            }
            if (!sjis && EucJpStepper::IsByte(lead) && EucJpStepper::IsByte(trail)) {
                const uint8_t triple[3] = {EucJpStepper::kSingleShift3, uint8_t(lead), uint8_t(trail)};
                made->triples_[(lead << 8) | trail] = table.Lookup(triple, 3) != 0;
            }
        }
    }
    cells = std::move(made);
    return cells;
}

} // namespace qlcs_engine
