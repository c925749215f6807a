// The half-width katakana of JIS X 0201 (bytes 0xA1-0xDF, alone in
// Shift-JIS, after 0x8E in EUC-JP) and the rule by which a kana and the
// sound mark after it become one full-width character: the rule that the
// plug-in's converters widen by, and that the engine's cuts keep whole.
// Constants and predicates only; the full-width tables are the plug-in's
// (japanese/kana_tables.h).
#ifndef QLCS_BYTERULES_KANA_RULE_H
#define QLCS_BYTERULES_KANA_RULE_H

constexpr unsigned kHalfKanaFirst = 0xA1;
constexpr unsigned kHalfKanaLast = 0xDF;
constexpr unsigned kHalfKanaCount = kHalfKanaLast - kHalfKanaFirst + 1; // 63

constexpr unsigned kHalfVoicedMark = 0xDE;
constexpr unsigned kHalfSemiVoicedMark = 0xDF;
constexpr unsigned kHalfKanaU = 0xB3;

constexpr bool IsHalfKana(unsigned b)
{
    return b >= kHalfKanaFirst && b <= kHalfKanaLast;
}

// KA to TO and HA to HO take the voiced mark with their trail byte plus 1;
// U takes it too, but becomes VU, which lies elsewhere.
constexpr bool TakesVoicedMarkByNextCell(unsigned k)
{
    return (k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE);
}

// HA to HO take the semi-voiced mark with their trail byte plus 2.
constexpr bool TakesSemiVoicedMark(unsigned k)
{
    return k >= 0xCA && k <= 0xCE;
}

// Whether the half-width kana `kana` and the byte `mark` after it become
// one full-width character.
constexpr bool KanaMergesWith(unsigned kana, unsigned mark)
{
    return (mark == kHalfVoicedMark && (TakesVoicedMarkByNextCell(kana) || kana == kHalfKanaU)) ||
           (mark == kHalfSemiVoicedMark && TakesSemiVoicedMark(kana));
}

#endif // QLCS_BYTERULES_KANA_RULE_H
