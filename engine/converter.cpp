// Converting through the descriptor: "CharSetInit", "MappingNew" and
// host.hpp's conversion, which handles NUL bytes and retries.
#include "converter.h"

#include "steppers.h"

#include <string.h>

namespace qlcs_engine {

std::string ServicesCandidates(const std::string &baseDir)
{
    return baseDir + "../_dive26/filters/qlutil.so, " + baseDir +
           "../filters/qlutil.so and qlutil.so on the loader's search path";
}

bool PairMapping::Open(const qlcs_host::Functions &functions, const CharSetName &source, const CharSetName &target,
                     const std::string &baseDir, std::string *error)
{
    mapping_.reset();
    charSet_.reset();
    shiftJisToUtf8_.reset();
    utf8ToEucJp_.reset();
    shiftJis_.reset();
    utf8_.reset();
    source_ = &source;
    target_ = &target;
    path_ = PathOf(source, target);
    functions_ = &functions;
    baseDir_ = baseDir;

    // Only a known name reaches here, so a failure means the services could
    // not be loaded (or there was no memory).
    charSet_ = std::make_unique<qlcs_host::CharSet>(functions, source.name, baseDir.c_str());
    if (!charSet_->ok()) {
        *error = std::string("cannot open ") + source.name + ": the conversion services could not be loaded (tried " +
                 ServicesCandidates(baseDir) + ")";
        charSet_.reset();
        return false;
    }
    mapping_ = std::make_unique<qlcs_host::Mapping>(*charSet_, target.name);
    if (!mapping_->ok()) {
        *error = std::string("cannot map ") + source.name + " to " + target.name +
                 ": the conversion services could not be loaded (tried " + ServicesCandidates(baseDir) + ")";
        mapping_.reset();
        charSet_.reset();
        return false;
    }
    // The first attempt of each block gets room for three bytes per input
    // byte rather than the factor's worst case (six for a UTF-8 target):
    // no pair of real text expands more, the room is cleared before every
    // call, and a block that needs more is converted again, larger.
    constexpr uint16_t kFirstFactor = 3;
    if (mapping_->ExpansionFactor() > kFirstFactor) {
        mapping_->SetFirstFactor(kFirstFactor);
    }
    return true;
}

bool PairMapping::Convert(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    const size_t from = out->size();
    const bool converted =
        path_ == MapPath::SjisToEuc ? ConvertShiftJis(data, n, out) : mapping_->ConvertAppend(data, n, *out).ok();
    if (converted && repertoire_ != Repertoire::All) {
        Restrict(out, from);
    }
    return converted;
}

void PairMapping::Restrict(std::vector<uint8_t> *out, size_t from) const
{
    const char mark = path_ == MapPath::Services ? '?' : '~';
    size_t write = from;
    for (size_t i = from; i < out->size();) {
        const Step step = EucJpStepper::At(out->data() + i, out->size() - i);
        const unsigned lead = (*out)[i];
        const bool jis0208 = step.length == 2 && lead != EucJpStepper::kSingleShift2 &&
                             (steps::In(lead, 0xA1, 0xA8) || steps::In(lead, 0xB0, 0xF4));
        const bool kept = step.length == 1 || jis0208 ||
                          (step.length == 3 && repertoire_ == Repertoire::Jis0208And0212) ||
                          (step.length == 2 && repertoire_ == Repertoire::NoJis0212);
        if (kept) {
            memmove(out->data() + write, out->data() + i, step.length);
            write += step.length;
        } else {
            (*out)[write++] = uint8_t(mark);
        }
        i += step.length;
    }
    out->resize(write);
}

bool PairMapping::ConvertShiftJis(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    const size_t start = out->size();
    const ShiftJisStepper stepper;
    size_t run = 0; // start of the text for the plug-in's own converter
    size_t i = 0;
    while (i < n) {
        const unsigned b = data[i];
        if (b < 0xF0 || !ShiftJisStepper::IsLead(b, false)) {
            i += b < 0x80 ? 1 : stepper.At(data + i, n - i).length;
            continue;
        }
        const Step step = stepper.At(data + i, n - i);
        if (step.kind != StepKind::Whole) {
            i += step.length; // left to the plug-in, which passes it through
            continue;
        }
        if (!mapping_->ConvertAppend(data + run, i - run, *out).ok() || !ConvertThroughServices(data + i, 2, out)) {
            out->resize(start);
            return false;
        }
        i += 2;
        run = i;
    }
    if (!mapping_->ConvertAppend(data + run, n - run, *out).ok()) {
        out->resize(start);
        return false;
    }
    return true;
}

// One character; "~", the replacement of the plug-in's own converters, when
// EUC-JP has no code for it.
bool PairMapping::ConvertThroughServices(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    if (!shiftJisToUtf8_) {
        shiftJis_ = std::make_unique<qlcs_host::CharSet>(*functions_, source_->name, baseDir_.c_str());
        shiftJisToUtf8_ = std::make_unique<qlcs_host::Mapping>(*shiftJis_, "utf8");
        utf8_ = std::make_unique<qlcs_host::CharSet>(*functions_, "utf8", baseDir_.c_str());
        utf8ToEucJp_ = std::make_unique<qlcs_host::Mapping>(*utf8_, target_->name);
    }
    std::string utf8;
    detour_.clear();
    if (!shiftJisToUtf8_->ConvertAppend(data, n, utf8).ok() ||
        !utf8ToEucJp_->ConvertAppend(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), detour_).ok()) {
        return false;
    }
    if (utf8 == "?" || detour_ == "?") {
        detour_.assign(1, '~'); // not = "~": GCC 12 at -O3 warns falsely (-Wrestrict)
    }
    out->insert(out->end(), detour_.begin(), detour_.end());
    return true;
}

} // namespace qlcs_engine
