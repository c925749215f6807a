// Reading which codes a Japanese set defines from the services' table.
#include "defined_cells.h"

#include "steppers.h"

namespace qlcs_engine {

namespace {

// Converts every code of `codes` (each `width` bytes, one after another)
// into UTF-8 at once and marks in `table` (indexed by the code's last two
// bytes) those the services give a character for, not their "?". Every
// well-formed code becomes exactly one character, so the output is read
// one code point per code; anything else leaves the table as it was.
bool Mark(qlcs_host::Mapping &toUtf8, const std::string &codes, size_t width, std::vector<uint8_t> *table)
{
    std::string utf8;
    if (!toUtf8.ConvertAppend(reinterpret_cast<const unsigned char *>(codes.data()), codes.size(), utf8).ok()) {
        return false;
    }
    std::vector<uint8_t> marks(table->size(), 1);
    size_t at = 0;
    for (size_t code = 0; code < codes.size(); code += width) {
        if (at >= utf8.size()) {
            return false;
        }
        const Step step = Utf8Stepper::At(reinterpret_cast<const uint8_t *>(utf8.data() + at), utf8.size() - at);
        if (step.kind != StepKind::Whole) {
            return false;
        }
        const unsigned index = (uint8_t(codes[code + width - 2]) << 8) | uint8_t(codes[code + width - 1]);
        marks[index] = !(step.length == 1 && utf8[at] == '?');
        at += step.length;
    }
    if (at != utf8.size()) {
        return false;
    }
    table->swap(marks);
    return true;
}

} // namespace

std::shared_ptr<const DefinedCells> DefinedCells::Load(const qlcs_host::Functions &functions,
                                                       const std::string &baseDir, const CharSetName &set)
{
    if (set.layout != Layout::ShiftJis && set.layout != Layout::EucJp) {
        return nullptr;
    }
    qlcs_host::CharSet charSet(functions, set.name, baseDir.c_str());
    qlcs_host::Mapping toUtf8(charSet, "utf8");
    if (!toUtf8.ok()) {
        return nullptr;
    }
    auto cells = std::make_shared<DefinedCells>();
    std::string pairs, triples;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            const uint8_t code[3] = {uint8_t(lead), uint8_t(trail), 0};
            const bool whole = set.layout == Layout::ShiftJis
                                   ? ShiftJisStepper{}.At(code, 2).kind == StepKind::Whole && !IsHalfKana(lead)
                                   : EucJpStepper::IsByte(lead) && EucJpStepper::IsByte(trail);
            if (whole) {
                pairs += char(lead);
                pairs += char(trail);
            }
            if (set.layout == Layout::EucJp && EucJpStepper::IsByte(lead) && EucJpStepper::IsByte(trail)) {
                triples += char(EucJpStepper::kSingleShift3);
                triples += char(lead);
                triples += char(trail);
            }
        }
    }
    if (!Mark(toUtf8, pairs, 2, &cells->pairs_)) {
        return nullptr;
    }
    if (!triples.empty() && !Mark(toUtf8, triples, 3, &cells->triples_)) {
        return nullptr;
    }
    return cells;
}

} // namespace qlcs_engine
