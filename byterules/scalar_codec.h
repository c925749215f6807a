// The one scalar UTF-8 and UTF-16 codec: every fast path of the services
// falls back to it, the tables are built with it, and the UTF-8 and UTF-16
// steppers (steppers.h) are views of it. Header-only, the C library alone,
// no allocation, no state.
//
// A malformed UTF-8 sequence is its longest start that could begin a
// well-formed one (at least one byte): the "maximal subpart" that ICU and
// the WHATWG decoders replace by one replacement character each.
#ifndef QLCS_BYTERULES_SCALAR_CODEC_H
#define QLCS_BYTERULES_SCALAR_CODEC_H

#include "step.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_byterules {
namespace codec {

// StepKind as the services spell it. The codec answers Whole, Malformed
// and CutOff: it knows no set's cells.
using Kind = StepKind;

// A step of the codec: a Whole one with its code point.
struct Step {
    StepKind kind;
    uint8_t length;     // bytes taken, at least 1 when the data is not empty
    uint32_t codePoint; // Whole only
};

constexpr bool IsContinuation(unsigned byte) { return (byte & 0xC0) == 0x80; }
constexpr bool IsSurrogate(uint32_t codePoint) { return (codePoint & 0xFFFFF800u) == 0xD800; }
constexpr bool IsHighSurrogate(uint32_t unit) { return (unit & 0xFC00u) == 0xD800; }
constexpr bool IsLowSurrogate(uint32_t unit) { return (unit & 0xFC00u) == 0xDC00; }
inline uint32_t CombineSurrogates(uint32_t high, uint32_t low)
{
    return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}
inline uint16_t HighSurrogateOf(uint32_t codePoint) { return static_cast<uint16_t>(0xD7C0u + (codePoint >> 10)); }
inline uint16_t LowSurrogateOf(uint32_t codePoint) { return static_cast<uint16_t>(0xDC00u | (codePoint & 0x3FFu)); }

// The bytes of the well-formed sequence that `lead` begins, or 0 when no
// well-formed sequence begins with it.
constexpr unsigned Utf8SequenceLength(unsigned lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC2) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    return lead < 0xF5 ? 4 : 0;
}

// The range the second byte of a sequence led by `lead` must lie in.
inline void Utf8SecondRange(unsigned lead, unsigned *low, unsigned *high)
{
    *low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    *high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
}

// The value of the bytes at p read as a two-byte or a three-byte sequence,
// for bulk steps that have checked the form of the bytes (lead and
// continuation bits) themselves. An overlong form or a surrogate still
// gives its value: IsWellFormedValue tells.
inline uint32_t Utf8TwoByteValue(const unsigned char *p)
{
    return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
}
inline uint32_t Utf8ThreeByteValue(const unsigned char *p)
{
    return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}
// Whether the value of a sequence of `length` bytes (2 or 3) of the right
// form is a character: neither overlong nor a surrogate.
inline bool IsWellFormedValue(uint32_t value, unsigned length)
{
    return length == 2 ? value >= 0x80 : value >= 0x800 && !IsSurrogate(value);
}

// The UTF-8 character at p[0, n), n > 0.
inline Step DecodeUtf8(const unsigned char *p, size_t n)
{
    const unsigned lead = p[0];
    if (lead < 0x80) {
        return {StepKind::Whole, 1, lead};
    }
    const unsigned length = Utf8SequenceLength(lead);
    if (length == 0) {
        return {StepKind::Malformed, 1, 0};
    }
    unsigned low, high;
    Utf8SecondRange(lead, &low, &high);
    uint32_t codePoint = lead & (0x7Fu >> length);
    for (unsigned i = 1; i < length; ++i) {
        if (i == n) {
            return {StepKind::CutOff, static_cast<uint8_t>(i), 0};
        }
        const unsigned byte = p[i];
        const bool fits = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
        if (!fits) {
            return {StepKind::Malformed, static_cast<uint8_t>(i), 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    return {StepKind::Whole, static_cast<uint8_t>(length), codePoint};
}

// How many bytes UTF-8 takes for codePoint (a scalar value).
inline size_t Utf8Length(uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes codePoint (a scalar value) as UTF-8; returns the bytes written.
inline size_t EncodeUtf8(uint32_t codePoint, unsigned char *out)
{
    if (codePoint < 0x80) {
        out[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// A 16-bit unit stored in the platform's byte order.
inline uint32_t PlatformUnit(const unsigned char *p)
{
    uint16_t unit;
    __builtin_memcpy(&unit, p, 2);
    return unit;
}

// The UTF-16 character (platform byte order) at p[0, n), n > 0. A surrogate
// without its partner is malformed (two bytes); an odd last byte, or a high
// surrogate that the end cuts off, is cut off.
inline Step DecodeUtf16(const unsigned char *p, size_t n)
{
    if (n < 2) {
        return {StepKind::CutOff, static_cast<uint8_t>(n), 0};
    }
    const uint32_t unit = PlatformUnit(p);
    if (!IsSurrogate(unit)) {
        return {StepKind::Whole, 2, unit};
    }
    if (IsLowSurrogate(unit)) {
        return {StepKind::Malformed, 2, 0};
    }
    if (n < 4) {
        return {StepKind::CutOff, static_cast<uint8_t>(n), 0};
    }
    const uint32_t low = PlatformUnit(p + 2);
    if (!IsLowSurrogate(low)) {
        return {StepKind::Malformed, 2, 0};
    }
    return {StepKind::Whole, 4, CombineSurrogates(unit, low)};
}

// Writes codePoint (a scalar value) as UTF-16 in the platform's byte order;
// returns the bytes written (2 or 4).
inline size_t EncodeUtf16(uint32_t codePoint, unsigned char *out)
{
    if (codePoint < 0x10000) {
        const uint16_t unit = static_cast<uint16_t>(codePoint);
        __builtin_memcpy(out, &unit, 2);
        return 2;
    }
    const uint16_t units[2] = {HighSurrogateOf(codePoint), LowSurrogateOf(codePoint)};
    __builtin_memcpy(out, units, 4);
    return 4;
}

} // namespace codec
} // namespace qlcs_byterules

// The services name the codec as their own.
namespace qlutil {
namespace codec = qlcs_byterules::codec;
} // namespace qlutil

#endif // QLCS_BYTERULES_SCALAR_CODEC_H
