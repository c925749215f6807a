// Strict conversion: find, place and describe what did not convert.
#include "checked.h"

#include "byterules/scalar_codec.h"

#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <memory>
#include <type_traits>

namespace qlcs_engine {

namespace {

std::string CodePointText(uint32_t codePoint)
{
    char text[16];
    snprintf(text, sizeof text, "U+%04X", unsigned(codePoint));
    return text;
}

// One whole UTF-8 or UTF-16 (platform order) character data[0, n), as
// DecodeFn: -1 when the bytes are not exactly one character.
int CodePointOf(const codec::Step &step, size_t n, uint32_t *codePoint)
{
    if (step.kind != StepKind::Whole || step.length != n) {
        return -1;
    }
    *codePoint = step.codePoint;
    return 1;
}

int DecodeUtf8(const uint8_t *data, size_t n, uint32_t *codePoint)
{
    return n == 0 ? -1 : CodePointOf(codec::DecodeUtf8(data, n), n, codePoint);
}

int DecodeUtf16(const uint8_t *data, size_t n, uint32_t *codePoint)
{
    return n == 0 ? -1 : CodePointOf(codec::DecodeUtf16(data, n), n, codePoint);
}

} // namespace

CheckedConversion::CheckedConversion(PairMapping &converter, bool replace, DecodeFn decode)
    : converter_(converter), replace_(replace), decode_(std::move(decode)),
      source_(converter.source()), target_(converter.target()),
      sourceMark_(JapanesePair() ? std::string("~") : QuestionMark(converter.source())),
      targetMark_(JapanesePair() ? std::string("~") : QuestionMark(converter.target())),
      sourceName_(converter.source().name), targetName_(converter.target().name)
{
    // The plug-in's own converters translate every well-formed code, so
    // the source's own table says which are characters.
    if (JapanesePair()) {
        const std::shared_ptr<const DefinedCells> cells =
            DefinedCells::Load(converter.functions(), converter.baseDir(), converter.source());
        source_.SetDefined(cells);
        if (cells && !replace_ && converter.repertoire() == PairMapping::Repertoire::All) {
            if (converter.path() == MapPath::EucToSjis) {
                LoadCommon<EucJpStepper, ShiftJisStepper>(*cells);
            } else {
                LoadCommon<ShiftJisStepper, EucJpStepper>(*cells);
                if (!commonPairs_.empty()) {
                    serviceCells_ = cells; // the IBM rows: at the first block that holds one
                }
            }
        }
    }
}

namespace {

// The one-pass table holds an entry for every two bytes whose first is
// 80-FF, by (first - 80) * 256 + second: no arithmetic and no test of
// the bytes on the way to it (64 KiB, of which real text touches little).
constexpr size_t kCommonCells = 0x8000;
inline size_t CommonCell(unsigned lead, unsigned trail) { return size_t((lead & 0x7F) << 8 | trail); }
// An entry: the target's two bytes as they stand in memory (never 0, as a
// lead is 80 or above).
inline uint16_t CommonPair(const uint8_t *bytes)
{
    uint16_t pair;
    memcpy(&pair, bytes, 2);
    return pair;
}

} // namespace

void CheckedConversion::LoadServiced()
{
    const std::shared_ptr<const DefinedCells> cells = std::move(serviceCells_);
    serviceCells_.reset();
    // The IBM rows side by side, as one run that the converter takes
    // through the services at once; its output is split by EUC-JP's
    // characters, one for each pair. Should it not split so, the rows stay
    // with the general path.
    std::vector<uint8_t> serviced, output;
    for (unsigned lead = 0xF0; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
            if (!ShiftJisStepper::IsUserDefinedLead(lead) && ShiftJisStepper::IsPairLead(lead) &&
                ShiftJisStepper::IsPairTrail(trail) && cells->Pair(lead, trail)) {
                serviced.insert(serviced.end(), {uint8_t(lead), uint8_t(trail)});
            }
        }
    }
    if (serviced.empty() || !converter_.Convert(serviced.data(), serviced.size(), &output)) {
        return;
    }
    std::vector<std::pair<size_t, uint16_t>> entries;
    size_t at = 0;
    for (size_t i = 0; i < serviced.size(); i += 2) {
        if (at >= output.size()) {
            return;
        }
        const Step step = EucJpStepper::At(output.data() + at, output.size() - at);
        if (step.kind != StepKind::Whole) {
            return;
        }
        if (step.length == 2 && EucJpStepper::IsPairLead(output[at]) && EucJpStepper::IsPairTrail(output[at + 1])) {
            entries.emplace_back(CommonCell(serviced[i], serviced[i + 1]), CommonPair(output.data() + at));
        }
        at += step.length;
    }
    if (at != output.size()) {
        return;
    }
    for (const auto &[cell, pair] : entries) {
        commonPairs_[cell] = pair;
    }
}

