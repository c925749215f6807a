// Converting through the descriptor: "CharSetInit", "MappingNew" and
// host.hpp's conversion, which handles NUL bytes and retries.
#include "converter.h"

#include "char_walk.h"
#include "byterules/steppers.h"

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
    utf8ToTarget_.reset();
    utf8Source_.reset();
    sourceWalk_.reset();
    sourceRomanKnown_ = false;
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
    bool converted;
    if (romanSource_ && (memchr(data, kRomanYen, n) != nullptr || memchr(data, kRomanOverline, n) != nullptr)) {
        converted = ConvertRomanSource(data, n, out);
    } else if (repertoire_ != Repertoire::All) {
        converted = ConvertRomanTarget(data, n, out);
    } else {
        converted = ConvertPlain(data, n, out);
    }
    if (!converted) {
        out->resize(from);
    } else if (repertoire_ != Repertoire::All) {
        Restrict(out, from);
    }
    return converted;
}

bool PairMapping::ConvertPlain(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    return path_ == MapPath::SjisToEuc ? ConvertShiftJis(data, n, out) : mapping_->ConvertAppend(data, n, *out).ok();
}

bool PairMapping::ConvertRomanSource(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    if (path_ == MapPath::EucToSjis) {
        // Shift-JIS writes ¥ and ‾ as 0x5C and 0x7E, as for the typed
        // characters; in place, so that the kana rule sees the same text.
        run_.assign(data, data + n);
        for (uint8_t &b : run_) {
            if (IsRoman(b)) {
                b = b == kRomanYen ? 0x5C : 0x7E;
            }
        }
        return ConvertPlain(run_.data(), run_.size(), out);
    }
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && !IsRoman(data[i])) {
            continue;
        }
        if (i > start && !ConvertPlain(data + start, i - start, out)) {
            return false;
        }
        if (i < n) {
            if (repertoire_ != Repertoire::All) {
                out->push_back(data[i]); // into ISO-2022-JP again: still Roman
            } else if (!ConvertUtf8(data[i] == kRomanYen ? "\u00A5" : "\u203E", out)) {
                return false;
            }
        }
        start = i + 1;
    }
    return true;
}

bool PairMapping::ConvertRomanTarget(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    FindSourceRoman();
    const auto holds = [&](const std::string &character) {
        return !character.empty() && memmem(data, n, character.data(), character.size()) != nullptr;
    };
    if (!holds(sourceYen_) && !holds(sourceOverline_)) {
        return ConvertPlain(data, n, out);
    }
    size_t start = 0;
    size_t i = 0;
    while (i < n) {
        const size_t length = sourceWalk_->Step(data + i, n - i).length;
        const auto is = [&](const std::string &character) {
            return length == character.size() && memcmp(data + i, character.data(), length) == 0;
        };
        const bool yen = is(sourceYen_);
        if (!yen && !is(sourceOverline_)) {
            i += length;
            continue;
        }
        if (i > start && !ConvertPlain(data + start, i - start, out)) {
            return false;
        }
        out->push_back(yen ? kRomanYen : kRomanOverline);
        i += length;
        start = i;
    }
    return start == n || ConvertPlain(data + start, n - start, out);
}

void PairMapping::FindSourceRoman()
{
    if (sourceRomanKnown_) {
        return;
    }
    sourceRomanKnown_ = true;
    sourceWalk_ = std::make_unique<CharWalk>(*source_);
    qlcs_host::CharSet utf8(*functions_, "utf8", baseDir_.c_str());
    qlcs_host::Mapping toSource(utf8, source_->name);
    qlcs_host::CharSet source(*functions_, source_->name, baseDir_.c_str());
    qlcs_host::Mapping fromSource(source, "utf8");
    const auto own = [&](const char *character) {
        // The source's bytes for it, if they read back as it: not "?", and
        // not a byte that the source reads as another character.
        std::string bytes, back;
        if (!toSource.Convert(character, bytes).ok() || bytes.empty() || bytes == QuestionMark(*source_) ||
            !fromSource.Convert(bytes, back).ok() || back != character) {
            return std::string();
        }
        return bytes;
    };
    sourceYen_ = own("\u00A5");
    sourceOverline_ = own("\u203E");
}

