// Detection in order of certainty: the forms that name themselves first,
// then every reading of the 8-bit sets that decodes the whole text and
// looks like its language; one such reading (or several that give the
// same text) is the answer, anything else is undecided.
#include <qlcs/detect.hpp>

#include "cell_table.h"
#include "evidence.h"
#include "reading.h"
#include "unicode_forms.h"

#include <string.h>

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
// when readings give the same text.
const SetId kCandidates[] = {SetId::EucJp,       SetId::ShiftJis,    SetId::Uhc,         SetId::Gbk,
                             SetId::Big5,        SetId::Windows1252, SetId::Windows1250, SetId::Iso8859_2,
                             SetId::Windows1251, SetId::Koi8R,       SetId::Ibm850,      SetId::Ibm437};

struct Passed {
    const char *name;
    std::vector<uint32_t> text;
    bool latin;      // a reading of a Latin single-byte set
    size_t oddities; // what its check tolerated (LatinOddities)
};

bool IsLatinSet(SetId set)
{
    return set == SetId::Windows1252 || set == SetId::Windows1250 || set == SetId::Iso8859_2 || set == SetId::Ibm850 ||
           set == SetId::Ibm437;
}

// Of several Latin readings that pass, the one without a single oddity
// when every other has some: French read as windows-1250 passes as
// Slovak with one stray word, read as windows-1252 it has none.
const Passed *CleanestLatin(const std::vector<Passed> &passed)
{
    const Passed *clean = nullptr;
    for (const Passed &p : passed) {
        if (!p.latin) {
            return nullptr;
        }
        if (p.oddities == 0) {
            if (clean != nullptr) {
                return nullptr;
            }
            clean = &p;
        }
    }
    return clean != nullptr && clean->name != nullptr ? clean : nullptr;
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
        return DecodesAsUtf8(data + 3, n - 3, complete) ? Named("UTF-8", true, "a UTF-8 byte-order mark")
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
    bool sevenBit = true;
    for (size_t i = 0; i < n && sevenBit; ++i) {
        sevenBit = data[i] < 0x80;
    }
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
    if (sevenBit) {
        if (DecodesAsIso2022Jp(data, n, complete)) {
            return Named("ISO-2022-JP", false, "ISO-2022-JP designations");
        }
        if (HasIso2022Controls(data, n)) {
            return Undecided("the escapes or shifts of an ISO-2022 form other than ISO-2022-JP");
        }
        return Named("ASCII", false, "every byte below 80");
    }
    if (DecodesAsUtf8(data, n, complete)) {
        return Named("UTF-8", false, "every sequence well-formed UTF-8");
    }
    std::vector<Passed> passed;
    std::string refused;
    for (const SetId set : kCandidates) {
        const CellTable &table = TableOf(functions_, baseDir_, set);
        if (!table.ok()) {
            return Undecided(table.error());
        }
        Reading reading = Read(table, set, data, n, complete);
        std::string why;
        if (!reading.whole) {
            why = reading.fault;
        } else if (const Features features = Measure(reading); LooksRight(reading, features, &why)) {
            const char *name = set == SetId::Uhc && reading.outsideEuc == 0 ? "EUC-KR" : InfoOf(set).answer;
            bool same = false;
            for (const Passed &p : passed) {
                same = same || p.text == reading.text;
            }
            if (!same) {
                passed.push_back({name, std::move(reading.text), IsLatinSet(set), LatinOddities(features)});
            }
            continue;
        }
        if (set == SetId::EucJp || set == SetId::ShiftJis) {
            refused += (refused.empty() ? "" : "; ") + std::string(InfoOf(set).answer) + ": " + why;
        }
    }
    const bool utf16Le = LooksLikeJapaneseUtf16(data, n, complete, false, kUtf16KanaPercent);
    const bool utf16Be = LooksLikeJapaneseUtf16(data, n, complete, true, kUtf16KanaPercent);
    if (utf16Le != utf16Be) {
        passed.push_back({utf16Le ? "UTF-16LE" : "UTF-16BE", {}, false, 0});
    }
    if (passed.size() == 1 && passed[0].name != nullptr) {
        return Named(passed[0].name, false, "the only reading that fits");
    }
    if (const Passed *clean = CleanestLatin(passed)) {
        return Named(clean->name, false, "the only Latin reading without an odd word");
    }
    if (!passed.empty()) {
        const auto nameOf = [](const Passed &p) { return p.name != nullptr ? p.name : "a DOS code page"; };
        return Undecided(passed.size() == 1
                             ? std::string("reads only as ") + nameOf(passed[0])
                             : std::string("fits both ") + nameOf(passed[0]) + " and " + nameOf(passed[1]));
    }
    return Undecided(refused.empty() ? "no reading fits" : refused);
}

} // namespace qlcs_engine