template <typename Source, typename Target>
void CheckedConversion::LoadCommon(const DefinedCells &cells)
{
    std::vector<uint8_t> pairs, ascii, output;
    for (unsigned b = 1; b < 0x80; ++b) {
        ascii.push_back(uint8_t(b));
    }
    if (!converter_.Convert(ascii.data(), ascii.size(), &output) || output != ascii) {
        return;
    }
    // Every defined pair, each followed by a line feed, which no pair of
    // either set holds: the output splits at them into each pair's own.
    // Shift-JIS's leads from F0 up are left out: the converter takes them
    // through the services, whose tables cost more to open than most texts
    // take to convert, and most texts have none of them. Its user-defined
    // rows (F0-F9) stay with the general path (private-use characters that
    // EUC-JP cannot hold); its IBM rows (FA-FC) join the table at the first
    // block that holds one (LoadServiced).
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        if constexpr (std::is_same_v<Source, ShiftJisStepper>) {
            if (lead >= 0xF0) {
                break;
            }
        }
        for (unsigned trail = 0x40; trail <= 0xFF && Source::IsPairLead(lead); ++trail) {
            if (Source::IsPairTrail(trail) && cells.Pair(lead, trail)) {
                pairs.insert(pairs.end(), {uint8_t(lead), uint8_t(trail), uint8_t('\n')});
            }
        }
    }
    std::vector<uint16_t> table(kCommonCells, 0);
    output.clear();
    if (!converter_.Convert(pairs.data(), pairs.size(), &output)) {
        return;
    }
    size_t at = 0;
    for (size_t i = 0; i < pairs.size(); i += 3) {
        const void *found = at < output.size() ? memchr(output.data() + at, '\n', output.size() - at) : nullptr;
        if (found == nullptr) {
            return; // not one line per pair: the converter is left to it
        }
        const size_t end = size_t(static_cast<const uint8_t *>(found) - output.data());
        if (end - at == 2 && Target::IsPairLead(output[at]) && Target::IsPairTrail(output[at + 1])) {
            table[CommonCell(pairs[i], pairs[i + 1])] = CommonPair(output.data() + at);
        }
        at = end + 1;
    }
    if (at != output.size()) {
        return;
    }
    commonPairs_.swap(table);
}

namespace {

#if defined(__SSE2__)
// The bits set in a 16-bit mask, without the popcnt instruction, which the
// baseline x86-64 lacks (the compiler would call a library function).
inline unsigned BitsSet16(unsigned x)
{
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}
#endif

// The common text of a Japanese pair from data[0, n) into o, which has room
// for n bytes (one byte for one, two for two): ASCII as it is, and each
// pair through `table` by its CommonCell. Returns how much it read;
// *written, how much it wrote; *lineFeeds, how many line feeds it read
// (counted here, as the ASCII passes through the registers anyway: no
// pair of either set holds the byte 0A).
size_t ConvertCommonPairs(const uint8_t *data, size_t n, const uint16_t *table, uint8_t *const start, size_t *written,
                          uint64_t *lineFeeds)
{
    uint8_t *o = start;
    size_t i = 0;
    uint64_t feeds = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
#endif
    for (;;) {
        // ASCII, sixteen bytes at a time (NUL included: it is written as it is).
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const unsigned high = unsigned(_mm_movemask_epi8(bytes));
            const unsigned feeds16 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
            if (high != 0) {
                const unsigned ascii = unsigned(__builtin_ctz(high));
                memcpy(o, data + i, ascii);
                feeds += BitsSet16(feeds16 & ((1u << ascii) - 1u));
                i += ascii;
                o += ascii;
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
            feeds += feeds16 != 0 ? BitsSet16(feeds16) : 0;
            i += 16;
            o += 16;
        }
#endif
        while (i < n && data[i] < 0x80) {
            feeds += data[i] == '\n';
            *o++ = data[i++];
        }
        // Then the pairs, up to the next ASCII byte (a Shift-JIS trail may
        // be one: it is read with its lead).
        while (i + 1 < n && data[i] >= 0x80) {
            const uint16_t pair = table[CommonCell(data[i], data[i + 1])];
            if (pair == 0) {
                break; // a single shift, a half-width kana, undefined, or not one pair of the target
            }
            memcpy(o, &pair, 2);
            o += 2;
            i += 2;
        }
        if (i >= n || data[i] >= 0x80) {
            break; // the end, or a character for the general path
        }
    }
    *written = size_t(o - start);
    *lineFeeds = feeds;
    return i;
}

} // namespace

