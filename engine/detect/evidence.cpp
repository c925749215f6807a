#include "evidence.h"

#include "frequent_han.h"
#include "letter_pairs.h"
#include "byterules/scalar_codec.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qlcs_engine {
namespace detect {

namespace {

bool In(uint32_t c, uint32_t low, uint32_t high) { return c >= low && c <= high; }

bool IsAsciiLetter(uint32_t c) { return In(c | 0x20, 'a', 'z'); }
bool IsKana(uint32_t c) { return In(c, 0x3041, 0x30FF); }
bool IsHan(uint32_t c) { return In(c, 0x4E00, 0x9FFF) || In(c, 0x3400, 0x4DBF) || In(c, 0xF900, 0xFAFF); }
bool IsHangul(uint32_t c) { return In(c, 0xAC00, 0xD7A3); }
// The compatibility jamo (ㄱ ㅋ ㅏ ...) that Korean typed on phones and in chats uses alone.
bool IsJamo(uint32_t c) { return In(c, 0x3131, 0x318E); }
// Punctuation and signs: what stands between the letters of any script.
bool IsSign(uint32_t c)
{
    return In(c, 0xA0, 0xBF) || c == 0xD7 || c == 0xF7 || In(c, 0x2000, 0x2BFF) || In(c, 0x3000, 0x303F) ||
           In(c, 0xFF01, 0xFF0F) || In(c, 0xFF1A, 0xFF20) || In(c, 0xFF3B, 0xFF40) || In(c, 0xFF5B, 0xFF65) ||
           In(c, 0x25A0, 0x25FF);
}
bool IsLatin(uint32_t c) { return (In(c, 0xC0, 0x24F) && c != 0xD7 && c != 0xF7); }
bool IsCyrillic(uint32_t c) { return In(c, 0x400, 0x4FF); }
// Greek, Armenian, Hebrew, Arabic, Thai: letters of scripts no answer here is for.
bool IsOtherLetter(uint32_t c) { return In(c, 0x370, 0x3FF) || In(c, 0x531, 0x6FF) || In(c, 0xE01, 0xE5B); }
// The tone marks of Vietnamese (grave, acute, tilde, hook above, dot
// below), which windows-1258 writes as combining characters after the
// vowel: part of the word they stand in.
bool IsToneMark(uint32_t c) { return c == 0x300 || c == 0x301 || c == 0x303 || c == 0x309 || c == 0x323; }
bool IsLetter(uint32_t c) { return IsAsciiLetter(c) || IsLatin(c) || IsCyrillic(c) || IsOtherLetter(c) || IsToneMark(c); }
// Signs that stand inside words: apostrophes, dashes, the middle dot.
bool JoinsWords(uint32_t c) { return c == 0x2019 || c == 0x2018 || In(c, 0x2010, 0x2015) || c == 0xB7; }

// Quotation marks, the ellipsis and dashes: text puts two of them side by
// side ("»copy…«", "…»"), where another set's letters read as signs give
// pairs with other signs or with letters. (Not ‚, which DOS text's é
// reads as in windows-1252, and "créé" has two of them side by side.)
bool IsQuoteOrDash(uint32_t c)
{
    return c == 0xAB || c == 0xBB || c == 0x2039 || c == 0x203A || c == 0x2018 || c == 0x2019 || c == 0x201C ||
           c == 0x201D || c == 0x201E || c == 0x2026 || c == 0x2013 || c == 0x2014;
}

// The small letter of a Latin or Cyrillic capital; any other character as it is.
uint32_t Fold(uint32_t c)
{
    if (In(c, 'A', 'Z') || (In(c, 0xC0, 0xDE) && c != 0xD7)) {
        return c + 0x20;
    }
    if (In(c, 0x100, 0x137) || In(c, 0x14A, 0x177) || In(c, 0x218, 0x21B)) {
        return c | 1;
    }
    if (In(c, 0x139, 0x148) || In(c, 0x179, 0x17E)) {
        return (c & 1) != 0 ? c + 1 : c;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c == 0x1A0 || c == 0x1AF) { // Ơ Ư
        return c + 1;
    }
    if (In(c, 0x410, 0x42F)) {
        return c + 0x20;
    }
    if (In(c, 0x400, 0x40F)) {
        return c + 0x50;
    }
    if (In(c, 0x391, 0x3AB) && c != 0x3A2) {
        return c + 0x20;
    }
    if (c == 0x386) {
        return 0x3AC;
    }
    if (In(c, 0x388, 0x38A)) {
        return c + 0x25;
    }
    if (c == 0x38C || c == 0x38E || c == 0x38F) {
        return c + 0x40 - (c == 0x38C ? 0 : 1);
    }
    return c;
}

bool IsCapital(uint32_t c) { return Fold(c) != c; }

// à á â è é ê ì í ò ó ô ù ú, and À È É at the start of a sentence; and č,
// which Czech and Slovak write alone for "number" ("položka č. 3")
bool IsLoneVowel(uint32_t c)
{
    static const uint32_t vowels[] = {0xE0, 0xE1, 0xE2, 0xE8, 0xE9, 0xEA, 0xEC, 0xED, 0xF2,
                                      0xF3, 0xF4, 0xF9, 0xFA, 0xC0, 0xC8, 0xC9, 0x10D};
    return std::find(std::begin(vowels), std::end(vowels), c) != std::end(vowels);
}

// A set of code points below `Limit`, from `Base` up, built at compile
// time from the UTF-8 of its characters (of the Basic Multilingual Plane),
// so that detection builds nothing when it starts.
template <uint32_t Base, uint32_t Limit>
struct CodePointSet {
    uint64_t bits[(Limit - Base + 63) / 64] = {};
    constexpr CodePointSet() = default;
    constexpr explicit CodePointSet(const char *utf8)
    {
        for (size_t i = 0; utf8[i] != 0;) {
            const auto lead = uint8_t(utf8[i]);
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
            uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
            for (size_t k = 1; k < length; ++k) {
                c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3Fu);
            }
            if (c >= Base && c < Limit) {
                bits[(c - Base) >> 6] |= uint64_t(1) << ((c - Base) & 63);
            }
            i += length;
        }
    }
    constexpr bool Has(uint32_t c) const
    {
        return c >= Base && c < Limit && ((bits[(c - Base) >> 6] >> ((c - Base) & 63)) & 1) != 0;
    }
};

using BmpSet = CodePointSet<0, 0x10000>;
constexpr BmpSet kSimplified(kFrequentSimplified);
constexpr BmpSet kTraditional(kFrequentTraditional);
constexpr BmpSet kSyllables(kFrequentHangul);

// The Latin letters outside ASCII (IsLatin) that the alphabets below hold.
constexpr uint32_t kLatinFirst = 0xC0, kLatinEnd = 0x250;
using LatinSet = CodePointSet<kLatinFirst, kLatinEnd>;

// The letters outside ASCII of Vietnamese as windows-1258 writes it (the
// other tones stand apart, IsToneMark), and the vowels a tone mark follows:
// those without a tone of their own.
constexpr LatinSet kVietnamese("àáâăèéêíóôơùúưđ");
bool IsVietnameseLetter(uint32_t small) { return small == 0x103 || small == 0x1A1 || small == 0x1B0 || small == 0x111; }
bool TakesATone(uint32_t small)
{
    return small == 'a' || small == 'e' || small == 'i' || small == 'o' || small == 'u' || small == 'y' ||
           small == 0xE2 || small == 0xEA || small == 0xF4 || small == 0x103 || small == 0x1A1 || small == 0x1B0;
}

// The letters outside ASCII that each language written with windows-1252
// or windows-1250 uses (small letters). A text in one language uses the
// letters of one alphabet; the same bytes read in the wrong set mostly
// give letters that no single alphabet holds together.
constexpr const char *kAlphabets[] = {
    "àâæçéèêëîïôœùûüÿ",   // French
    "äöüßéèàáóúíñç",      // German, with its common loan-word letters
    "áéíñóúüç",           // Spanish
    "àèéìíîòóùú",         // Italian
    "àáâãçéêíóôõú",       // Portuguese
    "àçèéíïòóúü",         // Catalan
    "áéèëíïóöúüàä",       // Dutch
    "æøåéóàü",            // Danish, Norwegian
    "åäöéü",              // Swedish, Finnish
    "áðéíóúýþæö",         // Icelandic
    "ąćęłńóśźżéü",        // Polish
    "áčďéěíňóřšťúůýžäöü", // Czech
    "áäčďéíĺľňóôŕšťúýž",  // Slovak
    "áéíóöőúüű",          // Hungarian
    "čšžćđ",              // Slovene, Croatian
    "ăâîșțşţ",            // Romanian
    "çë",                 // Albanian
    "äõöüšž",             // Estonian
    "âçğıîöşüû",          // Turkish (İ folds to ı)
    "ąčęėįšųūž",          // Lithuanian
    "āčēģīķļņšūž",        // Latvian
};
constexpr size_t kAlphabetCount = sizeof kAlphabets / sizeof kAlphabets[0];
constexpr auto kAlphabetSets = [] {
    std::array<LatinSet, kAlphabetCount> sets{};
    for (size_t a = 0; a < kAlphabetCount; ++a) {
        sets[a] = LatinSet(kAlphabets[a]);
    }
    return sets;
}();

// Letter frequencies of Russian, per mille, in the order а б в ... я, then
// ё (the commonly published figures: о 109.7, е 84.5, а 80.1, ...).
const double kRussian[33] = {80.1, 15.9, 45.4, 17.0,  29.8, 84.5, 9.4,  16.5, 73.5, 12.1, 34.9,
                             44.0, 32.1, 67.0, 109.7, 28.1, 47.3, 54.7, 62.6, 26.2, 2.6,  9.7,
                             4.8,  14.4, 7.3,  3.6,   0.4,  19.0, 17.4, 3.2,  6.4,  20.1, 0.4};

// Index of a small Cyrillic letter in kRussian (а..я, then ё), or -1.
int RussianIndex(uint32_t small)
{
    if (In(small, 0x430, 0x44F)) {
        return int(small - 0x430);
    }
    return small == 0x451 ? 32 : -1;
}

bool IsGreekLetter(uint32_t c) { return c == 0x386 || (In(c, 0x388, 0x3CE) && c != 0x38B && c != 0x38D && c != 0x3A2); }
bool IsHebrewLetter(uint32_t c) { return In(c, 0x5D0, 0x5EA); }
bool IsHebrewMark(uint32_t c) { return In(c, 0x5B0, 0x5C7) && c != 0x5BE && c != 0x5C0 && c != 0x5C3 && c != 0x5C6; }
bool IsArabicLetter(uint32_t c)
{
    return In(c, 0x621, 0x63A) || In(c, 0x641, 0x64A) || c == 0x67E || c == 0x686 || c == 0x698 || c == 0x6A9 ||
           c == 0x6AF || c == 0x6BE || c == 0x6C1 || c == 0x6CC || c == 0x6D2 || c == 0x688 || c == 0x691 ||
           c == 0x679 || c == 0x6BA;
}
bool IsArabicMark(uint32_t c) { return In(c, 0x64B, 0x652) || c == 0x640; }
bool IsThaiConsonant(uint32_t c) { return In(c, 0xE01, 0xE2E); }
// Thai writes vowel signs above and below a consonant (and the silencer
// and nikhahit after one), tone marks after a consonant or such a vowel,
// the vowels ะ า ำ after a consonant or its tone mark, ๅ after ฤ ฦ alone,
// and its leading vowels before a consonant.
bool IsThaiAboveOrBelow(uint32_t c) { return c == 0xE31 || In(c, 0xE34, 0xE3A) || c == 0xE47; }
bool IsThaiTone(uint32_t c) { return In(c, 0xE48, 0xE4B); }
bool IsThaiSign(uint32_t c) { return c == 0xE4C || c == 0xE4D || c == 0xE4E; }
bool IsThaiTrailingVowel(uint32_t c) { return c == 0xE30 || c == 0xE32 || c == 0xE33 || c == 0xE45; }
bool IsThaiLeadingVowel(uint32_t c) { return In(c, 0xE40, 0xE44); }
// Whether `c` may follow `prev` in Thai text.
bool ThaiFollows(uint32_t prev, uint32_t c)
{
    if (IsThaiAboveOrBelow(c) || IsThaiSign(c)) {
        return IsThaiConsonant(prev) || (IsThaiSign(c) && IsThaiAboveOrBelow(prev) && prev != 0xE47);
    }
    if (IsThaiTone(c)) {
        return IsThaiConsonant(prev) || (IsThaiAboveOrBelow(prev) && prev != 0xE47);
    }
    if (c == 0xE45) {
        return prev == 0xE24 || prev == 0xE26;
    }
    if (IsThaiTrailingVowel(c)) {
        return IsThaiConsonant(prev) || IsThaiTone(prev) || prev == 0xE4C;
    }
    return true;
}
bool IsThai(uint32_t c) { return In(c, 0xE01, 0xE4E); }

// The letters that make up most of each language's text (small letters;
// together about two thirds of its letters): Greek α ο ι ε τ σ ν η υ ρ κ π
// μ λ, Hebrew י ו ה א ל ת ר מ ב נ ש, Arabic ا ل ي م و ن ر ت ب ه ع ة.
bool IsFrequentGreek(uint32_t small)
{
    static const uint32_t letters[] = {0x3B1, 0x3BF, 0x3B9, 0x3B5, 0x3C4, 0x3C3, 0x3C2, 0x3BD,
                                       0x3B7, 0x3C5, 0x3C1, 0x3BA, 0x3C0, 0x3BC, 0x3BB, 0x3AC,
                                       0x3AD, 0x3AE, 0x3AF, 0x3CC, 0x3CD, 0x3CE};
    return std::find(std::begin(letters), std::end(letters), small) != std::end(letters);
}
bool IsFrequentHebrew(uint32_t c)
{
    static const uint32_t letters[] = {0x5D9, 0x5D5, 0x5D4, 0x5D0, 0x5DC, 0x5EA, 0x5E8, 0x5DE, 0x5DD, 0x5D1, 0x5E0,
                                       0x5DF, 0x5E9};
    return std::find(std::begin(letters), std::end(letters), c) != std::end(letters);
}
bool IsFrequentArabic(uint32_t c)
{
    static const uint32_t letters[] = {0x627, 0x644, 0x64A, 0x645, 0x648, 0x646, 0x631, 0x62A, 0x628, 0x647,
                                       0x639, 0x629, 0x6CC, 0x62F, 0x623, 0x625};
    return std::find(std::begin(letters), std::end(letters), c) != std::end(letters);
}

// า น ร อ ก เ ง ม ย ่ ท ว ั ด ต ี ส ล ิ ไ ้ ห บ ค ะ ป แ พ ็ ใ จ ข ำ ช
bool IsFrequentThai(uint32_t c)
{
    static const uint32_t letters[] = {0xE32, 0xE19, 0xE23, 0xE2D, 0xE01, 0xE40, 0xE07, 0xE21, 0xE22,
                                       0xE48, 0xE17, 0xE27, 0xE31, 0xE14, 0xE15, 0xE35, 0xE2A, 0xE25,
                                       0xE34, 0xE44, 0xE49, 0xE2B, 0xE1A, 0xE04, 0xE30, 0xE1B, 0xE41,
                                       0xE1E, 0xE47, 0xE43, 0xE08, 0xE02, 0xE33, 0xE0A};
    return std::find(std::begin(letters), std::end(letters), c) != std::end(letters);
}

// ฤ ฦ ฮ ฬ ฯ ษ ฌ ฆ ฑ ฒ ฎ ฏ ฐ ฉ ญ ฝ ฃ ฅ: few in Thai, many in Cyrillic read as Thai.
bool IsRareThai(uint32_t c)
{
    static const uint32_t letters[] = {0xE24, 0xE26, 0xE2E, 0xE2C, 0xE2F, 0xE29, 0xE0C, 0xE06, 0xE11,
                                       0xE12, 0xE0E, 0xE0F, 0xE10, 0xE09, 0xE0D, 0xE1D, 0xE03, 0xE05};
    return std::find(std::begin(letters), std::end(letters), c) != std::end(letters);
}

// Consonants in a row, from which Thai text without a vowel between is no Thai.
constexpr size_t kThaiConsonantRun = 8; // (words run on without spaces, their vowels unwritten)

// Greek, Hebrew, Arabic and Thai in `t`: their letters, and the breaks of
// the rules every text of the script keeps. Final sigma, the five final
// letters of Hebrew, ta marbuta and alef maqsura end words; the other
// forms do not; vowel signs and marks follow a letter; Thai's leading
// vowels stand before a consonant. Text of another set read in one of
// these sets scatters such forms anywhere.
void MeasureOtherScripts(const std::vector<uint32_t> &t, Features *f)
{
    const auto at = [&](size_t i) { return i < t.size() ? t[i] : 0u; };
    size_t wordScript = 0, wordOther = 0; // letters of the four scripts, and Latin letters, in the word in progress
    size_t consonants = 0;                // Thai consonants in a row
    size_t wordAccents = 0, wordGreek = 0; // accented Greek vowels and Greek letters in the word in progress
    bool wordGreekCapital = false;
    for (size_t i = 0; i <= t.size(); ++i) {
        const uint32_t c = at(i), prev = i > 0 ? t[i - 1] : 0, next = at(i + 1);
        const bool script = IsGreekLetter(c) || IsHebrewLetter(c) || IsHebrewMark(c) || IsArabicLetter(c) ||
                            IsArabicMark(c) || IsThai(c);
        const bool other = IsAsciiLetter(c) || IsLatin(c) || IsCyrillic(c);
        if (!script && !other) {
            consonants = 0;
            // A Greek word of four small letters or more has its accent.
            if (wordGreek >= 4 && !wordGreekCapital) {
                ++f->greekWords;
                f->greekAccentedWords += wordAccents != 0;
            }
            wordAccents = wordGreek = 0;
            wordGreekCapital = false;
            f->scriptMixed += wordScript != 0 && wordOther != 0;
            wordScript = wordOther = 0;
            continue;
        }
        wordScript += script;
        wordOther += other;
        if (IsGreekLetter(c)) {
            ++f->greek;
            f->rareGreek += c == 0x3B0 || c == 0x390 || c == 0x3BE || c == 0x3C8 || c == 0x3CA || c == 0x3CB;
            const bool accented = c == 0x386 || In(c, 0x388, 0x390) || In(c, 0x3AC, 0x3B0) || In(c, 0x3CC, 0x3CE);
            f->formBreaks += accented && wordAccents++ == 1; // a word has one accent at most
            ++wordGreek;
            wordGreekCapital = wordGreekCapital || Fold(c) != c;
            f->greekLower += Fold(c) == c;
            f->frequentLetters += IsFrequentGreek(Fold(c));
            f->formBreaks += c == 0x3C2 && IsGreekLetter(next);
            f->formBreaks += c == 0x3C3 && IsGreekLetter(prev) && !IsLetter(next) && next != '.';
        } else if (IsHebrewLetter(c)) {
            ++f->hebrew;
            f->frequentLetters += IsFrequentHebrew(c);
            size_t after = i + 1;
            while (IsHebrewMark(at(after))) {
                ++after;
            }
            const bool ends = !IsHebrewLetter(at(after));
            const bool isFinal = c == 0x5DA || c == 0x5DD || c == 0x5DF || c == 0x5E3 || c == 0x5E5;
            const bool hasFinal = c == 0x5DB || c == 0x5DE || c == 0x5E0 || c == 0x5E4 || c == 0x5E6;
            // (Abbreviations and quoted letters end with a geresh or a quote.)
            const uint32_t end = at(after);
            // (A text cut inside a word ends with a medial form.)
            f->formBreaks += (isFinal && !ends) || (hasFinal && ends && IsHebrewLetter(prev) && end != '"' &&
                                                    end != '\'' && end != 0x5F3 && end != 0x5F4 && after < t.size());
        } else if (IsHebrewMark(c)) {
            f->formBreaks += !IsHebrewLetter(prev) && !IsHebrewMark(prev);
        } else if (IsArabicLetter(c)) {
            ++f->arabic;
            f->frequentLetters += IsFrequentArabic(c);
            size_t after = i + 1;
            while (IsArabicMark(at(after))) {
                ++after;
            }
            f->formBreaks += (c == 0x629 || c == 0x649) && IsArabicLetter(at(after));
        } else if (IsArabicMark(c)) {
            f->formBreaks += !IsArabicLetter(prev) && !IsArabicMark(prev);
        } else if (IsThai(c)) {
            ++f->thai;
            f->frequentLetters += IsFrequentThai(c);
            f->rareThai += IsRareThai(c);
            f->thaiVowels += In(c, 0xE30, 0xE3A) || In(c, 0xE40, 0xE45) || c == 0xE47;
            consonants = IsThaiConsonant(c) ? consonants + 1 : 0;
            f->formBreaks += consonants == kThaiConsonantRun;
            f->formBreaks += !ThaiFollows(prev, c) || (IsThaiLeadingVowel(c) && !IsThaiConsonant(next));
        }
    }
}

} // namespace

