// The encodings that say what they are by their form alone: byte-order
// marks, UTF-8, UTF-16 and ISO-2022-JP.
#ifndef QLCS_ENGINE_DETECT_UNICODE_FORMS_H
#define QLCS_ENGINE_DETECT_UNICODE_FORMS_H

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace detect {

// Every character well-formed UTF-8; one cut off at the end only when the
// text is not complete. A text of few characters outside ASCII must also
// keep to the blocks text is written in: a few bytes of Thai or Arabic
// single-byte text can happen to form UTF-8 sequences of rare blocks.
// `sequences`, when given, counts the characters outside ASCII.
bool DecodesAsUtf8(const uint8_t *data, size_t n, bool complete, size_t *sequences = nullptr);

// Every character well-formed UTF-8, in any block (after a byte-order mark).
bool IsWellFormedUtf8(const uint8_t *data, size_t n, bool complete);

// Below this many characters outside ASCII, UTF-8 is weak evidence: the
// bytes of a word or two of other sets' text can form it.
constexpr size_t kShortUtf8 = 8;

// Every unit well-formed UTF-16 in that order, no control but those of
// text, no noncharacter.
bool DecodesAsUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian);

// UTF-16 without a mark, told by the NUL bytes of its ASCII characters:
// they gather in the high byte of at least half the units, or of the
// units that are not in the one block of the text's script (a few NULs in
// 8-bit text or in a binary file stand anywhere).
bool LooksLikeUtf16WithAscii(const uint8_t *data, size_t n, bool complete, bool bigEndian);

// UTF-16 without a mark and with few ASCII characters: Japanese text,
// every unit ASCII or in the blocks Japanese text uses, kana a large share
// of the others (percent).
bool LooksLikeJapaneseUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian, size_t kanaPercent);

// Kana share, in percent, that marked-less UTF-16 needs: of text with NUL
// bytes, and of text whose bytes are all 7-bit (which reads as ASCII too).
constexpr size_t kUtf16KanaPercent = 30;
constexpr size_t kUtf16SevenBitKanaPercent = 50;

// Every byte 7-bit, with at least one ISO-2022-JP designation and
// double-byte runs in pairs of 21-7E.
bool DecodesAsIso2022Jp(const uint8_t *data, size_t n, bool complete);

// A 7-bit text that holds the shifts of HZ: "~{", two or more bytes
// 21-7E in pairs, "~}".
bool HasHzShifts(const uint8_t *data, size_t n);

// The offset of the first control byte that text does not hold (01-08
// but backspace, 0E-1F but escape and a DOS end-of-file at the end), or n.
size_t ForeignControl(const uint8_t *data, size_t n);

// A 7-bit text that holds the escapes or shifts of some ISO-2022 form
// (ESC $, ESC ( and the like, SO, SI): not plain ASCII.
bool HasIso2022Controls(const uint8_t *data, size_t n);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_UNICODE_FORMS_H