size_t CheckedConversion::ConvertCommon(const uint8_t *data, size_t n, uint8_t *to, size_t *written,
                                        uint64_t *lineFeeds)
{
    size_t done = ConvertCommonPairs(data, n, commonPairs_.data(), to, written, lineFeeds);
    if (done < n && serviceCells_ && data[done] >= 0xF0) {
        // A lead from F0 up: the IBM rows join the table, and the pass goes on.
        LoadServiced();
        size_t more = 0;
        uint64_t moreFeeds = 0;
        done += ConvertCommonPairs(data + done, n - done, commonPairs_.data(), to + *written, &more, &moreFeeds);
        *written += more;
        *lineFeeds += moreFeeds;
    }
    return done;
}

bool CheckedConversion::Convert(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, PieceFault *fault,
                                bool *failed, uint64_t *replaced, bool *hasFirst, PieceFault *first,
                                uint64_t *lineFeeds, PieceRoom *room)
{
    if (room != nullptr) {
        room->written = 0;
    }
    if (commonPairs_.empty()) {
        if (lineFeeds != nullptr) {
            *lineFeeds = source_.LineFeeds(data, n);
        }
        return ConvertChecked(data, n, final, out, fault, failed, replaced, hasFirst, first);
    }
    // The common text in one pass; the rest (from a single shift or a
    // half-width kana, a fault, a character cut off) by the general path. A
    // cut there is safe: no half-width kana comes before it, and it is a
    // character boundary.
    const size_t from = out->size();
    uint64_t commonFeeds = 0;
    size_t written = 0;
    size_t done;
    if (room != nullptr && room->size >= n) {
        // Straight into the caller's room; what the general path then
        // appends must follow it, so the pass's output moves to `out`
        // when the pass stops short of the end.
        done = ConvertCommon(data, n, room->bytes, &written, &commonFeeds);
        if (done == n) {
            room->written = written;
        } else {
            out->insert(out->end(), room->bytes, room->bytes + written);
        }
    } else {
        // Room for n bytes, never more than the pass writes, then cut to
        // what it wrote.
        out->resize(from + n);
        done = ConvertCommon(data, n, out->data() + from, &written, &commonFeeds);
        out->resize(from + written);
    }
    if (lineFeeds != nullptr) {
        *lineFeeds = commonFeeds + (done == n ? 0 : source_.LineFeeds(data + done, n - done));
    }
    if (done == n) {
        *failed = false;
        return true;
    }
    const bool hadFirst = *hasFirst;
    const bool converted = ConvertChecked(data + done, n - done, final, out, fault, failed, replaced, hasFirst, first);
    if (!converted) {
        out->resize(from);
        if (!*failed) {
            fault->offset += done;
        }
    } else if (!hadFirst && *hasFirst) {
        first->offset += done;
    }
    return converted;
}

void CheckedConversion::SetNames(std::string source, std::string target)
{
    sourceName_ = std::move(source);
    targetName_ = std::move(target);
    ResolvedName resolved;
    const bool roman = ResolveName(sourceName_.c_str(), &resolved) &&
                       (resolved.wrapper == Wrapper::Iso2022Jp || resolved.wrapper == Wrapper::Iso2022Jp1 ||
                        resolved.wrapper == Wrapper::Iso2022JpWide);
    converter_.SetRomanSource(roman);
    if (roman) {
        source_.TakeAlone(PairMapping::kRomanYen);
        source_.TakeAlone(PairMapping::kRomanOverline);
    }
}

