// Detection in order of certainty: the forms that name themselves first,
// then every reading of the 8-bit sets that decodes the whole text and
// looks like its language; one such reading (or several that give the
// same text) is the answer, anything else is undecided.
#include <qlcs/detect.hpp>

#include "cell_table.h"
#include "engine/char_walk.h" // HexBytes
#include "evidence.h"
#include "reading.h"
#include "unicode_forms.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include <vector>

namespace qlcs_engine {

using namespace detect;

namespace {

Detection Named(const char *name, bool mark, std::string evidence)
{
    Detection d;
    d.name = name;
    d.byteOrderMark = mark;
    d.evidence = std::move(evidence);
    return d;
}

Detection Undecided(std::string evidence, bool mark = false)
{
    Detection d;
    d.byteOrderMark = mark;
    d.evidence = std::move(evidence);
    return d;
}

// The sets tried for 8-bit text, in the order their names are preferred
// when readings give the same text (windows-1252 before ISO-8859-15 and
// windows-1254 for text that all three read alike, KOI8-R before KOI8-U,
// every Latin set before windows-1258); IBM437, which is never answered,
// comes last.
const SetId kCandidates[] = {
    SetId::EucJp,       SetId::ShiftJis,    SetId::Uhc,         SetId::Gbk,         SetId::Big5,
    SetId::Windows1252, SetId::Windows1250, SetId::Iso8859_2,   SetId::Windows1251, SetId::Koi8R,
    SetId::Windows1254, SetId::Windows1257, SetId::Iso8859_13,  SetId::Iso8859_15,  SetId::Koi8U,
    SetId::Iso8859_5,   SetId::Ibm866,      SetId::Windows1253, SetId::Iso8859_7,   SetId::Windows1255,
    SetId::Iso8859_8,   SetId::Windows1256, SetId::Iso8859_6,   SetId::Ibm874,      SetId::Windows1258,
    SetId::Ibm850,      SetId::MacRoman,    SetId::Ibm437};
static_assert(std::size(kCandidates) == kSetCount, "every set is tried");

// A reading that could be the text.
struct Possible {
    size_t candidate; // index into the candidates
    const char *name; // the answer it gives, or null for a set never answered
    bool strict;      // says enough to be named
    int script;       // the script of a single-byte set's reading, or -1
    size_t oddities;  // what its check tolerated (LatinOddities, ScriptOddities)
    const Reading *reading; // null for UTF-16
};

bool SameText(const Possible &a, const Possible &b)
{
    if (a.reading == nullptr || b.reading == nullptr) {
        return a.reading == b.reading;
    }
    return a.reading->text == b.reading->text && a.reading->restSum == b.reading->restSum &&
           a.reading->judgedEnd == b.reading->judgedEnd;
}

std::string Measures(const Reading &r, const Features &f)
{
    std::string out;
    const auto add = [&](const char *name, size_t value) {
        if (value != 0) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
            // on one expression of concatenated strings here.
            if (!out.empty()) {
                out += ' ';
            }
            out += name;
            out += '=';
            out += std::to_string(value);
        }
    };
    add("multibyte", r.multiByte);
    add("nonascii", f.nonAscii);
    add("signs", f.signs);
    add("kana", f.kana);
    add("halfwidth", r.halfWidth);
    add("rare", r.unusual);
    add("secondlevel", r.secondLevel);
    add("han", f.han);
    add("frequenthan", f.frequentHan);
    add("hangul", f.hangul);
    add("frequenthangul", f.frequentHangul);
    add("jamo", f.jamo);
    add("outsideeuc", r.outsideEuc);
    add("latin", f.latin);
    add("cyrillic", f.cyrillic);
    add("other", f.otherLetters);
    add("greek", f.greek);
    add("hebrew", f.hebrew);
    add("arabic", f.arabic);
    add("thai", f.thai);
    add("tones", f.toneMarks);
    add("vietnamese", f.vietnameseLetters);
    add("frequent", f.frequentLetters);
    add("breaks", f.formBreaks + f.scriptMixed + f.toneBreaks);
    add("controls", f.control);
    add("odd", LatinOddities(f) + f.mixedWords);
    if (f.cyrillic != 0) {
        char likeness[48];
        snprintf(likeness, sizeof likeness, " russian=%.2f bits=%.2f", f.russianLikeness, f.russianBits);
        out += likeness;
    }
    return out;
}

// Every candidate's set and reason, for the line of an undecided text.
std::string Reasons(const std::vector<Candidate> &candidates)
{
    std::string out;
    for (const Candidate &c : candidates) {
        if (!out.empty()) {
            out += "; ";
        }
        out += c.set;
        out += ": ";
        out += c.verdict == "no" ? c.reason : c.verdict;
    }
    return out;
}

// Bits by which the likeliest reading's letter pairs must cost less than
// every other's, and bits of each difference between the readings; and
// the most its pairs may cost each, in bits (on the tuning draw every
// reading so named cost 12 and less: pairs merely seen in its language's
// text are no evidence of it).
constexpr double kPairMargin = 12, kPairMarginPerDifference = 3, kPairMostBits = 13;
// Characters outside ASCII from which the pairs can tell: in fewer, one
// rare pair of another language (Turkish "ık" that windows-1257 reads as
// the Polish "żk") decides alone.
constexpr size_t kPairFewest = 16;

// The group whose reading's letter pairs, at the characters where the
// readings differ, cost the least by the margins above; null when any
// reading is not of a single-byte set, has no model, or differs in length.
const std::vector<const Possible *> *LikeliestByLetterPairs(const std::vector<std::vector<const Possible *>> &texts)
{
    for (const std::vector<const Possible *> &group : texts) {
        if (group[0]->reading == nullptr || group[0]->script < 0 ||
            group[0]->reading->text.size() != texts[0][0]->reading->text.size()) {
            return nullptr;
        }
    }
    const std::vector<uint32_t> &first = texts[0][0]->reading->text;
    if (size_t(std::count_if(first.begin(), first.end(), [](uint32_t c) { return c >= 0x80; })) < kPairFewest) {
        return nullptr;
    }
    std::vector<size_t> at; // the pairs that hold a character where the readings differ
    size_t differences = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const bool differ = std::any_of(texts.begin() + 1, texts.end(), [&](const std::vector<const Possible *> &g) {
            return g[0]->reading->text[i] != first[i];
        });
        if (differ) {
            ++differences;
            if (at.empty() || at.back() != i) {
                at.push_back(i);
            }
            at.push_back(i + 1);
        }
    }
    std::vector<double> costs;
    for (const std::vector<const Possible *> &group : texts) {
        const double cost = LetterPairCost(*group[0]->reading, at);
        if (cost < 0) {
            return nullptr;
        }
        costs.push_back(cost);
    }
    const size_t best = size_t(std::min_element(costs.begin(), costs.end()) - costs.begin());
    double second = -1;
    for (size_t g = 0; g < costs.size(); ++g) {
        if (g != best && (second < 0 || costs[g] < second)) {
            second = costs[g];
        }
    }
    const double margin = std::max(kPairMargin, kPairMarginPerDifference * double(differences));
    return second - costs[best] >= margin && costs[best] <= kPairMostBits * double(at.size()) ? &texts[best] : nullptr;
}

} // namespace