Features Measure(const Reading &reading)
{
    const BmpSet &frequent = reading.set == SetId::Big5 ? kTraditional : kSimplified;
    Features f;
    double russian[33] = {};
    // How often each small Latin letter stands, and which ones do.
    size_t latinCounts[kLatinEnd - kLatinFirst] = {};
    std::vector<uint32_t> latinLetters;
    const std::vector<uint32_t> &t = reading.text;
    // The word in progress: its letters by kind.
    size_t wordAscii = 0, wordLatin = 0, wordCyrillic = 0;
    uint32_t wordFirst = 0;
    const auto endWord = [&] {
        f.mixedWords += wordCyrillic != 0 && wordAscii != 0;
        // A word of letters outside ASCII alone: Latin languages have
        // none but a few one-letter words, an accented vowel ("à", "è").
        f.bareLatinWords += wordAscii == 0 && (wordLatin >= 2 || (wordLatin == 1 && !IsLoneVowel(wordFirst)));
        wordAscii = wordLatin = wordCyrillic = 0;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const uint32_t c = t[i];
        const bool letter = IsLetter(c);
        if (!letter) {
            if (c >= 0x80 && c != 0xA0 && !JoinsWords(c) && i > 0 && i + 1 < t.size() && IsLetter(t[i - 1]) &&
                IsLetter(t[i + 1])) {
                ++f.symbolInWord;
            }
            if (!JoinsWords(c) && c != '\'') {
                endWord();
            }
        }
        if (c >= 0x80 && c != 0xA0 && i + 1 < t.size() && t[i + 1] >= 0x80 && t[i + 1] != 0xA0 &&
            !(IsLetter(c) && IsLetter(t[i + 1])) && !(IsQuoteOrDash(c) && IsQuoteOrDash(t[i + 1]))) {
            ++f.signPairs;
        }
        f.rareWestern += c == 0x160 || c == 0x161 || c == 0x17D || c == 0x17E || c == 0x178 || c == 0x192;
        if (IsHangul(c) && (i == 0 || !IsHangul(t[i - 1]))) {
            ++f.hangulRuns;
        }
        if (c < 0x80) {
            wordAscii += IsAsciiLetter(c);
            continue;
        }
        ++f.nonAscii;
        f.kana += IsKana(c);
        f.hangul += IsHangul(c);
        f.jamo += IsJamo(c);
        f.signs += IsSign(c);
        f.boxes += In(c, 0x2500, 0x25FF);
        f.frequentHangul += kSyllables.Has(c);
        f.control += In(c, 0x80, 0x9F);
        if (IsHan(c)) {
            ++f.han;
            f.frequentHan += frequent.Has(c);
        }
        if (letter && IsCapital(c) && i > 0 && IsLetter(t[i - 1]) && !IsCapital(t[i - 1])) {
            ++f.caseBreaks;
        }
        if (i + 1 < t.size() && t[i + 1] < 0x80 && IsCapital(t[i + 1]) && letter && !IsCapital(c)) {
            ++f.caseBreaks; // a small letter outside ASCII before an ASCII capital
        }
        if (IsLatin(c)) {
            ++f.latin;
            wordFirst = wordLatin++ == 0 ? c : wordFirst;
            const uint32_t small = Fold(c);
            if (latinCounts[small - kLatinFirst]++ == 0) {
                latinLetters.push_back(small);
            }
            f.vietnameseLetters += IsVietnameseLetter(small);
        } else if (IsCyrillic(c)) {
            ++f.cyrillic;
            ++wordCyrillic;
            f.cyrillicLower += !IsCapital(c);
            const int k = RussianIndex(Fold(c));
            if (k >= 0) {
                russian[k] += 1;
            }
        } else if (IsOtherLetter(c)) {
            ++f.otherLetters;
        } else if (IsToneMark(c)) {
            ++f.toneMarks;
            f.toneBreaks += i == 0 || !TakesATone(Fold(t[i - 1]));
        }
    }
    endWord();
    double dot = 0, seen = 0, reference = 0, total = 0, counted = 0, bits = 0;
    for (size_t k = 0; k < 33; ++k) {
        dot += russian[k] * kRussian[k];
        seen += russian[k] * russian[k];
        reference += kRussian[k] * kRussian[k];
        total += kRussian[k];
    }
    for (size_t k = 0; k < 33; ++k) {
        bits += russian[k] * log2(kRussian[k] / total);
        counted += russian[k];
    }
    MeasureOtherScripts(t, &f);
    f.russianLikeness = seen > 0 ? dot / sqrt(seen * reference) : 0;
    f.russianBits = counted > 0 ? bits / counted : -100;
    // The alphabet that leaves out the fewest letters (a name or a word of
    // another language is no reason to give up on a long text).
    for (size_t a = 0; a < kAlphabetCount; ++a) {
        size_t outside = 0;
        for (const uint32_t letter : latinLetters) {
            outside += kAlphabetSets[a].Has(letter) ? 0 : latinCounts[letter - kLatinFirst];
        }
        if (f.alphabet < 0 || outside < f.outsideAlphabet) {
            f.alphabet = int(a);
            f.outsideAlphabet = outside;
        }
    }
    for (const uint32_t letter : latinLetters) {
        f.outsideVietnamese += kVietnamese.Has(letter) ? 0 : latinCounts[letter - kLatinFirst];
    }
    return f;
}