bool CheckedConversion::Replacements(const uint8_t *data, size_t n, const std::vector<uint8_t> &output,
                                     size_t from, size_t *extra) const
{
    // Nothing written holds no replacement (and an empty vector has no
    // bytes to search).
    const size_t written =
        output.size() == from ? 0 : target_.Count(output.data() + from, output.size() - from, targetMark_);
    size_t held = written == 0 ? 0 : source_.Count(data, n, sourceMark_); // none written: none extra
    if (written != 0 && converter_.romanSource() && sourceMark_ == "~") {
        held += CountByte(data, n, PairMapping::kRomanOverline); // ‾ is written as "~" too
    }
    *extra = written > held ? written - held : 0;
    return *extra != 0;
}

bool CheckedConversion::ConvertChecked(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out,
                                       PieceFault *fault, bool *failed, uint64_t *replaced, bool *hasFirst,
                                       PieceFault *first)
{
    *failed = false;
    const size_t from = out->size();

    // The plug-in's Japanese converters pass some malformed bytes through or
    // drop them (and the services read a few malformed EUC-JP sequences),
    // so there the walk of the source decides; with -c each malformed
    // character becomes one replacement before the converter sees it.
    bool scanned = false;
    Step step{StepKind::Whole, 0};
    size_t scanOffset = n;
    // On the Japanese pair, only a character the walk met outside its
    // tables (JIS X 0212, Shift-JIS leads from F0 up) can come out as a
    // replacement once the source is well-formed and defined, unless the
    // target's repertoire is narrower than EUC-JP's (ISO-2022-JP without
    // the IBM rows that Shift-JIS ED-EE and FA-FC hold): then any
    // character may have become one.
    bool rare = !JapanesePair() || converter_.repertoire() != PairMapping::Repertoire::All;
    if (WalkSource()) {
        scanOffset = source_.FirstFault(data, n, final, &step, &rare);
        scanned = scanOffset < n;
    }
    const uint8_t *input = data;
    size_t inputLength = n;
    if (replace_ && scanned) {
        cleaned_.assign(data, data + scanOffset);
        size_t i = scanOffset;
        while (i < n) {
            const Step next = source_.Step(data + i, n - i);
            if (next.kind == StepKind::Malformed || next.kind == StepKind::Undefined ||
                (next.kind == StepKind::CutOff && final)) {
                cleaned_.insert(cleaned_.end(), sourceMark_.begin(), sourceMark_.end());
            } else {
                cleaned_.insert(cleaned_.end(), data + i, data + i + next.length);
            }
            i += next.length;
        }
        input = cleaned_.data();
        inputLength = cleaned_.size();
    }
    if (!converter_.Convert(input, inputLength, out)) {
        out->resize(from);
        *failed = true;
        return false;
    }
    size_t extra = 0;
    if (rare || scanned) {
        Replacements(data, n, *out, from, &extra);
    }
    if (extra == 0 && !scanned) {
        return true;
    }

    PieceFault found;
    found.kind = FaultKind::Unmappable;
    found.offset = 0; // the piece, when no single character can be blamed
    if (scanned) {
        Classify(data, n, final, scanOffset, scanOffset + step.length, &found);
    }
    if (extra != 0 && (!replace_ || !*hasFirst)) {
        PieceFault earlier;
        if (Search(data, scanOffset, final && scanOffset == n, &earlier)) {
            found = earlier;
        }
    }
    if (!replace_) {
        out->resize(from);
        *fault = found;
        return false;
    }
    *replaced += extra != 0 ? extra : 1;
    if (!*hasFirst) {
        *hasFirst = true;
        *first = found;
    }
    return true;
}

