// Whether a reading looks like the language its set is for. Each check
// takes a whole reading (reading.h) and says yes, or no with the reason.
#ifndef QLCS_ENGINE_DETECT_EVIDENCE_H
#define QLCS_ENGINE_DETECT_EVIDENCE_H

#include "reading.h"

#include <string>

namespace qlcs_engine {
namespace detect {

// What the language checks count in a reading.
struct Features {
    size_t nonAscii = 0;
    size_t kana = 0;           // hiragana and katakana, full and half width
    size_t han = 0;            // ideographs
    size_t frequentHan = 0;    // among them the most frequent characters of Chinese (the set's own script)
    size_t hangul = 0;         // Hangul syllables
    size_t jamo = 0;           // Hangul compatibility jamo
    size_t signs = 0;          // punctuation and signs outside ASCII
    size_t boxes = 0;          // box drawing and blocks among them
    size_t hangulRuns = 0;     // runs of Hangul syllables without anything between
    size_t frequentHangul = 0; // Hangul syllables among the most frequent of Korean
    size_t control = 0;        // C1 controls
    // Letters outside ASCII, by script, and the words they stand in.
    size_t latin = 0, cyrillic = 0, otherLetters = 0;
    size_t cyrillicLower = 0;
    size_t mixedWords = 0;     // a Cyrillic letter and an ASCII letter in one word
    size_t bareLatinWords = 0; // two or more letters, none of them ASCII, in a Latin reading
    size_t caseBreaks = 0;     // a capital outside ASCII right after a small letter
    size_t symbolInWord = 0;   // a sign outside ASCII between two letters (not an apostrophe or dash)
    size_t signPairs = 0;      // two characters outside ASCII side by side, not both letters
    size_t rareWestern = 0; // Š š Ž ž Ÿ ƒ: letters windows-1252 keeps in 80-9F, where DOS and Mac text has its own
    double russianLikeness = 0; // cosine of the Cyrillic letter counts and Russian letter frequencies
    double russianBits = 0;     // mean log2 of each Cyrillic letter's Russian frequency (higher: more Russian)
    int alphabet = -1;          // the Latin alphabet that holds the most letters outside ASCII
    size_t outsideAlphabet = 0; // letters outside ASCII that it does not hold
    // Letters of Greek, Hebrew, Arabic and Thai (with their marks), and
    // what each script's own writing rules say of them.
    size_t greek = 0, greekLower = 0, hebrew = 0, arabic = 0, thai = 0;
    size_t frequentLetters = 0; // of those, among the most frequent of the script's language
    size_t rareGreek = 0;       // ξ ψ ΰ ΐ ϊ ϋ
    size_t greekWords = 0, greekAccentedWords = 0; // Greek words of four small letters or more, and with an accent
    size_t rareThai = 0;        // the least frequent consonants and signs of Thai
    size_t thaiVowels = 0;      // Thai vowel signs, leading, following, above and below
    size_t formBreaks = 0;      // a final form inside a word or a medial one at its end, a mark after no letter
    size_t scriptMixed = 0;     // a word with letters of one of those scripts and Latin letters
    // Vietnamese: its tone marks written as combining characters, its own
    // letters ă ơ ư đ, tone marks that stand after no vowel without a tone
    // of its own, and letters outside ASCII that it does not write.
    size_t toneMarks = 0, vietnameseLetters = 0, toneBreaks = 0, outsideVietnamese = 0;
};

Features Measure(const Reading &reading);

// Each returns true when the reading passes, or false with `why` set.
// `strict`: whether the reading says enough to be named. Without it, the
// question is only whether the text could be in this language at all (the
// shares and the rules of words, without the least counts and the sterner
// rules of short texts): a reading that could be is a reason not to name
// any other that reads the bytes as different text.
bool LooksJapanese(const Reading &reading, const Features &f, bool strict, std::string *why);
bool LooksKorean(const Reading &reading, const Features &f, bool strict, std::string *why);
bool LooksChinese(const Reading &reading, const Features &f, bool strict, std::string *why);
bool LooksCyrillic(const Reading &reading, const Features &f, bool strict, std::string *why);
bool LooksLatin(const Reading &reading, const Features &f, bool strict, std::string *why);
// Vietnamese: its tone marks after its vowels, its letters alone.
bool LooksVietnamese(const Reading &reading, const Features &f, bool strict, std::string *why);
// Greek, Hebrew, Arabic and Thai: the script's letters, its rules of
// word forms, and its most frequent letters.
bool LooksOtherScript(const Reading &reading, const Features &f, bool strict, std::string *why);

// How many things in a Latin reading its check tolerated: odd words,
// signs, breaks of case, letters outside its alphabet.
size_t LatinOddities(const Features &f);
// The same for a reading of any other single-byte set.
size_t ScriptOddities(const Features &f);

// Of two readings of the same bytes in single-byte sets of one script:
// how many of the characters where they differ `mine` reads as a letter
// standing in a word (beside another letter, and no capital right after a
// small letter) where `other` reads no letter. Ά before the rest of its
// word is a letter in one Greek set and ’ or ¶ in the other. 0 when the
// two readings differ in length.
size_t LettersWhereTheOtherHasNone(const Reading &mine, const Reading &other);

// What the letter pairs of `reading` whose second character stands at
// each of `at` (0 to text.size(); the text's ends are word breaks) cost,
// in bits, under the model of a language of its script that costs the
// least (letter_pairs.h, from the tuning documents); negative when its
// script has none.
double LetterPairCost(const Reading &reading, const std::vector<size_t> &at);

// The check for the reading's set.
bool LooksRight(const Reading &reading, const Features &f, bool strict, std::string *why);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_EVIDENCE_H