namespace {

bool No(std::string *why, const std::string &reason)
{
    *why = reason;
    return false;
}

std::string Share(size_t part, size_t whole, const char *what)
{
    return std::to_string(part) + " " + what + " among " + std::to_string(whole);
}

} // namespace

// Thresholds, each set on the corpus of bench/detect (build_corpus.py on
// translated manuals; detect_features prints what each reading measures),
// with the margin to the nearest misreading the corpus showed.
namespace rule {
constexpr size_t kKanaPercent = 20;        // of the double-byte characters of Japanese text
constexpr size_t kShortText = 8;           // double-byte characters below which a text is short
constexpr size_t kShortKanaPercent = 50;   // of a short text's double-byte characters
constexpr size_t kUnusualPercent = 5;      // at most, of the double-byte characters
constexpr size_t kSecondLevelPercent = 10; // kanji of the second level, at most, of the double-byte characters
constexpr size_t kFewSecondLevel = 16;     // double-byte characters below which none may be of the second level
constexpr size_t kOutsideEucPercent = 5;   // of the double-byte characters of Korean text
constexpr size_t kFewestHangul = 6;
constexpr size_t kShortHangul = 32;           // syllables below which a text is short
constexpr size_t kFrequentHangulPercent = 35; // of the syllables; of a short text's:
constexpr size_t kShortFrequentHangulPercent = 45;
constexpr size_t kHangulPercent = 80;
constexpr size_t kJamoPerSyllable = 2, kLoneJamo = 4; // at most, in text that could be Korean   // of the characters outside ASCII of Korean text
constexpr size_t kHangulRunTenths = 60; // mean syllables between spaces, at most, in tenths
constexpr size_t kHanPercent = 60;      // of the characters outside ASCII of Chinese text
constexpr size_t kFrequentPercent = 50; // of the ideographs
constexpr size_t kFewestHan = 8;
constexpr size_t kShortHan = 16;             // ideographs below which a text is short
constexpr size_t kShortFrequentPercent = 60; // of a short text's ideographs
constexpr size_t kLettersPerOdd = 32;        // letters for each word that breaks a script's rules
// Letters outside ASCII in Latin text (3 named a Turkish snippet windows-1252
// before windows-1254 was read).
constexpr size_t kFewestLatin = 4;
constexpr size_t kCyrillicPercent = 90;      // of the letters outside ASCII
constexpr size_t kLowerPercent = 70;         // of the Cyrillic letters
constexpr size_t kFewestCyrillic = 12;
constexpr size_t kLongCyrillic = 32; // letters from which a text counts as long
// Short texts need both measures fair; long ones either a close cosine
// with fair bits, or fair cosine with high bits. Hebrew and Greek read as
// windows-1251 reach a cosine of 0.73 and -4.77 bits, never both; in
// 16-letter snippets 0.69 with -5.19 bits, 0.61 with -4.44, or 0.57 with
// -4.87, where Russian snippets of 16 letters go down to 0.63 with -4.28
// and 0.66 with -4.82.
constexpr double kRussianLikeness = 0.63, kRussianBits = -4.85; // short texts
constexpr double kCloseLikeness = 0.78, kFairBits = -5.00;      // long texts, or:
constexpr double kFairLikeness = 0.70, kHighBits = -4.60;
// Greek, Hebrew, Arabic, Thai.
constexpr size_t kFewestScriptLetters = 12; // letters of the script, to name it
constexpr size_t kScriptPercent = 90;       // of the letters outside ASCII
constexpr size_t kScriptFrequentPercent = 50; // of the script's letters, among its most frequent
constexpr size_t kGreekLowerPercent = 70;
// Greek's frequent letters are more of its text than other languages': in
// what the other sets' text reads as in a Greek set, ξ ψ ΰ ΐ ϊ ϋ stand out.
constexpr size_t kGreekFrequentPercent = 75, kRareGreekPercent = 10;
constexpr size_t kArabicFrequentPercent = 65; // Arabic's sixteen most frequent letters: 70 % and more of its text
constexpr size_t kRareThaiPercent = 15; // ภาษา and its ษ make up much of the names of languages
// Thai writes a vowel sign for most syllables: an eighth of its characters
// and more, where double-byte text read as Thai has runs of consonants alone.
constexpr size_t kFewestThaiForVowels = 6, kThaiVowelPercent = 10;
// Vietnamese: tone marks and its own letters ă ơ ư đ, to name it.
constexpr size_t kFewestVietnamese = 4;
// Of those, tone marks at least a fifth, to name it (its text: a quarter
// and more).
constexpr size_t kToneShare = 5;
} // namespace rule

