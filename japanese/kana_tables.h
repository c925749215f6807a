// Half-width katakana (JIS X 0201, bytes 0xA1-0xDF) and their full-width
// JIS X 0208 equivalents, in EUC-JP and in Shift-JIS; the merging rule
// is byterules/kana_rule.h.
#ifndef QLCS_JAPANESE_KANA_TABLES_H
#define QLCS_JAPANESE_KANA_TABLES_H

#include "byterules/kana_rule.h"

#include <stdint.h>

// EUC-JP lead and trail of the full-width form of half-width byte k, at
// index k - 0xA1.
extern const unsigned char EUCZenKana[kHalfKanaCount][2];
// Shift-JIS lead and trail of the same characters.
extern const uint16_t SJISZenKana[kHalfKanaCount][2];

// VU has no row of its own: it is what U becomes with the voiced mark.
constexpr unsigned char kEucZenVu[2] = {0xA5, 0xF4};
constexpr uint16_t kSjisZenVu[2] = {0x83, 0x94};

#endif