bool PairMapping::ConvertUtf8(const std::string &utf8, std::vector<uint8_t> *out)
{
    if (!utf8ToTarget_) {
        utf8Source_ = std::make_unique<qlcs_host::CharSet>(*functions_, "utf8", baseDir_.c_str());
        utf8ToTarget_ = std::make_unique<qlcs_host::Mapping>(*utf8Source_, target_->name);
    }
    return utf8ToTarget_->ConvertAppend(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), *out).ok();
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
        // One byte: ASCII or a Roman byte; not a C1 control, which the
        // services write for U+0080-U+009F and ISO-2022-JP cannot hold.
        const bool single = step.length == 1 && (lead < 0x80 || IsRoman(lead));
        const bool kept = single || jis0208 ||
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
        // The whole run of such characters goes to the services at once.
        size_t end = i + step.length;
        while (end < n && data[end] >= 0xF0 && ShiftJisStepper::IsLead(data[end], false)) {
            const Step next = stepper.At(data + end, n - end);
            if (next.kind != StepKind::Whole) {
                break;
            }
            end += next.length;
        }
        if (!mapping_->ConvertAppend(data + run, i - run, *out).ok() ||
            !ConvertThroughServices(data + i, end - i, out)) {
            out->resize(start);
            return false;
        }
        i = end;
        run = i;
    }
    if (!mapping_->ConvertAppend(data + run, n - run, *out).ok()) {
        out->resize(start);
        return false;
    }
    return true;
}

namespace {

// How many bytes each character of data[0, n) takes, into *lengths, by the
// stepper `At`; false when a step is not one whole character.
template <typename StepAt>
bool CharacterLengths(const uint8_t *data, size_t n, StepAt at, std::vector<uint8_t> *lengths)
{
    lengths->clear();
    for (size_t i = 0; i < n;) {
        const Step step = at(data + i, n - i);
        if (step.kind != StepKind::Whole || step.length == 0) {
            return false;
        }
        lengths->push_back(uint8_t(step.length));
        i += step.length;
    }
    return true;
}

// The length of the UTF-8 character that starts with `lead` (the services
// write well-formed UTF-8).
unsigned Utf8Length(unsigned lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

} // namespace

// A run of whole Shift-JIS pairs, each one character; "~", the replacement
// of the plug-in's own converters, for each that EUC-JP has no code for.
// The run goes through the services in two calls (Shift-JIS into UTF-8,
// UTF-8 into EUC-JP) and the output is split back into one character for
// each pair; should the services not write exactly one character for each,
// the pairs go one at a time.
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
    if (n == 2) {
        if (utf8 == "?" || detour_ == "?") {
            detour_.assign(1, '~'); // not = "~": GCC 12 at -O3 warns falsely (-Wrestrict)
        }
        out->insert(out->end(), detour_.begin(), detour_.end());
        return true;
    }
    const auto *euc = reinterpret_cast<const uint8_t *>(detour_.data());
    const bool split = CharacterLengths(euc, detour_.size(),
                                        [](const uint8_t *at, size_t left) { return EucJpStepper::At(at, left); },
                                        &lengths_) &&
                       lengths_.size() == n / 2;
    size_t text = 0; // in utf8
    size_t count = 0;
    for (; text < utf8.size() && split; ++count) {
        text += Utf8Length(uint8_t(utf8[text]));
    }
    if (!split || text != utf8.size() || count != n / 2) {
        for (size_t i = 0; i < n; i += 2) {
            if (!ConvertThroughServices(data + i, 2, out)) {
                return false;
            }
        }
        return true;
    }
    // A pair the services could not read comes out as "?" in UTF-8, and so
    // as "?" in EUC-JP: the one byte tells both.
    size_t at = 0;
    for (const uint8_t length : lengths_) {
        if (length == 1 && euc[at] == '?') {
            out->push_back(uint8_t('~'));
        } else {
            out->insert(out->end(), euc + at, euc + at + length);
        }
        at += length;
    }
    return true;
}

} // namespace qlcs_engine