namespace {

// Few enough odd words for a text of this many letters: none in a short
// text, one in kLettersPerOdd letters in a longer one (names, commands,
// words of another language).
bool Tolerated(size_t odd, size_t letters) { return odd * rule::kLettersPerOdd <= letters; }

} // namespace

bool LooksJapanese(const Reading &r, const Features &f, bool strict, std::string *why)
{
    const size_t db = r.multiByte;
    // Half-width katakana are rare in today's Japanese text, and in
    // Shift_JIS they are what single-byte text of other languages reads
    // as; in EUC-JP each takes two bytes (8E and the code), which other
    // text does not make, so there they count as kana.
    const bool sjis = r.set == SetId::ShiftJis;
    const size_t unusual = r.unusual + (sjis ? r.halfWidth : 0);
    const size_t kana = f.kana + (sjis ? 0 : r.halfWidth);
    const bool shortText = strict && db < rule::kShortText;
    if (f.hangul != 0) {
        return No(why, "Hangul in a Japanese reading");
    }
    if (kana * 100 < rule::kKanaPercent * db) {
        return No(why, Share(kana, db, "kana"));
    }
    if (shortText && (kana < 2 || kana * 100 < rule::kShortKanaPercent * db)) {
        return No(why, "a short text, " + Share(kana, db, "kana"));
    }
    if (unusual * 100 > rule::kUnusualPercent * db || (shortText && unusual != 0)) {
        return No(why, Share(unusual, db, "characters of rare rows or half-width katakana"));
    }
    // Japanese prose takes its kanji from the first level nearly always;
    // other text read as Japanese lands anywhere.
    if (r.secondLevel * 100 > rule::kSecondLevelPercent * db ||
        (strict && db < rule::kFewSecondLevel && r.secondLevel != 0)) {
        return No(why, Share(r.secondLevel, db, "kanji of the second level"));
    }
    return true;
}