Detector::Detector(const qlcs_host::Plugin &plugin, const std::string &baseDir)
    : functions_(plugin.functions()), baseDir_(baseDir.empty() ? plugin.DefaultBaseDir() : baseDir)
{}

Detection Detector::Detect(const uint8_t *data, size_t n, bool complete) const
{
    if (n == 0) {
        return Named("ASCII", false, "no bytes"); // as every ASCII text reads: in any set
    }
    if (n >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        return IsWellFormedUtf8(data + 3, n - 3, complete) ? Named("UTF-8", true, "a UTF-8 byte-order mark")
                                                        : Undecided("a UTF-8 mark before text that is not UTF-8", true);
    }
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        return DecodesAsUtf16(data + 2, n - 2, complete, false)
                   ? Named("UTF-16LE", true, "a UTF-16LE byte-order mark")
                   : Undecided("a UTF-16LE mark before text that is not UTF-16", true);
    }
    if (n >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        return DecodesAsUtf16(data + 2, n - 2, complete, true)
                   ? Named("UTF-16BE", true, "a UTF-16BE byte-order mark")
                   : Undecided("a UTF-16BE mark before text that is not UTF-16", true);
    }
    const bool sevenBit = AsciiRun(data, n) == n;
    const bool nul = memchr(data, 0, n) != nullptr;
    if (nul || sevenBit) {
        // UTF-16 without a mark: its ASCII characters put NUL bytes in one
        // half of the units, or its Japanese reads as such in one order
        // only (a text all of whose bytes are 7-bit needs more kana).
        const size_t kana = sevenBit ? kUtf16SevenBitKanaPercent : kUtf16KanaPercent;
        const bool little =
            LooksLikeUtf16WithAscii(data, n, complete, false) || LooksLikeJapaneseUtf16(data, n, complete, false, kana);
        const bool big =
            LooksLikeUtf16WithAscii(data, n, complete, true) || LooksLikeJapaneseUtf16(data, n, complete, true, kana);
        if (little != big) {
            return Named(little ? "UTF-16LE" : "UTF-16BE", false, "UTF-16 in one byte order only");
        }
        if (little && big) {
            return Undecided("UTF-16 in either byte order");
        }
        if (nul) {
            return Undecided("NUL bytes, and not UTF-16");
        }
    }
    if (!sevenBit) {
        // (UTF-16 of Japanese without a mark has such bytes in its units.)
        const size_t at = ForeignControl(data, n);
        if (at != n && !LooksLikeJapaneseUtf16(data, n, complete, false, kUtf16KanaPercent) &&
            !LooksLikeJapaneseUtf16(data, n, complete, true, kUtf16KanaPercent)) {
            return Undecided("byte offset " + std::to_string(at) + ": control " + HexBytes(data + at, 1) +
                             ", which text does not hold");
        }
    }
    if (sevenBit) {
        if (HasHzShifts(data, n)) {
            return Undecided("the shifts of HZ (~{ ~})");
        }
        if (DecodesAsIso2022Jp(data, n, complete)) {
            return Named("ISO-2022-JP", false, "ISO-2022-JP designations");
        }
        if (HasIso2022Controls(data, n)) {
            return Undecided("the escapes or shifts of an ISO-2022 form other than ISO-2022-JP");
        }
        return Named("ASCII", false, "every byte below 80");
    }
    size_t sequences = 0;
    const bool utf8 = DecodesAsUtf8(data, n, complete, &sequences);
    if (utf8 && sequences >= kShortUtf8) {
        return Named("UTF-8", false, "every sequence well-formed UTF-8");
    }
    Detection d = ReadEightBit(data, n, complete);
    if (utf8) {
        // A few UTF-8 sequences happen in other sets' text too: UTF-8 only
        // when no other set could have meant the bytes.
        const bool other = std::any_of(d.candidates.begin(), d.candidates.end(),
                                       [](const Candidate &c) { return c.verdict != "no"; });
        if (other) {
            std::vector<Candidate> candidates = std::move(d.candidates);
            d = Undecided("well-formed UTF-8, but " + std::to_string(sequences) + " sequence" +
                          (sequences == 1 ? "" : "s") + " only, and " +
                          (d.decided() ? "it fits " + d.name : d.evidence));
            d.candidates = std::move(candidates);
            return d;
        }
        std::vector<Candidate> candidates = std::move(d.candidates);
        d = Named("UTF-8", false, "every sequence well-formed UTF-8, and no other set could be meant");
        d.candidates = std::move(candidates);
    }
    return d;
}

