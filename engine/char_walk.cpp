// Character steps for each byte layout.
#include "char_walk.h"

#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qlcs_engine {

namespace {

bool IsEbcdic(uint32_t id) { return id >= QLCS_CHARSET_EBCDIC_037 && id <= QLCS_CHARSET_EBCDIC_875; }

} // namespace

CharWalk::CharWalk(const CharSetName &set)
    : layout_(set.layout), ebcdic_(IsEbcdic(set.charSetId)), stepper_(set.layout, set.lmbcsGroup)
{
    // Tables for the sets whose characters are one byte or a lead and a
    // trail byte (EUC-JP's three-byte ones go through Step).
    fastTables_ = layout_ == Layout::ShiftJis || layout_ == Layout::EucJp || layout_ == Layout::Gbk ||
                  layout_ == Layout::Big5 || layout_ == Layout::Ksc || layout_ == Layout::Utf8;
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t one[2] = {uint8_t(b), 0x41};
        single_[b] = b < 0x80 || (fastTables_ && layout_ != Layout::Utf8 && Step(one, 1).kind == StepKind::Whole);
    }
    stepper_.Visit([this](const auto &stepper) {
        for (unsigned b = 0; b < 256; ++b) {
            lead_[b] = stepper.IsPairLead(b);
            trail_[b] = stepper.IsPairTrail(b);
        }
    });
}

void CharWalk::SetDefined(std::shared_ptr<const DefinedCells> cells)
{
    defined_ = std::move(cells);
    pairs_.clear();
    if (!defined_ || !fastTables_) {
        return;
    }
    // One bit per lead and trail (8 KiB, in the first-level cache). Shift-JIS
    // leads from F0 up are left to Step, so that FirstFault sees them.
    pairs_.assign(65536 / 8, 0);
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (layout_ == Layout::ShiftJis && lead >= 0xF0) {
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            const unsigned index = (lead << 8) | trail;
            if (lead_[lead] && trail_[trail] && defined_->Pair(lead, trail)) {
                pairs_[index >> 3] |= uint8_t(1u << (index & 7));
            }
        }
    }
}

void CharWalk::TakeAlone(uint8_t byte)
{
    alone_[byte] = 1;
    single_[byte] = 1;
    anyAlone_ = true;
}

Step CharWalk::Step(const uint8_t *data, size_t n) const
{
    if (anyAlone_ && alone_[data[0]]) {
        return steps::Whole(1);
    }
    qlcs_byterules::Step step = stepper_.At(data, n);
    if (defined_ && step.kind == StepKind::Whole && step.length > 1) {
        const bool defined = step.length == 2 ? defined_->Pair(data[0], data[1]) : defined_->Triple(data[1], data[2]);
        if (!defined) {
            step.kind = StepKind::Undefined;
        }
    }
    return step;
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t Load8(const uint8_t *p)
{
    uint64_t word;
    memcpy(&word, p, sizeof word);
    return word;
}

} // namespace

