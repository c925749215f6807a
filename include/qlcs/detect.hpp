// Detection of a text's encoding: a name the converters accept, or
// "undecided" rather than a wrong guess.
//
//     qlcs_host::Plugin plugin(path);
//     qlcs_engine::Detector detector(plugin);
//     qlcs_engine::Detection d = detector.Detect(bytes, size, true);
//     if (d.decided()) { /* d.name: "EUC-JP", "windows-1251", ... */ }
//
// Answers, in order of certainty: a byte-order mark (UTF-8, UTF-16LE/BE),
// UTF-16 without one, ASCII, strictly valid UTF-8, ISO-2022-JP; then the
// double-byte sets (EUC-JP, Shift_JIS, EUC-KR or CP949, GBK, Big5) and the
// single-byte ones (Cyrillic: KOI8-R, KOI8-U, windows-1251, ISO-8859-5,
// IBM866; Latin: windows-1252, ISO-8859-15, windows-1250, ISO-8859-2,
// windows-1254, windows-1257, ISO-8859-13, IBM850, macintosh; Greek, Hebrew
// and Arabic: windows-1253, ISO-8859-7, windows-1255, ISO-8859-8,
// windows-1256, ISO-8859-6; Thai: IBM874). An 8-bit answer needs two
// things: the whole text reads in that set, every character checked against
// the converter's own table (as the plug-in reads each cell), and the
// reading looks like the language the set is for (kana in Japanese text,
// Hangul syllables between spaces in Korean, frequent characters in
// Chinese, Cyrillic letter frequencies and case, the letters of one Latin
// alphabet, the word forms and frequent letters of Greek, Hebrew and
// Arabic, the order of Thai's vowel signs). The language is judged on the
// text's first 65,536 characters (long runs of ASCII count as a few), so
// that a text gives the same answer at any size; the rest must read in the
// set all the same. A reading is named only when no other set (IBM437 too,
// read only to rule readings out) reads the same bytes as another text that
// could be meant: where two differing readings could both be right, or none
// says enough, the answer is undecided.
//
// The tables of the sets are compiled in (a test holds them the same as
// the plug-in's converters, cell by cell), made ready at the first
// detection that needs each, once per process, and shared by every
// Detector; Detect may be called on several threads at once. On a big
// text the judged part costs the same at any size and the rest is read
// at several hundred MB/s.
#ifndef QLCS_DETECT_HPP
#define QLCS_DETECT_HPP

#include <qlcs/host.hpp>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qlcs_engine {

// One set that detection read the text in, and what it found.
struct Candidate {
    std::string set; // "EUC-JP", "KOI8-U", ...
    // "names it" (its reading says enough and no other could be meant),
    // "fits" (says enough), "could be" (the text could be in it, too
    // little to name it), or "no".
    std::string verdict;
    std::string reason;   // for "no": the fault or the check that failed
    std::string measures; // what the checks counted ("kana=12 han=30 ..."), empty when nothing was read
};

struct Detection {
    // A name `qlconv -f` and the engine accept ("UTF-8", "Shift_JIS",
    // "EUC-KR", "windows-1252", ...), or empty when undecided.
    std::string name;
    bool byteOrderMark = false; // the text begins with one
    // One line of why, for messages: the evidence that decided, or what
    // was missing ("fits both EUC-JP and Big5", "byte offset 12: A3 AC is
    // not an EUC-JP character").
    std::string evidence;
    // The 8-bit sets tried, in the order they were tried; empty when the
    // answer came from the form of the bytes alone (a mark, UTF-8, ...).
    std::vector<Candidate> candidates;

    bool decided() const { return !name.empty(); }
};

class Detector {
public:
    // The plug-in's function table is copied (it keeps the library
    // loaded); its sets are opened with `baseDir`, by default the
    // plug-in's own directory.
    explicit Detector(const qlcs_host::Plugin &plugin, const std::string &baseDir = std::string());

    // data[0, n) is the start of a text, or all of it when `complete`: a
    // character cut off at the end is a fault only then.
    Detection Detect(const uint8_t *data, size_t n, bool complete) const;

private:
    // The readings of the 8-bit sets.
    Detection ReadEightBit(const uint8_t *data, size_t n, bool complete) const;

    qlcs_host::Functions functions_;
    std::string baseDir_;
};

} // namespace qlcs_engine

#endif // QLCS_DETECT_HPP
