// Half-width katakana (JIS X 0201, bytes 0xA1-0xDF) and their full-width
// JIS X 0208 equivalents, in EUC-JP and in Shift-JIS, with the rules for
// merging a kana and a following sound mark into one voiced character.
#ifndef QLCS_JAPANESE_KANA_TABLES_H
#define QLCS_JAPANESE_KANA_TABLES_H

#include <stdint.h>

constexpr unsigned kHalfKanaFirst = 0xA1;
constexpr unsigned kHalfKanaLast = 0xDF;
constexpr unsigned kHalfKanaCount = kHalfKanaLast - kHalfKanaFirst + 1; // 63

constexpr unsigned kHalfVoicedMark = 0xDE;
constexpr unsigned kHalfSemiVoicedMark = 0xDF;
constexpr unsigned kHalfKanaU = 0xB3;

// EUC-JP lead and trail of the full-width form of half-width byte k, at
// index k - 0xA1.
extern const unsigned char EUCZenKana[kHalfKanaCount][2];
// Shift-JIS lead and trail of the same characters.
extern const uint16_t SJISZenKana[kHalfKanaCount][2];

// VU has no row of its own: it is what U becomes with the voiced mark.
constexpr unsigned char kEucZenVu[2] = {0xA5, 0xF4};
constexpr uint16_t kSjisZenVu[2] = {0x83, 0x94};

inline bool IsHalfKana(unsigned b)
{
    return b >= kHalfKanaFirst && b <= kHalfKanaLast;
}

// KA to TO and HA to HO take the voiced mark with their trail byte plus 1;
// U takes it too, but becomes VU, which lies elsewhere.
inline bool TakesVoicedMarkByNextCell(unsigned k)
{
    return (k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE);
}

// HA to HO take the semi-voiced mark with their trail byte plus 2.
inline bool TakesSemiVoicedMark(unsigned k)
{
    return k >= 0xCA && k <= 0xCE;
}

#endif