size_t CountByte(const uint8_t *data, size_t n, uint8_t byte)
{
    // Eight bytes at a time: a byte equal to `byte` becomes a zero byte of
    // the word, and each zero byte sets the high bit of its own lane
    // (without borrows from the lanes beside it).
    const uint64_t pattern = 0x0101010101010101ull * byte;
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each match subtracts -1 from its lane, for at
    // most 255 rounds, and the lanes are then summed.
    const __m128i wanted = _mm_set1_epi8(char(byte));
    while (i + 16 <= n) {
        __m128i lanes = _mm_setzero_si128();
        for (size_t rounds = 0; rounds < 255 && i + 16 <= n; ++rounds, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t x = Load8(data + i) ^ pattern;
        const uint64_t zero = ~(((x & low7) + low7) | x | low7); // 0x80 in each matching lane
        count += size_t(((zero >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; i < n; ++i) {
        count += data[i] == byte;
    }
    return count;
}

size_t CharWalk::SkipCommon(const uint8_t *data, size_t n, size_t i) const
{
    const uint8_t *const single = single_;
    const uint8_t *const lead = lead_;
    const uint8_t *const trail = trail_;
    const uint8_t *const pairs = pairs_.empty() ? nullptr : pairs_.data();
    while (i + 1 < n) {
#if defined(__SSE2__)
        if (i + 16 <= n) {
            // Sixteen bytes at once: past their ASCII start, or (EUC-JP)
            // past their run of code set 1 characters, found at once and
            // checked pair by pair without asking what each byte is.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const unsigned high = unsigned(_mm_movemask_epi8(bytes));
            if (high == 0) {
                i += 16;
                continue;
            }
            const unsigned ascii = unsigned(__builtin_ctz(high));
            if (ascii != 0) {
                i += ascii;
                continue;
            }
            if (pairs != nullptr && layout_ == Layout::EucJp) {
                // 0xA1-0xFE, as signed bytes after flipping the high bit: 0x21-0x7E.
                const __m128i flipped = _mm_xor_si128(bytes, _mm_set1_epi8(char(0x80)));
                const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi8(flipped, _mm_set1_epi8(0x20)),
                                                      _mm_cmplt_epi8(flipped, _mm_set1_epi8(0x7F)));
                const unsigned outside = ~unsigned(_mm_movemask_epi8(inRange)) | 0x10000u;
                const unsigned run = unsigned(__builtin_ctz(outside)) & ~1u; // whole pairs from i
                unsigned k = 0;
                while (k < run) {
                    const unsigned index = (unsigned(data[i + k]) << 8) | data[i + k + 1];
                    if (!((pairs[index >> 3] >> (index & 7)) & 1)) {
                        break;
                    }
                    k += 2;
                }
                if (k != 0) {
                    i += k;
                    continue;
                }
            }
        }
#endif
        if (i + 8 <= n && (Load8(data + i) & kHighBits) == 0) {
            i += 8; // eight ASCII bytes at once
            continue;
        }
        const uint8_t b = data[i];
        if (single[b]) {
            ++i;
            continue;
        }
        if (pairs != nullptr) {
            const unsigned index = (unsigned(b) << 8) | data[i + 1];
            if (!((pairs[index >> 3] >> (index & 7)) & 1)) {
                return i;
            }
        } else if (!(lead[b] & trail[data[i + 1]])) {
            return i;
        }
        i += 2;
    }
    if (i < n && single[data[i]]) {
        ++i;
    }
    return i;
}

size_t CharWalk::FirstFault(const uint8_t *data, size_t n, bool final, qlcs_byterules::Step *fault, bool *rare) const
{
    if (layout_ == Layout::SingleByte) {
        return n;
    }
    size_t i = 0;
    while (i < n) {
        // The common characters in a tight loop: one byte, or a lead and a
        // trail byte, by table; anything else goes through Step.
        if (fastTables_) {
            i = SkipCommon(data, n, i);
            if (i >= n) {
                break;
            }
        }
        const qlcs_byterules::Step step = Step(data + i, n - i);
        if (step.kind == StepKind::Malformed || step.kind == StepKind::Undefined ||
            (step.kind == StepKind::CutOff && final)) {
            *fault = step;
            return i;
        }
        if (step.kind == StepKind::CutOff) {
            return n;
        }
        if (rare != nullptr && step.length > 1) {
            *rare = true; // a character the tables leave to Step
        }
        i += step.length;
    }
    return n;
}

bool CharWalk::SimpleCount(unsigned byte) const
{
    switch (layout_) {
    case Layout::SingleByte:
    case Layout::Utf8:
    case Layout::EucJp:
        return true;
    case Layout::ShiftJis:
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Ksc:
        return byte < 0x40; // below every trail byte
    default:
        return false;
    }
}

size_t CharWalk::Count(const uint8_t *data, size_t n, const std::string &character) const
{
    if (character.empty()) {
        return 0;
    }
    size_t count = 0;
    if (character.size() == 1 && memchr(data, character[0], n) == nullptr) {
        return 0; // the byte is not there at all
    }
    if (character.size() == 1 && SimpleCount(uint8_t(character[0]))) {
        return CountByte(data, n, uint8_t(character[0]));
    }
    const bool asciiSingles = layout_ != Layout::Utf16 && layout_ != Layout::Lmbcs;
    size_t i = 0;
    while (i < n) {
        if (fastTables_ && single_[data[i]]) {
            count += character.size() == 1 && data[i] == uint8_t(character[0]);
            ++i;
            continue;
        }
        if (asciiSingles && data[i] < 0x80) {
            count += character.size() == 1 && data[i] == uint8_t(character[0]);
            ++i;
            continue;
        }
        if (fastTables_ && i + 1 < n && lead_[data[i]] && trail_[data[i + 1]]) {
            i += 2; // never a one-byte character
            continue;
        }
        const qlcs_byterules::Step step = Step(data + i, n - i);
        if (step.length == character.size() && memcmp(data + i, character.data(), step.length) == 0) {
            ++count;
        }
        i += step.length;
    }
    return count;
}

uint64_t CharWalk::LineFeeds(const uint8_t *data, size_t n) const
{
    if (layout_ == Layout::Utf16) {
        const uint16_t unit = 0x0A;
        return Count(data, n, std::string(reinterpret_cast<const char *>(&unit), sizeof unit));
    }
    return Count(data, n, std::string(1, ebcdic_ ? '\x25' : '\n'));
}

size_t CharWalk::LastBoundary(const uint8_t *data, size_t n) const
{
    size_t i = 0;
    while (i < n) {
        const qlcs_byterules::Step step = Step(data + i, n - i);
        if (step.kind == StepKind::Malformed || step.kind == StepKind::CutOff) {
            break;
        }
        i += step.length;
    }
    return i;
}

std::string QuestionMark(const CharSetName &set)
{
    if (set.layout == Layout::Utf16) {
        const uint16_t unit = '?';
        return std::string(reinterpret_cast<const char *>(&unit), 2);
    }
    return std::string(1, IsEbcdic(set.charSetId) ? '\x6F' : '?');
}

std::string HexBytes(const uint8_t *data, size_t n, size_t most)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < n && i < most; ++i) {
        snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ", data[i]);
        text += digits;
    }
    if (n > most) {
        text += " ...";
    }
    return text;
}

} // namespace qlcs_engine