bool LooksKorean(const Reading &r, const Features &f, bool strict, std::string *why)
{
    // Korean text keeps to the 2,350 syllables of EUC-KR; CP949 adds the
    // other 8,822, which any pair of bytes 81-C6 then 41-FE reads as.
    if (r.outsideEuc * 100 > rule::kOutsideEucPercent * r.multiByte) {
        return No(why, Share(r.outsideEuc, r.multiByte, "CP949 characters outside EUC-KR"));
    }
    if (f.kana != 0) {
        return No(why, "kana in a Korean reading");
    }
    if (!strict) {
        // Syllables and jamo are most of what is neither ASCII nor a sign.
        const size_t korean = f.hangul + f.jamo;
        if (korean == 0 || korean * 100 < rule::kHangulPercent * (f.nonAscii - f.signs)) {
            return No(why, Share(korean, f.nonAscii - f.signs, "Hangul syllables and jamo"));
        }
        // Jamo stand alone in laughter and tears (ㅋㅋㅋ, ㅠㅠ) beside
        // words of syllables; a text of jamo alone is kana read as EUC-KR.
        if (f.jamo > rule::kJamoPerSyllable * f.hangul + rule::kLoneJamo) {
            return No(why, Share(f.jamo, f.nonAscii, "jamo"));
        }
        if (f.hangul != 0 && f.frequentHangul * 100 < rule::kFrequentHangulPercent * f.hangul) {
            return No(why, Share(f.frequentHangul, f.hangul, "frequent syllables"));
        }
        return true;
    }
    if (f.hangul < rule::kFewestHangul || f.hangul * 100 < rule::kHangulPercent * f.nonAscii) {
        return No(why, Share(f.hangul, f.nonAscii, "Hangul syllables"));
    }
    if (f.hangul * 10 > rule::kHangulRunTenths * f.hangulRuns) {
        return No(why, "Hangul without spaces between words");
    }
    const size_t frequent =
        f.hangul < rule::kShortHangul ? rule::kShortFrequentHangulPercent : rule::kFrequentHangulPercent;
    if (f.frequentHangul * 100 < frequent * f.hangul) {
        return No(why, Share(f.frequentHangul, f.hangul, "frequent syllables"));
    }
    return true;
}