Detection Detector::ReadEightBit(const uint8_t *data, size_t n, bool complete) const
{
    std::vector<Candidate> candidates;
    std::vector<Reading> readings(std::size(kCandidates));
    std::vector<Possible> possible;
    size_t counts[128];
    size_t countsFrom = SIZE_MAX; // where `counts` start, once counted
    for (size_t k = 0; k < std::size(kCandidates); ++k) {
        const SetId set = kCandidates[k];
        Candidate c;
        c.set = InfoOf(set).shown;
        c.verdict = "no";
        if (InfoOf(set).layout != detect::Layout::SingleByte) {
            // Refused by its bytes alone: the set's table is not built for it.
            c.reason = StructureFault(set, data, n, complete);
            if (!c.reason.empty()) {
                candidates.push_back(std::move(c));
                continue;
            }
        }
        const CellTable &table = TableOf(functions_, baseDir_, set);
        if (!table.ok()) {
            return Undecided(table.error());
        }
        Reading &reading = readings[k];
        reading = Read(table, set, data, n, complete);
        if (!reading.whole) {
            c.reason = reading.fault;
            candidates.push_back(std::move(c));
            continue;
        }
        const Features features = Measure(reading);
        c.measures = Measures(reading, features);
        std::string why;
        if (LooksRight(reading, features, false, &why)) {
            if (InfoOf(set).layout == detect::Layout::SingleByte) {
                // Every single-byte set reads the rest from one count of its bytes.
                if (countsFrom != reading.judgedEnd) {
                    RestCounts(data, n, reading.judgedEnd, counts);
                    countsFrom = reading.judgedEnd;
                }
                ReadRestFromCounts(table, data, n, counts, &reading);
            } else {
                ReadRest(table, data, n, complete, &reading);
            }
            if (!reading.whole) {
                why = reading.fault;
            } else {
                const bool strict = LooksRight(reading, features, true, &why);
                c.verdict = strict ? "fits" : "could be";
                const char *name = InfoOf(set).answer;
                if (set == SetId::Uhc && reading.outsideEuc == 0 && !reading.outsideEucLater) {
                    name = "EUC-KR";
                }
                const bool singleByte = InfoOf(set).layout == detect::Layout::SingleByte;
                const Script script = InfoOf(set).script;
                possible.push_back({k, name, strict, singleByte ? int(script) : -1,
                                    script == Script::Latin ? LatinOddities(features) : ScriptOddities(features),
                                    &reading});
            }
        }
        c.reason = why;
        candidates.push_back(std::move(c));
    }
    const bool utf16Le = LooksLikeJapaneseUtf16(data, n, complete, false, kUtf16KanaPercent);
    const bool utf16Be = LooksLikeJapaneseUtf16(data, n, complete, true, kUtf16KanaPercent);
    if (utf16Le != utf16Be) {
        const char *name = utf16Le ? "UTF-16LE" : "UTF-16BE";
        candidates.push_back({name, "fits", "", ""});
        possible.push_back({candidates.size() - 1, name, true, -1, 0, nullptr});
    }
    // The distinct texts the possible readings give, each with the
    // readings that give it, in the order of preference.
    std::vector<std::vector<const Possible *>> texts;
    for (const Possible &p : possible) {
        bool placed = false;
        for (std::vector<const Possible *> &group : texts) {
            if (SameText(*group[0], p)) {
                group.push_back(&p);
                placed = true;
                break;
            }
        }
        if (!placed) {
            texts.push_back({&p});
        }
    }
    const auto named = [](const std::vector<const Possible *> &group) -> const Possible * {
        for (const Possible *p : group) {
            if (p->strict && p->name != nullptr) {
                return p;
            }
        }
        return nullptr;
    };
    const auto decide = [&](const Possible *p, const char *evidence) {
        candidates[p->candidate].verdict = "names it";
        Detection d = Named(p->name, false, evidence);
        d.candidates = std::move(candidates);
        return d;
    };
    const auto undecided = [&](std::string evidence) {
        Detection d = Undecided(std::move(evidence));
        d.candidates = std::move(candidates);
        return d;
    };
    if (texts.empty()) {
        return undecided(Reasons(candidates));
    }
    if (texts.size() == 1) {
        if (const Possible *p = named(texts[0])) {
            return decide(p, "the only reading that fits");
        }
        const Possible *first = texts[0][0];
        return undecided(std::string(first->strict ? "reads only as " : "could be ") +
                         candidates[first->candidate].set +
                         (first->strict ? ", which is not detected; " : ", too little to tell; ") +
                         Reasons(candidates));
    }
    // Of several single-byte readings in one script, the one without a
    // single oddity when every other has some: French read as
    // windows-1250 passes as Slovak with one stray word, read as
    // windows-1252 it has none; Ukrainian read as KOI8-R has box drawings
    // inside its words.
    const std::vector<const Possible *> *clean = nullptr;
    bool oneScript = true, oneClean = true;
    for (const std::vector<const Possible *> &group : texts) {
        oneScript = oneScript && group[0]->script >= 0 && group[0]->script == texts[0][0]->script;
        if (group[0]->oddities == 0) {
            oneClean = oneClean && clean == nullptr;
            clean = &group;
        }
    }
    if (oneScript && oneClean && clean != nullptr) {
        if (const Possible *p = named(*clean)) {
            return decide(p, "the only reading in its script without an odd word");
        }
    }
    // Of two readings in one script that differ where one reads letters
    // in words and the other signs, the one with the letters, when the
    // other has no letter of its own there: a Greek document with its
    // capitals Ά in windows-1253 (A2) or in ISO-8859-7 (B6), which the
    // other set reads as ’ or ¶.
    if (oneScript && texts.size() == 2 && texts[0][0]->reading != nullptr && texts[1][0]->reading != nullptr) {
        const Reading &a = *texts[0][0]->reading, &b = *texts[1][0]->reading;
        const size_t forA = LettersWhereTheOtherHasNone(a, b), forB = LettersWhereTheOtherHasNone(b, a);
        // (And only when it is the less odd of the two: Western text with
        // »PW«Word reads in ISO-8859-2 as the letters of ťPWŤWord.)
        const size_t win = forA != 0 ? 0 : 1;
        if ((forA == 0) != (forB == 0) && texts[win][0]->oddities < texts[1 - win][0]->oddities) {
            if (const Possible *p = named(texts[win])) {
                return decide(p, "the only reading whose letters stand in words where the other reads signs");
            }
        }
    }
    // Of single-byte readings that read the bytes as different text, the
    // one whose letter pairs where they differ are by far the likeliest in
    // a language of its script ("systèmes" against windows-1250's
    // "systčmes"). Only between readings that all could be text, and only
    // for one that says enough to be named.
    if (const std::vector<const Possible *> *group = LikeliestByLetterPairs(texts)) {
        if (const Possible *p = named(*group)) {
            return decide(p, "the only reading whose letter pairs are likely in its language");
        }
    }
    std::string sets;
    for (size_t i = 0; i < texts.size(); ++i) {
        sets += (i == 0 ? "" : i + 1 == texts.size() ? " and " : ", ") + candidates[texts[i][0]->candidate].set;
    }
    return undecided("could be " + sets + ", which read it differently; " + Reasons(candidates));
}

} // namespace qlcs_engine