// The shortest prefix, cut at a character boundary, whose output holds a
// replacement that its source does not: its last character is the one.
bool CheckedConversion::Search(const uint8_t *data, size_t limit, bool final, PieceFault *fault)
{
    std::vector<uint32_t> ends;
    for (size_t i = 0; i < limit;) {
        i += source_.Step(data + i, limit - i).length;
        ends.push_back(uint32_t(i));
    }
    const auto faulty = [&](size_t k) {
        scratch_.clear();
        if (!converter_.Convert(data, ends[k], &scratch_)) {
            return true;
        }
        size_t extra = 0;
        return Replacements(data, ends[k], scratch_, 0, &extra);
    };
    if (ends.empty() || !faulty(ends.size() - 1)) {
        return false;
    }
    size_t low = 0, high = ends.size() - 1;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (faulty(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    Classify(data, limit, final, low == 0 ? 0 : ends[low - 1], ends[low], fault);
    return true;
}

void CheckedConversion::Classify(const uint8_t *data, size_t n, bool final, size_t start, size_t end,
                                 PieceFault *fault) const
{
    const Step step = source_.Step(data + start, n - start);
    fault->offset = start;
    fault->length = end > start ? end - start : step.length;
    fault->hasCodePoint = false;
    switch (step.kind) {
    case StepKind::Malformed:
        fault->kind = FaultKind::Malformed;
        return;
    case StepKind::Undefined:
        fault->kind = FaultKind::Undefined;
        fault->length = step.length;
        return;
    case StepKind::CutOff:
        fault->kind = final ? FaultKind::CutOff : FaultKind::Malformed;
        return;
    case StepKind::Whole:
        break;
    }
    fault->length = step.length;
    fault->kind = FaultKind::Unmappable;
    uint32_t codePoint = 0;
    if (converter_.romanSource() && step.length == 1 && PairMapping::IsRoman(data[start])) {
        fault->hasCodePoint = true;
        fault->codePoint = PairMapping::RomanCodePoint(data[start]);
        return;
    }
    const int decoded = decode_ ? decode_(data + start, step.length, &codePoint) : -1;
    if (decoded == 0) {
        fault->kind = FaultKind::Undefined;
    } else if (decoded > 0) {
        fault->hasCodePoint = true;
        fault->codePoint = codePoint;
    }
}

std::string CheckedConversion::Describe(const uint8_t *data, size_t n, const PieceFault &fault) const
{
    const std::string &source = sourceName_;
    const std::string &target = targetName_;
    if (fault.length == 0 || fault.offset + fault.length > n) {
        return "a character in the block from here could not be converted to " + target;
    }
    const bool one = fault.length == 1;
    std::string bytes = (one ? "byte " : "bytes ") + HexBytes(data + fault.offset, fault.length);
    if (one && converter_.romanSource() && PairMapping::IsRoman(data[fault.offset])) {
        bytes = data[fault.offset] == PairMapping::kRomanYen ? "byte 5C" : "byte 7E"; // as ISO-2022-JP has it
    }
    const std::string are = one ? " is" : " are";
    switch (fault.kind) {
    case FaultKind::Malformed: return bytes + are + " not valid " + source;
    case FaultKind::Undefined: return bytes + are + " not a character of " + source;
    case FaultKind::CutOff: return bytes + are + " a character cut off at the end of the input";
    case FaultKind::Unmappable: break;
    }
    if (fault.hasCodePoint) {
        return CodePointText(fault.codePoint) + " (" + bytes + ") cannot be represented in " + target;
    }
    return bytes + " cannot be represented in " + target;
}

DecodeFn SourceDecoder(const qlcs_host::Functions &functions, const std::string &baseDir, const CharSetName &source)
{
    if (source.layout == Layout::Utf8) {
        return DecodeUtf8;
    }
    if (source.layout == Layout::Utf16) {
        return DecodeUtf16;
    }
    auto toUtf8 = std::make_shared<std::unique_ptr<PairMapping>>();
    const qlcs_host::Functions *const plugin = &functions;
    const CharSetName *const row = &source;
    return [toUtf8, plugin, baseDir, row](const uint8_t *data, size_t n, uint32_t *codePoint) {
        if (!*toUtf8) {
            std::string ignored;
            *toUtf8 = std::make_unique<PairMapping>();
            if (!(*toUtf8)->Open(*plugin, *row, *FindCharSetName("utf8"), baseDir, &ignored)) {
                return -1;
            }
        }
        std::vector<uint8_t> text;
        if (!(*toUtf8)->Convert(data, n, &text)) {
            return -1;
        }
        if (text.size() == 1 && text[0] == '?' && !(n == 1 && data[0] == '?')) {
            return 0; // the source set has no such character
        }
        return DecodeUtf8(text.data(), text.size(), codePoint);
    };
}

} // namespace qlcs_engine