bool LooksChinese(const Reading &, const Features &f, bool strict, std::string *why)
{
    if (f.kana != 0 || f.hangul != 0) {
        return No(why, "kana or Hangul in a Chinese reading");
    }
    if (!strict) {
        if (f.han == 0 || f.han * 100 < rule::kHanPercent * (f.nonAscii - f.signs)) {
            return No(why, Share(f.han, f.nonAscii - f.signs, "ideographs"));
        }
        if (f.frequentHan * 100 < rule::kFrequentPercent * f.han) {
            return No(why, Share(f.frequentHan, f.han, "frequent ideographs"));
        }
        return true;
    }
    if (f.han < rule::kFewestHan || f.han * 100 < rule::kHanPercent * f.nonAscii) {
        return No(why, Share(f.han, f.nonAscii, "ideographs"));
    }
    const size_t frequent = f.han < rule::kShortHan ? rule::kShortFrequentPercent : rule::kFrequentPercent;
    if (f.frequentHan * 100 < frequent * f.han) {
        return No(why, Share(f.frequentHan, f.han, "frequent ideographs"));
    }
    return true;
}

// Box drawing and blocks stand for letters in a set that reads another's
// text: more of them than letters is no text of letters.
bool MostlyBoxes(const Features &f, size_t letters) { return f.boxes > letters; }

bool LooksCyrillic(const Reading &, const Features &f, bool strict, std::string *why)
{
    const size_t letters = f.latin + f.cyrillic + f.otherLetters;
    if (MostlyBoxes(f, letters)) {
        return No(why, Share(f.boxes, f.nonAscii, "box drawings"));
    }
    if (f.cyrillic < (strict ? rule::kFewestCyrillic : 1) || f.cyrillic * 100 < rule::kCyrillicPercent * letters) {
        return No(why, Share(f.cyrillic, letters, "Cyrillic letters"));
    }
    if (f.control != 0 || !Tolerated(f.mixedWords + f.symbolInWord + f.caseBreaks, f.cyrillic)) {
        return No(why, "words that mix scripts, signs or case");
    }
    if (f.cyrillicLower * 100 < rule::kLowerPercent * f.cyrillic) {
        return No(why, Share(f.cyrillicLower, f.cyrillic, "small letters"));
    }
    // Too few letters for frequencies to say anything: any word could be.
    if (!strict && f.cyrillic < rule::kFewestCyrillic) {
        return true;
    }
    // (Whether a short text could be Russian at all is asked with the
    // measures of short texts too: a reading that fits must also be one
    // that could be.)
    const bool fits = f.cyrillic < rule::kLongCyrillic
                          ? f.russianLikeness >= rule::kRussianLikeness && f.russianBits >= rule::kRussianBits
                          : (f.russianLikeness >= rule::kCloseLikeness && f.russianBits >= rule::kFairBits) ||
                                (f.russianLikeness >= rule::kFairLikeness && f.russianBits >= rule::kHighBits);
    if (!fits) {
        return No(why, "letter frequencies unlike Russian");
    }
    return true;
}

bool LooksLatin(const Reading &r, const Features &f, bool strict, std::string *why)
{
    if (f.cyrillic != 0 || f.otherLetters != 0 || f.control != 0) {
        return No(why, "letters of another script or controls");
    }
    if (MostlyBoxes(f, f.latin)) {
        return No(why, Share(f.boxes, f.nonAscii, "box drawings"));
    }
    if (f.latin < (strict ? rule::kFewestLatin : 1)) {
        return No(why, Share(f.latin, f.nonAscii, "letters"));
    }
    if (!Tolerated(f.bareLatinWords + f.symbolInWord + f.caseBreaks + f.signPairs, f.latin)) {
        return No(why, "words unlike a Latin alphabet");
    }
    if (r.set == SetId::Windows1252 && !Tolerated(f.rareWestern, f.latin)) {
        return No(why, "letters of 80-9F that Western text hardly uses");
    }
    if (f.alphabet < 0 || !Tolerated(f.outsideAlphabet, f.latin)) {
        return No(why, "letters that no one alphabet holds");
    }
    return true;
}

bool LooksVietnamese(const Reading &, const Features &f, bool strict, std::string *why)
{
    if (f.cyrillic != 0 || f.otherLetters != 0 || f.control != 0) {
        return No(why, "letters of another script or controls");
    }
    const size_t letters = f.latin + f.toneMarks;
    if (MostlyBoxes(f, letters)) {
        return No(why, Share(f.boxes, f.nonAscii, "box drawings"));
    }
    // Its tone marks and its own letters: without them the bytes read as
    // the same text in windows-1252, or as no Vietnamese.
    const size_t own = f.toneMarks + f.vietnameseLetters;
    if (own < (strict ? rule::kFewestVietnamese : 1)) {
        return No(why, Share(own, f.nonAscii, "tone marks and letters of Vietnamese"));
    }
    // Most of its syllables carry a tone: text named Vietnamese has tone
    // marks among its own letters, where ğ ı or ý of other sets read as
    // đ ư alone.
    if (strict && f.toneMarks * rule::kToneShare < own) {
        return No(why, Share(f.toneMarks, own, "tone marks among its marks and letters"));
    }
    // A tone mark follows its vowel: where another set's letter stood
    // alone (Italian "però", "così"), it follows a consonant.
    if (!Tolerated(f.toneBreaks + f.symbolInWord + f.caseBreaks + f.signPairs, letters)) {
        return No(why, "tone marks after no vowel, or words unlike Vietnamese");
    }
    if (!Tolerated(f.outsideVietnamese, letters)) {
        return No(why, "letters that Vietnamese does not write");
    }
    return true;
}

bool LooksOtherScript(const Reading &r, const Features &f, bool strict, std::string *why)
{
    const Script script = InfoOf(r.set).script;
    const size_t own = script == Script::Greek    ? f.greek
                       : script == Script::Hebrew ? f.hebrew
                       : script == Script::Arabic ? f.arabic
                                                  : f.thai;
    const size_t letters = f.latin + f.cyrillic + f.otherLetters;
    if (f.control != 0) {
        return No(why, "controls");
    }
    if (MostlyBoxes(f, letters)) {
        return No(why, Share(f.boxes, f.nonAscii, "box drawings"));
    }
    // Its letters are most of the text outside ASCII: signs with a letter
    // or two among them are another set's text.
    if (own < (strict ? rule::kFewestScriptLetters : 1) || own * 100 < rule::kScriptPercent * letters ||
        own * 2 < f.nonAscii) {
        return No(why, Share(own, letters, "letters of the script"));
    }
    if (!Tolerated(f.formBreaks + f.scriptMixed + f.symbolInWord + f.caseBreaks, own)) {
        return No(why, "words that break the script's rules or mix scripts");
    }
    // (Text in capitals could still be Greek, a heading or a warning: its
    // bytes are KOI8-R's small letters, and only the letters' frequencies
    // tell the two apart.)
    if (script == Script::Greek && strict && f.greekLower * 100 < rule::kGreekLowerPercent * own) {
        return No(why, Share(f.greekLower, own, "small letters"));
    }
    if (script == Script::Greek && f.greekWords >= 2 && f.greekAccentedWords * 2 < f.greekWords) {
        return No(why, Share(f.greekAccentedWords, f.greekWords, "long words with an accent"));
    }
    const size_t frequent = script == Script::Greek    ? rule::kGreekFrequentPercent
                            : script == Script::Arabic ? rule::kArabicFrequentPercent
                                                       : rule::kScriptFrequentPercent;
    if ((strict || own >= rule::kFewestScriptLetters) && f.frequentLetters * 100 < frequent * own) {
        return No(why, Share(f.frequentLetters, own, "frequent letters"));
    }
    if (script == Script::Thai && own >= rule::kFewestThaiForVowels &&
        f.thaiVowels * 100 < rule::kThaiVowelPercent * own) {
        return No(why, Share(f.thaiVowels, own, "vowel signs"));
    }
    if ((script == Script::Greek && f.rareGreek * 100 > rule::kRareGreekPercent * own) ||
        (script == Script::Thai && f.rareThai * 100 > rule::kRareThaiPercent * own)) {
        return No(why, Share(script == Script::Greek ? f.rareGreek : f.rareThai, own, "rare letters"));
    }
    return true;
}

namespace {

// A letter that may stand in a word: the signs that the Greek block holds
// beside its letters (΅ ΄) are none.
bool IsWordLetter(uint32_t c)
{
    return IsAsciiLetter(c) || IsLatin(c) || IsCyrillic(c) || IsGreekLetter(c) || IsHebrewLetter(c) ||
           IsArabicLetter(c) || IsThai(c);
}

} // namespace

size_t LettersWhereTheOtherHasNone(const Reading &mine, const Reading &other)
{
    const std::vector<uint32_t> &a = mine.text, &b = other.text;
    if (a.size() != b.size()) {
        return 0;
    }
    size_t letters = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i] || !IsWordLetter(a[i]) || IsWordLetter(b[i])) {
            continue;
        }
        const bool before = i > 0 && IsWordLetter(a[i - 1]);
        const bool after = i + 1 < a.size() && IsWordLetter(a[i + 1]);
        // (A capital after a small letter is an apostrophe or a sign that
        // the other set reads right: "απ’" read as "απΆ".)
        const bool caseBreak = before && IsCapital(a[i]) && !IsCapital(a[i - 1]);
        letters += (before || after) && !caseBreak;
    }
    return letters;
}

namespace {

// A character as the letter-pair models count it: a letter folded to
// small, a sign outside ASCII as it is, anything else a word break.
uint32_t PairSymbol(uint32_t c) { return IsLetter(c) ? Fold(c) : c >= 0x80 && c != 0xA0 ? c : 0x20; }

unsigned CostOf(const PairModel &model, uint32_t first, uint32_t second)
{
    if (first < 0x80 && second < 0x80) {
        return 0; // the same in every reading: not counted
    }
    if (first > 0xFFFF || second > 0xFFFF) {
        return model.unseen;
    }
    const uint32_t key = first << 16 | second;
    const PairCost *end = model.pairs + model.count;
    const PairCost *at = std::lower_bound(model.pairs, end, key, [](const PairCost &p, uint32_t k) { return p.pair < k; });
    return at != end && at->pair == key ? at->cost : model.unseen;
}

} // namespace

double LetterPairCost(const Reading &reading, const std::vector<size_t> &at)
{
    const Script script = InfoOf(reading.set).script;
    const std::vector<uint32_t> &t = reading.text;
    // Pair k is t[k - 1] then t[k]; the text's ends are word breaks.
    const auto symbol = [&](size_t k) { return k == 0 || k > t.size() ? 0x20 : PairSymbol(t[k - 1]); };
    long best = -1;
    for (const PairModel &model : kPairModels) {
        if (model.script != script) {
            continue;
        }
        long quarters = 0;
        for (const size_t k : at) {
            // A capital right after a small letter is no pair of a word
            // (an elided "απ’" that windows-1253 reads as "απΆ"): it costs
            // more than any pair unseen.
            const bool caseBreak = k >= 1 && k < t.size() && IsLetter(t[k - 1]) && !IsCapital(t[k - 1]) &&
                                   IsLetter(t[k]) && IsCapital(t[k]);
            quarters += caseBreak ? 4 * model.unseen : CostOf(model, symbol(k), symbol(k + 1));
        }
        best = best < 0 || quarters < best ? quarters : best;
    }
    return best < 0 ? -1 : double(best) / 4;
}

size_t ScriptOddities(const Features &f)
{
    return f.symbolInWord + f.caseBreaks + f.signPairs + f.formBreaks + f.scriptMixed + f.mixedWords;
}

size_t LatinOddities(const Features &f)
{
    return f.bareLatinWords + f.symbolInWord + f.caseBreaks + f.signPairs + f.outsideAlphabet;
}

bool LooksRight(const Reading &reading, const Features &f, bool strict, std::string *why)
{
    switch (InfoOf(reading.set).script) {
    case Script::Japanese: return LooksJapanese(reading, f, strict, why);
    case Script::Korean: return LooksKorean(reading, f, strict, why);
    case Script::Chinese: return LooksChinese(reading, f, strict, why);
    case Script::Cyrillic: return LooksCyrillic(reading, f, strict, why);
    case Script::Latin: return LooksLatin(reading, f, strict, why);
    case Script::Greek:
    case Script::Hebrew:
    case Script::Arabic:
    case Script::Thai: return LooksOtherScript(reading, f, strict, why);
    case Script::Vietnamese: return LooksVietnamese(reading, f, strict, why);
    }
    return No(why, "no check");
}

} // namespace detect
} // namespace qlcs_engine
