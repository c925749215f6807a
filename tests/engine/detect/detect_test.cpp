// Detection: the fixtures through the library, --detect and -f auto; every
// EUC-JP and Shift_JIS cell against the converter's own answer; and
// --in-place -f auto over a mixed directory.
#include "qlconv_helpers.h"

#include "cell_table.h"
#include "byterules/scalar_codec.h"

#include <qlcs/detect.hpp>
#include <qlcs/engine.hpp>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

// The macro comes from the build, so the tests find the fixtures whatever directory they run in.
// The trailing slash matters, because file names are appended to this string directly.
const std::string kDetectFixtures = std::string(QLCS_SOURCE_DIR) + "/tests/engine/detect/fixtures/";

// One text file with the answer expected for it. An answer other than "undecided" does double
// duty: tests compare it with the detector's name and also pass it to -f for the reference
// conversion, so it must be spelled exactly as both know it.
struct Fixture {
    const char *file;
    const char *answer; // or "undecided"
};

// What each fixture must come out as (fixtures/make_fixtures.py writes them).
const Fixture kFixtures[] = {
    {"korean.euc_kr.txt", "EUC-KR"},
    {"korean-uhc.cp949.txt", "CP949"},
    {"chinese.gbk.txt", "GBK"},
    {"traditional.big5.txt", "Big5"},
    {"russian.koi8_r.txt", "KOI8-R"},
    {"russian.cp1251.txt", "windows-1251"},
    {"french.cp1252.txt", "windows-1252"},
    {"polish.cp1250.txt", "windows-1250"},
    {"polish.iso8859_2.txt", "ISO-8859-2"},
    {"japanese.euc_jp.txt", "EUC-JP"},
    {"japanese.shift_jis.txt", "Shift_JIS"},
    {"japanese.utf-16-le.txt", "UTF-16LE"},
    // Greek, Hebrew, Arabic, Thai and the siblings of the sets above. Where
    // two sets read a text alike (Hebrew without points in windows-1255 and
    // ISO-8859-8), the first of them is the answer.
    {"greek.cp1253.txt", "windows-1253"},
    {"greek-capitals.iso8859_7.txt", "ISO-8859-7"},
    {"hebrew.cp1255.txt", "windows-1255"},
    {"hebrew.iso8859_8.txt", "windows-1255"},
    {"arabic.cp1256.txt", "windows-1256"},
    {"arabic.iso8859_6.txt", "ISO-8859-6"},
    {"thai.tis_620.txt", "IBM874"},
    {"ukrainian.koi8_u.txt", "KOI8-U"},
    {"ukrainian.cp1251.txt", "windows-1251"},
    {"russian.cp866.txt", "IBM866"},
    {"russian.iso8859_5.txt", "ISO-8859-5"},
    {"turkish.cp1254.txt", "windows-1254"},
    {"lithuanian.cp1257.txt", "windows-1257"},
    {"french-euro.iso8859_15.txt", "ISO-8859-15"},
    {"german.cp850.txt", "IBM850"},
    {"german.mac_roman.txt", "macintosh"},
    {"vietnamese.cp1258.txt", "windows-1258"},
    // Never Japanese, nor anything else they are not.
    {"apostrophes.cp1252.txt", "undecided"},
    {"stray-byte.ascii.txt", "undecided"},
    {"jisx0213.euc_jis_2004.txt", "undecided"},
    {"iso2022kr.txt", "undecided"},
};

// Gives the tests one shared plug-in object. Callers that need a clear failure assert ok() on it
// first and print error().
qlcs_host::Plugin &LoadedPlugin()
{
    // A static local is built on the first call and kept until the program exits, so the detectors
    // and converters made from it in the tests don't outlive it and the plug-in is opened once.
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

// Spells bytes as two hex digits and a space each, so A4 B3 becomes "A4 B3 " with the space at the
// end. Comparing and printing in this form keeps failure messages readable when the bytes are not
// valid text.
std::string Hex(const std::string &bytes)
{
    std::string out;
    // Room for two digits, the space and the terminating NUL.
    char byte[4];
    // The loop variable is unsigned char so that bytes from 0x80 up don't turn negative where char
    // is signed; a sign-extended value would print as more than two digits.
    for (const unsigned char b : bytes) {
        snprintf(byte, sizeof byte, "%02X ", unsigned(b));
        out += byte;
    }
    return out;
}

// Turns a detection into the word used in the tables, so that decided and undecided results can be
// compared with one string comparison. The name is used only when decided() holds.
std::string Answer(const qlcs_engine::Detection &d) { return d.decided() ? d.name : "undecided"; }

// ASCII lines of exactly `n` bytes.
std::string AsciiLines(size_t n)
{
    // Whole lines are added until there are at least n bytes, then the text is cut to n - 1 and
    // closed with a newline. For n = 40 the lines are 25 and 26 bytes long; the 51 bytes are cut
    // to 39 and the newline makes 40. n must be at least 1, since n - 1 would wrap around for 0.
    std::string text;
    while (text.size() < n) {
        // The number in each line is the byte offset at which that line starts: 0, then 25, then
        // 51.
        text += "plain ASCII text, line " + std::to_string(text.size()) + "\n";
    }
    text.resize(n - 1);
    return text + "\n";
}


// Runs the library call on each fixture twice: on the whole file, where the answer must be the
// table's, and on its first half.
TEST(Detect, EachFixtureThroughTheCall)
{
    ASSERT_TRUE(LoadedPlugin().ok()) << LoadedPlugin().error();
    const qlcs_engine::Detector detector(LoadedPlugin());
    for (const Fixture &f : kFixtures) {
        const std::string bytes = ReadFile(kDetectFixtures + f.file);
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
        // The last argument tells the detector whether the bytes are the complete text. It is true
        // for the whole file and false for the half below, where more text would follow.
        const qlcs_engine::Detection d = detector.Detect(data, bytes.size(), true);
        EXPECT_EQ(Answer(d), f.answer) << f.file << ": " << d.evidence;
        // The start of a text, when it decides, decides the same.
        const qlcs_engine::Detection start = detector.Detect(data, bytes.size() / 2, false);
        // Half a text may be too little to decide, and the cut may fall inside a character, so an
        // undecided half is accepted. What fails is a half that names a different set from the one
        // the whole text names.
        if (start.decided() && d.decided()) {
            EXPECT_EQ(start.name, d.name) << f.file << " (first half): " << start.evidence;
        }
    }
}

// The same table through the command line: one --detect run over all the files, then one -f auto
// run for each file.
TEST(Detect, EachFixtureThroughDetectAndAuto)
{
    std::vector<std::string> args = {"--detect"};
    std::string expected;
    for (const Fixture &f : kFixtures) {
        args.push_back(kDetectFixtures + f.file);
        // The path just pushed is reused for the expected line, so the expected output follows the
        // order of the arguments: path, colon, answer, one line for each file.
        expected += args.back() + ": " + f.answer + "\n";
    }
    const ProcessResult detected = Qlconv(args);
    // Undecided files are among the arguments and the status is still 0: for --detect, "undecided"
    // is an answer and not a failure.
    EXPECT_EQ(detected.status, 0) << detected.err;
    EXPECT_EQ(detected.out, expected);
    for (const Fixture &f : kFixtures) {
        const std::string path = kDetectFixtures + f.file;
        // Built by push_back: GCC 12 at -O3 warns falsely (-Warray-bounds)
        // on this initializer list of strings.
        std::vector<std::string> autoArgs = {"-f", "auto", "-t", "UTF-8"};
        autoArgs.push_back(path);
        const ProcessResult automatic = Qlconv(autoArgs);
        // The std::string makes this a comparison of characters; comparing two const char pointers
        // would compare addresses.
        if (std::string(f.answer) == "undecided") {
            EXPECT_EQ(automatic.status, 1) << f.file;
            // Nothing may reach the output when the source is unknown, or a caller could take half
            // a conversion for a whole one.
            EXPECT_EQ(automatic.out, "") << f.file;
            // The line ends with the detector's own evidence.
            const std::string bytes = ReadFile(path);
            // Runs the library on the same complete bytes to get the evidence text. The message is
            // then compared in full, so the program and the library must give the same reasons
            // word for word.
            const qlcs_engine::Detection d =
                qlcs_engine::Detector(LoadedPlugin())
                    .Detect(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), true);
            // Without this check an empty evidence would still match, as a message ending in "()".
            ASSERT_FALSE(d.evidence.empty()) << f.file;
            EXPECT_EQ(automatic.err, "qlconv: cannot tell the encoding of " + path + "; name the source with -f (" +
                                         d.evidence + ")\n");
        } else {
            // The reference is the same file converted with its encoding named. Detection must
            // change nothing but who names the source.
            const ProcessResult named = Qlconv({"-f", f.answer, "-t", "UTF-8", path});
            EXPECT_EQ(automatic.status, 0) << f.file << ": " << automatic.err;
            EXPECT_EQ(automatic.out, named.out) << f.file;
        }
    }
}

// A text gives the answer of its text at any size: each fixture repeated to
// 300 KB and 3 MB, alone and after 2 MB of ASCII, comes out as the
// fixture does, through the call and through --detect (which judges the
// first block of the file).
TEST(Detect, AnySizeGivesTheAnswerOfItsText)
{
    // Expected answers here come from the detector's own reading of a single copy, so the test
    // checks that size doesn't matter, while the fixture table checks that the answer is right.
    const qlcs_engine::Detector detector(LoadedPlugin());
    const char *const texts[] = {"japanese.euc_jp.txt",  "japanese.shift_jis.txt", "korean.euc_kr.txt",
                                 "chinese.gbk.txt",      "traditional.big5.txt",   "russian.koi8_r.txt",
                                 "french.cp1252.txt",    "polish.iso8859_2.txt"};
    Scratch scratch;
    for (const char *file : texts) {
        const std::string one = ReadFile(kDetectFixtures + file);
        const std::string answer = Answer(
            detector.Detect(reinterpret_cast<const uint8_t *>(one.data()), one.size(), true));
        // An undecided single copy would let the larger texts pass by being undecided too.
        ASSERT_NE(answer, "undecided") << file;
        // 3 MB and the long ASCII start through the call for the first two
        // texts only: the sanitizer builds are slow on megabytes.
        const bool big = file == texts[0] || file == texts[1];
        // The sizes are 307200 and 3145728 bytes. For a text that is not big the loop below never
        // runs at the larger size, which leaves the string empty, and the empty string is skipped
        // further down.
        for (const size_t size : {size_t(300) << 10, size_t(3) << 20}) {
            std::string text;
            while (text.size() < size && (big || size < (size_t(1) << 20))) {
                // Whole copies only, so no character is cut and the text ends a little past the
                // wanted size.
                text += one;
            }
            for (const bool asciiStart : {false, true}) {
                // Skips the larger size and the ASCII start for texts that are not big. The first
                // two texts thus get four calls each and the other six get one each, 14 in all.
                if (text.empty() || (asciiStart && !big)) {
                    continue;
                }
                // Here the first non-ASCII byte lies 2097152 bytes in, so a detector that looked
                // only at the start would answer ASCII.
                const std::string whole = asciiStart ? AsciiLines(size_t(2) << 20) + text : text;
                const qlcs_engine::Detection d =
                    detector.Detect(reinterpret_cast<const uint8_t *>(whole.data()), whole.size(), true);
                EXPECT_EQ(Answer(d), answer) << file << " at " << whole.size() << ": " << d.evidence;
            }
        }
        std::string text;
        // The flag in the condition keeps the other six texts from building 3 MB that the check
        // below would throw away.
        while (text.size() < (size_t(3) << 20) && big) {
            text += one;
        }
        if (!big) {
            continue;
        }
        // Only the two big texts are written to disk and judged by the program.
        const std::string path = scratch.File("big", text);
        EXPECT_EQ(Qlconv({"--detect", path}).out, path + ": " + answer + "\n") << file;
    }
}

// A text given as bytes in the source. The bytes are a std::string and not a C string because
// several rows hold NUL bytes; the description appears only in failure messages.
struct Case {
    const char *what;
    std::string bytes;
    const char *answer; // or "undecided"
};

// Texts that other detectors and earlier rules named wrongly, and one row
// for each rule that keeps an answer from being wrong.
std::vector<Case> Cases()
{
    // Each literal is given with its byte count, because the constructor without one would stop at
    // the first NUL; a count must match its literal when a row is edited. Some literals are split
    // in two, as in "\xE7" "e metin", because a hex escape takes in every hex digit that follows
    // it, and "\xE7e" would be read as one escape.
    std::vector<Case> cases = {
        // Bytes that are not text, and text that looks like another set's.
        {"ASCII with one NUL byte", std::string("plain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain \x00more text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text", 920), "undecided"},
        {"ASCII with one NUL byte at an odd offset", std::string("plain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain text line with words\x0Aplain t\x00more text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore text\x0Amore tex", 920), "undecided"},
        {"a short PDF", std::string("%PDF-1.4\x0A%\xE2\xE3\xCF\xD3\x0A" "1 0 obj\x0A<</Length 9>>stream\x0Ax\x9C\x03\x00\x00\x00\x00\x01\x0A" "endstream\x0A", 62), "undecided"},
        {"a PDF stream without NUL", std::string("%PDF-1.4\x0A%\xE2\xE3\xCF\xD3\x0Astream\x0A" "D \x82<\xFD\xE6\xF1\xC2k0\xF9\x0E\xC7\xDD\x01\xE4\x88u4\xA2\x0F\x0B\x04\xC3n\xD8\x0Eq\xE0\xFDw\xB0vp\xEB\x94\x0B\xD5" "3_\x97=\xAA\xD8" "a\x9B\x91\xFF\xC9\x11\xF5|\xCE\xD4X\xBB\xBF,\xE0" "7S\xC9\xBD\xFA\x0F\xF0\x16\x9D\xC9WVt\x06" "fv\xCF\xB0\xB4\xEB\x89\x02\xC4" "Bi\xDA\x1C\xF6\xBA" "f\xD3\xF8\xB6\xD4\xB1\xA9\xEA\x0EuZ\x5C.\x82\x10$*\x08\xE7\x07\x8F\x7F\x89" "8^\xB0\x94#UQ\x0A" "endstream\x0A", 151), "undecided"},
        {"Western text between the control bytes of a record", std::string("\x02" "Le syst\xE8me est tr\xE8s r\xE9pandu, d\xE9j\xE0 pr\xEAt\x03\x17", 41), "undecided"},
        {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x82V\x8B\x96\xE8\xA4\xFE\xF2:\x0C\x9F\xC5\xAF\xD7`\x84" "7\x81k\xDD\x0As\x09\xCBJ\x12R\xE4\xDAp\xE6r\x0F\xCA\xA4\xDA\x1E\x98@l\x18\x9C$'\x9E\x98Q\xD5\x81" "B\x04\x13o\xEBW\x13\xC1" "f\xB1" "2i\xDD" "c\xFC" "5\xC7\x97\xFF\x08\xA6\xCD\x90\x09Pf\xA7" "E\xAD\xDBm\x88" "1\xC2\xB0\xF8x!\x14+DVUm\x89\xAA\x82\xBC\xAD\xAE:\x95x\xFA" "E5\xA4\x14\xD0%\xC2K@\xAE:\xC1'r)\x88\xBA", 130), "undecided"},
        {"PNG", std::string("\x89PNG\x0D\x0A\x1A\x0A\x00\x00\x00\x0DIHDR\x00\x00\x00\x10\x00\x00\x00\x10\x08\x02\x00\x00\x00\x90\x91h6\x97:\xEA\x8D" "7\x17\x97\x06\x07.\xD3:\x14`z\xD7R;\xE6U{Q4\xDE\xC1\x96\x81\xF4\xA1" "3j\xA2\x14\x0D\x05\x97\xA3\xE6\xC8\xA0\xCC  \xA2\xE9" "9\x80n\xF0\xB6\x84]j\x9D" "e~\xB8)\x8F-", 93), "undecided"},
        {"an office document (zip)", std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00[Content_Types].xml\xE5.\xADt\xC7\x9D\x15\xA7_\xA2\x9B}\xAB" "3/}p\x0A|\xCD%\x89$&\x0B\x05\x94\xB7\xFC\xF0N3\xA7'X[LH\xA3\x9C" "6\x96@iH\x10\xA1i[\x99\xDDP\x18~\x81 \xE4\xDC\x80\xE0\xE8\x05\xCA\xADW\x84\xF8\x0C\xD5\x09\x1F\xB5" "F@F\x84\x8D\xCB\xCDX-w\xF8\x03Z\xA2\xE0sz\xA0\xFD\xF5s\xD3\xAC\x8Cp\x18$\xBCQh\x9F\x98\x99\xBET\xED+\x3F\xC1ZO\x80\xDAo\x1A\xFD\xC9\xB2", 153), "undecided"},
        {"Korean with jamo in EUC-KR (EUC-JP reads kana)", std::string("\xC1\xF8\xC2\xA5\xA1\xA6\xA4\xBB\xA4\xBB\xA4\xBB \xC1\xF8\xC2\xA5\xA1\xA6", 19), "undecided"},
        {"Korean chat with jamo in EUC-KR", std::string("\xBE\xC6 \xC1\xF8\xC2\xA5 \xBF\xF4\xB0\xDC \xA4\xBB\xA4\xBB\xA4\xBB \xC1\xF8\xC2\xA5\xA1\xA6", 26), "undecided"},
        {"short Big5 (EUC-JP reads kana)", std::string("\xBE\xC7\xB2\xDF\xA4\xA4\xA4\xE5", 8), "undecided"},
        {"short GBK", std::string("\xBB\xDD\xC6\xD5", 4), "undecided"},
        {"Japanese and Korean in EUC-KR", std::string("\xAA\xB3\xAA\xEC\xAA\xCF\xEC\xED\xDC\xE2\xE5\xDE\xAA\xC7\xAA\xB9\xA1\xA3\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4 \xBF\xA9\xB7\xAF\xBA\xD0.", 36), "undecided"},
        {"UTF-8 with emoji and symbols", std::string("Hello \xF0\x9F\x98\x80 world \xE2\x98\x85 \xE2\x99\xA5 \xE2\x86\x92 \xE2\x9C\x93\x0A", 33), "UTF-8"},
        {"Shift_JIS with symbols", std::string("\x81\x9A\x90V\x90\xBB\x95i\x82\xCC\x82\xA8\x92m\x82\xE7\x82\xB9\x81\x9A \x81\xA6\x8F\xDA\x82\xB5\x82\xAD\x82\xCD\x82\xB1\x82\xBF\x82\xE7\x81\xA8", 39), "Shift_JIS"},
        {"EUC-KR with symbols", std::string("\xA1\xDA \xBB\xF5\xB7\xCE\xBF\xEE \xC1\xA6\xC7\xB0 \xBE\xC8\xB3\xBB \xA1\xDA \xA1\xD8 \xC0\xDA\xBC\xBC\xC7\xD1 \xB3\xBB\xBF\xEB\xC0\xBA \xBF\xA9\xB1\xE2 \xA1\xE6", 47), "undecided"},
        {"one GBK character whose bytes are UTF-8", std::string("\xC2\xB6", 2), "undecided"},
        {"a cp866 word whose bytes are UTF-8", std::string("\xE2\xA8\xAF", 3), "undecided"},
        {"HZ", std::string("This sentence is in ASCII.\x0AThe next sentence is in GB.~{<:Ky2;S{#,NpJ)l6HK!#~}Bye.\x0A", 83), "undecided"},
        {"Ukrainian in KOI8-U", std::string("\xF0\xD2\xC9\xD7\xA6\xD4, \xD1\xCB \xD3\xD0\xD2\xC1\xD7\xC9\x3F \xE3\xC5 \xD5\xCB\xD2\xC1\xA7\xCE\xD3\xD8\xCB\xC9\xCA \xD4\xC5\xCB\xD3\xD4 \xDA \xCC\xA6\xD4\xC5\xD2\xC1\xCD\xC9 \xA6, \xA7, \xA4 \xD4\xC1 \xAD.", 64), "KOI8-U"},
        {"Ukrainian in KOI8-U, capitals", std::string("\xEB\xC9\xA7\xD7 - \xD3\xD4\xCF\xCC\xC9\xC3\xD1 \xF5\xCB\xD2\xC1\xA7\xCE\xC9. \xB7\xD6\xC1\xCB \xA7\xD3\xD4\xD8 \xD1\xC2\xCC\xD5\xCB\xC1.", 41), "undecided"},
        {"ISO-8859-15 with the euro and oe", std::string("Le prix est de 10 \xA4 pour un c\xBDur d'\xBDuf.", 39), "undecided"},
        {"ISO-8859-15 with the euro", std::string("Prix : 25 \xA4, livraison 5 \xA4.", 27), "undecided"},
        {"Turkish in windows-1254", std::string("T\xFCrk\xE7" "e metin: \xFE" "ehir, a\xF0" "a\xE7, \xFD\xFE\xFDk, g\xF6\xF0\xFCs, \xDDstanbul'da g\xFCzel bir g\xFCn.", 66), "windows-1254"},
        {"Turkish in ISO-8859-9", std::string("Bu bir deneme yaz\xFDs\xFD" "d\xFDr. \xDEu an \xE7" "al\xFD\xFE\xFDyoruz, \xF0 \xFE \xFD harfleri var.", 63), "undecided"},
        {"French with guillemets (ISO-8859-2 reads T with caron)", std::string("Il a dit \xAB" "Bonjour\xBB et \xAB" "D\xE9marrer\xBB.", 33), "undecided"},
        {"guillemets alone", std::string("\xABOui\xBB \xABNon\xBB \xABPeut-\xEAtre\xBB", 23), "undecided"},
        {"German in Mac Roman", std::string("Gr\x9A\xA7" "e f\x9Fr \x86" "berg\x8Ange, sch\x9An da\xA7 B\x9F" "cher", 37), "macintosh"},
        {"short German in Mac Roman", std::string("\x86" "ber die Gr\x9A\xA7" "e", 14), "undecided"},
        // Each safety rule: the row fails when the rule is taken out.
        {"two clean Latin readings (windows-1250 and ISO-8859-2)", std::string("Mal\xE9 \xBEudia \xBEij\xFA v ve\xBEk\xFD" "ch m\xE9st\xE1" "ch, \xBE" "e s\xFA \xFAplne \xE1no", 50), "undecided"},
        {"Korean with a syllable only CP949 holds", std::string("\xB5\xA5\xBA\xF1\xBE\xC8\xC0\xBA \xC0\xDA\xC0\xAF \xBF\xEE\xBF\xB5\xC3\xBC\xC1\xA6\xC0\xD4\xB4\xCF\xB4\xD9. \xC6\xD0\xC5\xB0\xC1\xF6\xB8\xA6 \xBC\xB3\xC4\xA1\xC7\xCF\xB7\xC1\xB8\xE9 \xB4\xD9\xC0\xBD \xB8\xED\xB7\xC9\xC0\xBB \xBB\xE7\xBF\xEB\xC7\xCF\xBD\xCA\xBD\xC3\xBF\xC0.\x0A\xB5\xA5\xBA\xF1\xBE\xC8\xC0\xBA \xC0\xDA\xC0\xAF \xBF\xEE\xBF\xB5\xC3\xBC\xC1\xA6\xC0\xD4\xB4\xCF\xB4\xD9. \xC6\xD0\xC5\xB0\xC1\xF6\xB8\xA6 \xBC\xB3\xC4\xA1\xC7\xCF\xB7\xC1\xB8\xE9 \xB4\xD9\xC0\xBD \xB8\xED\xB7\xC9\xC0\xBB \xBB\xE7\xBF\xEB\xC7\xCF\xBD\xCA\xBD\xC3\xBF\xC0.\x0A\xB5\xA5\xBA\xF1\xBE\xC8\xC0\xBA \xC0\xDA\xC0\xAF \xBF\xEE\xBF\xB5\xC3\xBC\xC1\xA6\xC0\xD4\xB4\xCF\xB4\xD9. \xC6\xD0\xC5\xB0\xC1\xF6\xB8\xA6 \xBC\xB3\xC4\xA1\xC7\xCF\xB7\xC1\xB8\xE9 \xB4\xD9\xC0\xBD \xB8\xED\xB7\xC9\xC0\xBB \xBB\xE7\xBF\xEB\xC7\xCF\xBD\xCA\xBD\xC3\xBF\xC0.\x0A\xA1" "A", 230), "CP949"},
        // Greek, Hebrew, Arabic, Thai and short Cyrillic: each row fails when its rule is taken out.
        {"Hebrew cut inside a word (Greek reads it with no accent in its long words)", std::string("\xE4\xEC\xEB\xF0\xE5 \xE4\xE9\xE5\xED \xEC\xE8\xE9\xE9\xEC \xE1\xF4", 19), "windows-1255"},
        {"Greek with its capital alpha with tonos in windows-1253 and an odd word, as in both readings", std::string("\xCF \xF6\xDF\xEB\xEF\xF2 \xEC\xEF\xF5 \xEA\xE9 \xEF \xDC\xED\xE8\xF1\xF9\xF0\xFC\xF2 \xF4\xEF\xF5 \xEC\xDD\xED\xEF\xF5\xED \xF0\xEF\xEB\xEB\xDC \xF7\xF1\xFC\xED\xE9\xE1 \xEA\xEF\xED\xF4\xDC \xF3\xF4\xE7\xED \xA2\xED\xF9 \xD3\xFD\xF1\xEF, \xE4\xDF\xF0\xEB\xE1 \xF3\xF4\xEF\xED \xA2\xE3\xE9\xEF \xCD\xE9\xEA\xFC\xEB\xE1\xEF, \xFC\xF0\xF9\xF2 \xEA\xE1\xE9 \xE7 \xEF\xE9\xEA\xEF\xE3\xDD\xED\xE5\xE9\xE1.", 118), "windows-1253"},
        {"Greek with its capital alpha with tonos in ISO-8859-7 and an odd word, as in both readings", std::string("\xCF \xF6\xDF\xEB\xEF\xF2 \xEC\xEF\xF5 \xEA\xE9 \xEF \xDC\xED\xE8\xF1\xF9\xF0\xFC\xF2 \xF4\xEF\xF5 \xEC\xDD\xED\xEF\xF5\xED \xF0\xEF\xEB\xEB\xDC \xF7\xF1\xFC\xED\xE9\xE1 \xEA\xEF\xED\xF4\xDC \xF3\xF4\xE7\xED \xB6\xED\xF9 \xD3\xFD\xF1\xEF, \xE4\xDF\xF0\xEB\xE1 \xF3\xF4\xEF\xED \xB6\xE3\xE9\xEF \xCD\xE9\xEA\xFC\xEB\xE1\xEF, \xFC\xF0\xF9\xF2 \xEA\xE1\xE9 \xE7 \xEF\xE9\xEA\xEF\xE3\xDD\xED\xE5\xE9\xE1.", 118), "ISO-8859-7"},
        {"a Greek heading in capitals (KOI8-R reads small Russian letters)", std::string("\xD0\xD1\xCF\xC5\xC9\xC4\xCF\xD0\xCF\xC9\xC7\xD3\xC7 \xC3\xC9\xC1 \xD4\xCF \xD3\xD5\xD3\xD4\xC7\xCC\xC1", 28), "undecided"},
        {"Greek in ISO-8859-7 with an elided word (windows-1253 reads a capital after its small letters)", std::string("\xD0\xDE\xE3\xE1 \xE1\xF0\xA2 \xF4\xEF \xF3\xF0\xDF\xF4\xE9 \xF3\xF4\xE7\xED \xE1\xE3\xEF\xF1\xDC \xEA\xE1\xE9 \xE5\xDF\xE4\xE1 \xF4\xEF\xF5\xF2 \xF6\xDF\xEB\xEF\xF5\xF2 \xEC\xEF\xF5 \xE5\xEA\xE5\xDF.", 59), "undecided"},
        {"Hebrew that Greek reads with few of its frequent letters", std::string("\xE4\xFA\xE5\xEB\xF0\xE4 \xF7\xE5\xF8\xE0\xFA \xE0\xFA \xE4\xF7\xE5", 19), "windows-1255"},
        {"Russian in KOI8-R that windows-1256 reads with few of Arabic's frequent letters", std::string("\xED\xD9 \xD3\xC5\xC7\xCF\xC4\xCE\xD1 \xD0\xCF\xDB\xCC\xC9 \xC7\xD5\xCC\xD1\xD4\xD8 \xD7 \xD0\xC1\xD2\xCB, \xC9 \xD4\xC1\xCD \xC2\xD9\xCC\xCF \xCF\xDE\xC5\xCE\xD8 \xD4\xC9\xC8\xCF.", 54), "KOI8-R"},
        {"kana in EUC-JP that windows-1256 reads as signs and one letter", std::string("\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA\xA4\xAB\xA4\xAD\xA4\xAF\xA4\xB1\xA4\xB3\x0A", 21), "EUC-JP"},
        {"a Japanese greeting in EUC-JP (IBM874 reads consonants without a vowel)", std::string("\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF", 10), "EUC-JP"},
        {"German with quotation marks beside an ellipsis", std::string("Mit \xBB" "copy\x85\xAB und \xBBreplace\x85\xAB wird die Datei \xFC" "ber die Gr\xF6\xDF" "e ge\xE4ndert.", 66), "windows-1252"},
        {"four German letters in windows-1252", std::string("Die Stra\xDF" "e f\xFChrt \xFC" "ber den Flu\xDF.\x0A", 32), "windows-1252"},
        {"a short Russian sentence further from Russian's letter frequencies", std::string("\xC2\xFB\xE1\xE5\xF0\xE8\xF2\xE5 \xFF\xE7\xFB\xEA \xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xE0.", 25), "windows-1251"},
        {"Turkish cut inside a word (windows-1258 reads its letters as Vietnamese ones, with no tone mark)", std::string("\xF0\xFD, yaz\xFDn\xFDn ortas\xFD", 18), "undecided"},
        {"Italian in windows-1252 (windows-1258 reads its grave vowels as tone marks after consonants)", std::string("Perch\xE9 la citt\xE0 \xE8 pi\xF9 bella cos\xEC, per\xF2 non c'\xE8 tempo.", 53), "windows-1252"},
        {"Vietnamese without a tone mark (windows-1252 reads it as Portuguese)", std::string("\xF4ng \xE3n c\xF5m b\xEAn", 14), "undecided"},
        {"French whose grave e windows-1250 reads as c with caron (letter pairs)", std::string("Les syst\xE8mes d\xE9" "crits sont g\xE9r\xE9s par le syst\xE8me de fichiers d\xE9" "fini : les r\xE9pertoires cr\xE9\xE9s, les fichiers copi\xE9s et les liens cr\xE9\xE9s sont v\xE9rifi\xE9s apr\xE8s chaque \xE9tape.", 163), "windows-1252"},
        {"Turkish whose dotless i windows-1257 reads as z with dot, in pairs Polish hardly writes", std::string("Yay\xFD" "c\xFD bilgiler verilir, d\xFCzeltme hen\xFCz", 39), "undecided"},
        {"Turkish cut after a dotless i that windows-1257 reads as the z with dot of Polish pairs", std::string("\xFDk betiklerden y\xFCr\xFCt\xFClen", 24), "undecided"},
        {"Czech ending in its lone c with caron (windows-1252 reads the Italian word e with grave)", std::string("Star\xE1 d\xE9lka je stejn\xE1 jako \xE8", 28), "undecided"},
        {"sixteen Russian letters in windows-1251", std::string("\xD1\xED\xE0\xF7\xE0\xEB\xE0 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2", 17), "windows-1251"},
        {"ISO-2022-JP ending inside a double-byte character", std::string("\x1B$B$\x22$", 6), "undecided"},
        {"ISO-2022-JP", std::string("\x1B$B$\x22$$\x1B(B", 10), "ISO-2022-JP"},
        {"two bytes of UTF-8 outside the common blocks", std::string("\xD4\xB1", 2), "undecided"},
        {"a word of UTF-8 outside the common blocks", std::string("\xD4\xB2\xD5\xA1\xD6\x80\xD6\x87", 8), "undecided"},
        {"a UTF-8 mark before bytes that are not UTF-8", std::string("\xEF\xBB\xBF\xFF", 4), "undecided"},
        {"a UTF-8 mark before UTF-8 outside the common blocks", std::string("\xEF\xBB\xBF\xD4\xB1", 5), "UTF-8"},
        {"kanji with few kana", std::string("\xC6\xFC\xCB\xDC\xB8\xEC\xCA\xB8\xBE\xCF\xBA\xA3\xC6\xFC\xC5\xB7\xB5\xA4\xC5\xEC\xB5\xFE\xC2\xE7\xB3\xD8\xC0\xE8\xC0\xB8\xB3\xD8\xC0\xB8\xBB\xFE\xB4\xD6\xC5\xC5\xCF\xC3\xB2\xF1\xBC\xD2\xBB\xC5\xBB\xF6\xBF\xB7\xCA\xB9\xC6\xFC\xCB\xDC\xB8\xEC\xCA\xB8\xBE\xCF\xBA\xA3\xC6\xFC\xC5\xB7\xB5\xA4\xC5\xEC\xB5\xFE\xC2\xE7\xB3\xD8\xC0\xE8\xC0\xB8\xB3\xD8\xC0\xB8\xBB\xFE\xB4\xD6\xC5\xC5\xCF\xC3\xB2\xF1\xBC\xD2\xBB\xC5\xBB\xF6\xBF\xB7\xCA\xB9\xC6\xFC\xCB\xDC\xB8\xEC\xCA\xB8\xBE\xCF\xBA\xA3\xC6\xFC\xC5\xB7\xB5\xA4\xC5\xEC\xB5\xFE\xC2\xE7\xB3\xD8\xC0\xE8\xC0\xB8\xB3\xD8\xC0\xB8\xBB\xFE\xB4\xD6\xC5\xC5\xCF\xC3\xB2\xF1\xBC\xD2\xBB\xC5\xBB\xF6\xBF\xB7\xCA\xB9\xA4\xCE\xA4\xC7\xA4\xB9", 168), "undecided"},
        {"kanji with kana", std::string("\xC6\xFC\xCB\xDC\xB8\xEC\xCA\xB8\xBE\xCF\xBA\xA3\xC6\xFC\xC5\xB7\xB5\xA4\xC5\xEC\xB5\xFE\xC2\xE7\xB3\xD8\xC0\xE8\xC0\xB8\xB3\xD8\xC0\xB8\xBB\xFE\xB4\xD6\xC5\xC5\xCF\xC3\xB2\xF1\xBC\xD2\xBB\xC5\xBB\xF6\xBF\xB7\xCA\xB9\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xCB\xA4\xDB\xA4\xF3\xA4\xB4\xA4\xCE\xA4\xD6\xA4\xF3\xA4\xB7\xA4\xE7\xA4\xA6\xA4\xC7\xA4\xB9\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xAC\xA4\xAA\xA4\xAA\xA4\xA4\xA4\xC7\xA4\xB9\xA4\xCD\xA1\xA3", 110), "EUC-JP"},
        {"kana with kanji of the second level", std::string("\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xCB\xA4\xDB\xA4\xF3\xA4\xB4\xA4\xCE\xA4\xD6\xA4\xF3\xA4\xB7\xA4\xE7\xA4\xA6\xA4\xC7\xA4\xB9\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xAC\xA4\xAA\xA4\xAA\xA4\xA4\xA4\xC7\xA4\xB9\xA4\xCD\xA1\xA3\xD2\xA1\xD3\xA4\xD4\xA7\xD5\xAA\xD6\xAD\xD7\xB0\xD8\xB3\xD9\xB6\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xCB\xA4\xDB\xA4\xF3\xA4\xB4\xA4\xCE\xA4\xD6\xA4\xF3\xA4\xB7\xA4\xE7\xA4\xA6\xA4\xC7\xA4\xB9\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xAC\xA4\xAA\xA4\xAA\xA4\xA4\xA4\xC7\xA4\xB9\xA4\xCD\xA1\xA3", 128), "undecided"},
        {"kana with kanji of the first level", std::string("\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xCB\xA4\xDB\xA4\xF3\xA4\xB4\xA4\xCE\xA4\xD6\xA4\xF3\xA4\xB7\xA4\xE7\xA4\xA6\xA4\xC7\xA4\xB9\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xAC\xA4\xAA\xA4\xAA\xA4\xA4\xA4\xC7\xA4\xB9\xA4\xCD\xA1\xA3\xC5\xEC\xB5\xFE\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xCB\xA4\xDB\xA4\xF3\xA4\xB4\xA4\xCE\xA4\xD6\xA4\xF3\xA4\xB7\xA4\xE7\xA4\xA6\xA4\xC7\xA4\xB9\xA1\xA3\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA4\xAC\xA4\xAA\xA4\xAA\xA4\xA4\xA4\xC7\xA4\xB9\xA4\xCD\xA1\xA3", 116), "EUC-JP"},
    };
    // A program: this test itself.
    cases.push_back({"an ELF program", ReadFile("/proc/self/exe").substr(0, 8192), "undecided"});
    // Western text with one »PW«Word, which ISO-8859-2 reads as the letters
    // of ťPWŤWord: more letters there, and a word odder than any of
    // windows-1252's.
    std::string western = "Der Modus \xBBPW\xABUnterkanaldaten wird gew\xE4hlt. ";
    // The odd word stands once at the front, followed by twelve copies of an ordinary sentence.
    // The expected answer stays undecided however much ordinary Western text surrounds that word.
    for (int i = 0; i < 12; ++i) {
        western += "W\xE4hrend das Ger\xE4t l\xE4uft, pr\xFC" "ft es die L\xF6sung f\xFCr gr\xF6\xDF" "ere Verz\xF6gerungen. ";
    }
    cases.push_back({"Western text with guillemets inside a word", western, "undecided"});
    // A syllable only CP949 holds, after the part whose language is judged.
    std::string korean;
    // Repeats whole copies until there are at least 300000 bytes. The fixture must not be empty,
    // since each pass has to lengthen the string for the loop to end.
    while (korean.size() < 300000) {
        korean += ReadFile(kDetectFixtures + "korean.euc_kr.txt");
    }
    // This row is the control for the next one: the long text alone must come out as EUC-KR, so
    // that the changed answer below can only come from the two bytes added.
    cases.push_back({"EUC-KR", korean, "EUC-KR"});
    // In EUC-KR both bytes of a character lie in A1 to FE. The second byte 41 is outside that
    // range, so this one pair at the very end must turn the answer into CP949, although the
    // language was judged long before it.
    cases.push_back({"a syllable only CP949 holds after the judged part", korean + "\xA1\x41", "CP949"});
    return cases;
}

// Takes each case through the library call and through -f auto, and collects the paths so that a
// single --detect run can check them all again at the end.
TEST(Detect, TextsThatAreNotWhatTheySeem)
{
    const qlcs_engine::Detector detector(LoadedPlugin());
    Scratch scratch;
    std::vector<std::string> args = {"--detect"};
    std::string expected;
    const std::vector<Case> cases = Cases();
    // The index gives each case its own file name, so no case overwrites another before the final
    // run reads them all.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const qlcs_engine::Detection d =
            detector.Detect(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), true);
        EXPECT_EQ(Answer(d), c.answer) << c.what << ": " << d.evidence;
        // From here to the end of the pass, args.back() is the path of this case; the messages and
        // both command lines below rely on it.
        args.push_back(scratch.File("case" + std::to_string(i), c.bytes));
        expected += args.back() + ": " + c.answer + "\n";
        std::vector<std::string> automatic = {"-f", "auto", "-t", "UTF-8"};
        automatic.push_back(args.back());
        const ProcessResult converted = Qlconv(automatic);
        if (std::string(c.answer) == "undecided") {
            EXPECT_EQ(converted.status, 1) << c.what;
            EXPECT_EQ(converted.out, "") << c.what;
            // Only the part with the path is looked for here; the exact message with its evidence
            // is checked in the tests of the fixtures and of the verdicts.
            EXPECT_NE(converted.err.find("cannot tell the encoding of " + args.back()), std::string::npos)
                << c.what << ": " << converted.err;
        } else {
            // An expected answer must therefore also be a name that -f accepts, as "UTF-8" and
            // "ISO-2022-JP" are in these rows.
            std::vector<std::string> named = {"-f", c.answer, "-t", "UTF-8"};
            named.push_back(args.back());
            EXPECT_EQ(converted.status, 0) << c.what << ": " << converted.err;
            // Equal output shows that detection handed over the same source that the name would
            // have chosen, including for texts that start with a byte-order mark.
            EXPECT_EQ(converted.out, Qlconv(named).out) << c.what;
        }
    }
    // One process reads every case file. An answer carried over from one file to the next would
    // show here, though not in the separate calls above.
    const ProcessResult detected = Qlconv(args);
    EXPECT_EQ(detected.status, 0) << detected.err;
    EXPECT_EQ(detected.out, expected);
}

// Why: the call returns every set it tried with its verdict, --verbose
// prints them, and the line of an undecided -f auto names each one's reason.
TEST(Detect, SaysWhyForEverySetItTried)
{
    // Nine two-byte characters and one space, 19 bytes in all. This is the text that the case
    // table already expects to be undecided.
    const std::string jamo = "\xC1\xF8\xC2\xA5\xA1\xA6\xA4\xBB\xA4\xBB\xA4\xBB \xC1\xF8\xC2\xA5\xA1\xA6";
    const qlcs_engine::Detection d =
        qlcs_engine::Detector(LoadedPlugin()).Detect(reinterpret_cast<const uint8_t *>(jamo.data()), jamo.size(), true);
    ASSERT_FALSE(d.decided());
    std::string verdicts;
    // Joins the verdicts as "set=verdict " and checks that the evidence has an entry for each
    // candidate. The space after each verdict lets the searches below match a verdict to its end.
    for (const qlcs_engine::Candidate &c : d.candidates) {
        verdicts += c.set + "=" + c.verdict + " ";
        EXPECT_NE(d.evidence.find(c.set + ": "), std::string::npos) << c.set << ": " << d.evidence;
    }
    // These three cover the three kinds of verdict looked at here: a set that fits, one that stays
    // possible and one that is ruled out. The text is undecided although EUC-JP fits.
    EXPECT_NE(verdicts.find("EUC-JP=fits "), std::string::npos) << verdicts;
    EXPECT_NE(verdicts.find("CP949=could be "), std::string::npos) << verdicts;
    EXPECT_NE(verdicts.find("KOI8-U=no "), std::string::npos) << verdicts;
    Scratch scratch;
    const std::string path = scratch.File("jamo", jamo);
    const ProcessResult verbose = Qlconv({"--detect", "--verbose", path});
    EXPECT_EQ(verbose.status, 0);
    // rfind with position 0 can only match at the start, so this is a test for a prefix: the
    // answer and the evidence come first, the list of sets after them.
    EXPECT_EQ(verbose.out.rfind(path + ": undecided\n  " + d.evidence + "\n", 0), 0u) << verbose.out;
    // The newline and two spaces in front tie the match to the start of a line in the list. The
    // counts agree with the text, whose nine non-ASCII characters are all double-byte in EUC-JP.
    EXPECT_NE(verbose.out.find("\n  EUC-JP: fits multibyte=9 nonascii=9 kana=5 "), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("\n  Shift_JIS: no (0 kana among 16)"), std::string::npos) << verbose.out;
    const ProcessResult automatic = Qlconv({"-f", "auto", "-t", "UTF-8", path});
    // The program must give the same evidence in the error of -f auto as the library call returned
    // above, so the whole message is compared.
    EXPECT_EQ(automatic.err, "qlconv: cannot tell the encoding of " + path + "; name the source with -f (" + d.evidence + ")\n");
}

// Bytes of no text at all, and every fixture cut at every length: nothing
// crashes or reads outside its input (the sanitizer builds watch), and
// every answer is one of the names the detector gives.
TEST(Detect, AnyBytesGiveAKnownAnswerOrUndecided)
{
    // The answers themselves are not checked here, only that each one is a known name.
    const qlcs_engine::Detector detector(LoadedPlugin());
    // These names are listed by hand; the loop below adds those of the table of sets. A name that
    // ends up in the list twice does no harm, since the list is only searched.
    std::vector<std::string> names = {"ASCII", "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-2022-JP", "EUC-KR"};
    for (size_t s = 0; s < qlcs_engine::detect::kSetCount; ++s) {
        const char *answer = qlcs_engine::detect::InfoOf(qlcs_engine::detect::SetId(s)).answer;
        // A set may have no answer of its own. The check is needed because a std::string must not
        // be built from a null pointer.
        if (answer != nullptr) {
            names.push_back(answer);
        }
    }
    // Shared by the random bytes and the cut fixtures. An undecided result passes; a decided one
    // must be in the list.
    const auto check = [&](const std::string &bytes, bool complete) {
        const qlcs_engine::Detection d =
            detector.Detect(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), complete);
        if (d.decided()) {
            EXPECT_NE(std::find(names.begin(), names.end(), d.name), names.end()) << d.name;
        }
    };
    // Empty input, with a null pointer and a length of 0, must be accepted, and its answer is
    // ASCII.
    EXPECT_EQ(detector.Detect(nullptr, 0, true).name, "ASCII");
    // The seed is fixed so that every run makes the same bytes and a failure can be repeated.
    uint32_t state = 19;
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 96 and start again, so short inputs, where a read past the end is
        // easiest to provoke, come up at least 20 times each.
        std::string bytes(size_t(i % 97), '\0');
        for (char &b : bytes) {
            // A linear congruential generator; unsigned arithmetic wraps at 32 bits by definition.
            // The byte is taken from the top, since the low bits of such a generator repeat after
            // short periods. From the seed 19 the first state is 3786932816, which gives the byte
            // E1.
            state = state * 1103515245u + 12345u;
            b = char(state >> 24);
        }
        // Odd rounds pass the bytes as complete, even ones as the start of a longer text. As 97 is
        // odd, a length that comes round again does so with the other setting, so every length is
        // tried both ways.
        check(bytes, (i & 1) != 0);
    }
    for (const Fixture &f : kFixtures) {
        const std::string bytes = ReadFile(kDetectFixtures + f.file);
        // The bound is inclusive, so the cuts go from the empty text to the whole file. Between
        // them they end inside characters, pairs and escape sequences, and each is tried both as a
        // complete text and as a start.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            check(bytes.substr(0, cut), true);
            check(bytes.substr(0, cut), false);
        }
    }
}

// The cell tables compiled into the engine are what the plug-in's
// converters read, cell by cell, for every set detection reads through it.
TEST(Detect, CompiledCellsAreTheConverters)
{
    using namespace qlcs_engine::detect;
    // The rest of the test takes functions and a directory from the plug-in, so there is no point
    // in going on without it.
    ASSERT_TRUE(LoadedPlugin().ok()) << LoadedPlugin().error();
    for (size_t s = 0; s < kSetCount; ++s) {
        const SetInfo &info = InfoOf(SetId(s));
        // Sets without a plug-in name have no plug-in converter to compare with. Those with a
        // table of detection's own are checked in the second loop.
        if (info.pluginName == nullptr) {
            continue;
        }
        // The first table is the one built into the engine, the second is made now by asking the
        // plug-in's converters. Both must report ok() before they are compared, so that two failed
        // tables can't pass as equal.
        const CellTable compiled = CellTable::Compiled(SetId(s));
        ASSERT_TRUE(compiled.ok()) << info.shown << ": " << compiled.error();
        const CellTable converted = CellTable::Build(LoadedPlugin().functions(), LoadedPlugin().DefaultBaseDir(), SetId(s));
        ASSERT_TRUE(converted.ok()) << info.shown << ": " << converted.error();
        EXPECT_TRUE(compiled == converted)
            << info.shown << ": the converters read other cells; build/bench/detect_cell_dump > "
                             "engine/detect/compiled_cells.h";
    }
    // The sets whose tables are detection's own are what the engine's
    // converters read, byte by byte.
    for (size_t s = 0; s < kSetCount; ++s) {
        const SetInfo &info = InfoOf(SetId(s));
        // Only the sets with a built-in table are checked here; the others were skipped or
        // compared above.
        if (info.builtIn == nullptr) {
            continue;
        }
        const CellTable table = CellTable::Build(LoadedPlugin().functions(), LoadedPlugin().DefaultBaseDir(), SetId(s));
        // The upper half only. These are single-byte sets, so each of the 128 bytes is a text of
        // its own.
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            // A new converter for each byte, so that a conversion that failed leaves nothing
            // behind for the next one.
            qlcs_engine::Converter converter(LoadedPlugin(), info.answer, "UTF-8");
            ASSERT_TRUE(converter.ok()) << info.answer << ": " << converter.error();
            std::string out;
            const uint8_t byte = uint8_t(b);
            // The result is kept and not asserted yet, because a failure is right for a byte that
            // the table holds as no character.
            const bool converted = converter.Convert(std::string(1, char(b)), &out);
            const uint32_t read = table.Lookup(&byte, 1);
            // The table gives 0 both for a control and for no character. The converter may then
            // refuse the byte or give U+0080 to U+009F, which in UTF-8 is C2 followed by 80 to 9F.
            // C2 85 passes, while C2 A0 would be a character missing from the table.
            if (read == 0) {
                // A control or no character: never read as a letter of text.
                EXPECT_TRUE(!converted || (out.size() == 2 && uint8_t(out[0]) == 0xC2 && uint8_t(out[1]) < 0xA0))
                    << info.answer << " " << Hex(std::string(1, char(b)));
                continue;
            }
            // The table has a character here, so the converter must have one too.
            ASSERT_TRUE(converted) << info.answer << " " << Hex(std::string(1, char(b)));
            unsigned char utf8[4];
            // The table holds a code point and the converter gives UTF-8, so the code point is
            // encoded before the two are compared. U+00E9 becomes C3 A9, for example. The buffer
            // has no terminating NUL, so the returned length is needed to build the string.
            const size_t length = qlutil::codec::EncodeUtf8(read, utf8);
            EXPECT_EQ(Hex(out), Hex(std::string(reinterpret_cast<const char *>(utf8), length))) << info.answer << " " << Hex(std::string(1, char(b)));
        }
    }
}

// Japanese text with one cell put in: EUC-JP or Shift_JIS may be the
// answer only when the converter itself turns that cell into a character.
void CheckEveryCell(const char *set, const char *answer, const std::vector<std::string> &cells,
                    const std::string &before, const std::string &after)
{
    const qlcs_engine::Detector detector(LoadedPlugin());
    // The set has two names here: the plug-in's own, such as "eucjp", opens the converter, and the
    // detector's, such as "EUC-JP", is what the answers are compared with.
    qlcs_host::CharSet source(LoadedPlugin(), set);
    qlcs_host::Mapping toUtf8(source, "utf8");
    ASSERT_TRUE(toUtf8.ok()) << toUtf8.error();
    // Two counters for the check after the loop, which asks for more than 80 percent in whole
    // numbers: with 1000 defined cells, 801 named ones pass and 800 don't. The comparison is
    // strict, so a converter that defined no cell at all would fail as well.
    size_t defined = 0, named = 0;
    for (const std::string &cell : cells) {
        std::string utf8;
        // A cell counts as a character only if the call succeeds and gives something other than
        // nothing or a lone question mark. No defined cell is lost by this: the cells are all two
        // bytes long, and the full-width question mark is a different character in UTF-8.
        const bool converts = toUtf8.Convert(cell, utf8).ok() && !utf8.empty() && utf8 != "?";
        const std::string text = before + cell + after;
        const qlcs_engine::Detection d =
            detector.Detect(reinterpret_cast<const uint8_t *>(text.data()), text.size(), true);
        // A bool adds 0 or 1.
        defined += converts;
        named += d.name == answer;
        if (!converts) {
            // One wrong answer ends the loop, because a text with an undefined cell must never be
            // given this name. The opposite case, a defined cell whose text is not named, is only
            // counted.
            ASSERT_NE(d.name, answer) << set << " cell " << Hex(cell) << " does not convert";
        }
    }
    // Most defined cells leave the text Japanese (the rare rows do not).
    EXPECT_GT(named * 10, defined * 8) << set << ": " << named << " of " << defined;
}

TEST(Detect, EveryEucJpCellAgainstTheConverter)
{
    // Two loops make 8836 double-byte cells and 63 half-width katakana, 8899 in all. The
    // three-byte characters that start with 8F are not tried.
    std::vector<std::string> cells;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            // The braces make a string of these two bytes. With parentheses the first value would
            // be taken as a repeat count.
            cells.push_back(std::string{char(lead), char(trail)});
        }
    }
    // In EUC-JP a half-width katakana is written as 8E and one byte from A1 to DF.
    for (unsigned trail = 0xA1; trail <= 0xDF; ++trail) {
        cells.push_back(std::string{char(0x8E), char(trail)});
    }
    const std::string kana = "\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xC7\xA4\xB9\xA4\xCD\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xB9";
    // The kana string has ten characters, so each cell stands after twenty kana and before ten.
    // The text is then clearly Japanese apart from the cell under test, and the cell alone can
    // change the answer.
    CheckEveryCell("eucjp", "EUC-JP", cells, kana + kana, kana);
}

TEST(Detect, EveryShiftJisCellAgainstTheConverter)
{
    // 60 lead bytes with 188 trail bytes each make 11280 cells. Many of them are not defined, and
    // those are the ones that must keep the text from being called Shift_JIS.
    std::vector<std::string> cells;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        // Lead bytes lie in 81 to 9F and E0 to FC. The gap between them holds the half-width
        // katakana, which are single bytes and would not take the next byte as their trail.
        if (lead > 0x9F && lead < 0xE0) {
            continue;
        }
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            // 7F is never a trail byte in Shift_JIS.
            if (trail != 0x7F) {
                cells.push_back(std::string{char(lead), char(trail)});
            }
        }
    }
    // The same ten kana as in the EUC-JP test, in their Shift_JIS bytes.
    const std::string kana = "\x82\xB1\x82\xEA\x82\xCD\x82\xC5\x82\xB7\x82\xCB\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
    CheckEveryCell("sjis", "Shift_JIS", cells, kana + kana, kana);
}

// The loop of the man page over a mixed directory: what is found is
// converted, every undecided file is named and left byte for byte.
TEST(Detect, InPlaceAutoLeavesTheUndecidedAsTheyWere)
{
    Scratch scratch;
    // Five options come before the files, so the copy of fixture i is args[5 + i] in the loop
    // below. An option added here moves that index.
    std::vector<std::string> args = {"-f", "auto", "-t", "UTF-8", "--in-place"};
    for (const Fixture &f : kFixtures) {
        // The program rewrites these files, so it gets copies in the scratch directory. The
        // fixtures themselves stay as they are and serve as the originals below.
        args.push_back(scratch.File(f.file, ReadFile(kDetectFixtures + f.file)));
    }
    const ProcessResult result = Qlconv(args);
    // One undecided file is enough for status 1, but the other files must still have been
    // converted.
    EXPECT_EQ(result.status, 1);
    size_t undecided = 0;
    for (size_t i = 0; i < std::size(kFixtures); ++i) {
        const Fixture &f = kFixtures[i];
        const std::string original = ReadFile(kDetectFixtures + f.file);
        // Read after the run, so this is what --in-place left on the disk.
        const std::string now = ReadFile(args[5 + i]);
        if (std::string(f.answer) == "undecided") {
            ++undecided;
            EXPECT_EQ(now, original) << f.file;
            EXPECT_NE(result.err.find("cannot tell the encoding of " + args[5 + i]), std::string::npos) << result.err;
        } else {
            std::vector<std::string> named = {"-f", f.answer, "-t", "UTF-8"}; // as above: no list of five
            named.push_back(kDetectFixtures + f.file);
            // What is in the rewritten copy must equal what -f with the right name writes to
            // standard output for the untouched fixture.
            EXPECT_EQ(now, Qlconv(named).out) << f.file;
        }
    }
    const size_t all = std::size(kFixtures);
    // The summary counts only converted files. The table has 33 fixtures, four of them undecided,
    // so the line reads "29 of 33 files converted".
    EXPECT_NE(result.err.find(std::to_string(all - undecided) + " of " + std::to_string(all) + " files converted"),
              std::string::npos)
        << result.err;
}

// -f auto on text that is ASCII for the whole first block and more: at the
// first non-ASCII byte the detector names the source, and the output is that
// of -f with that name over the whole file, on one thread or several.
// Each text starts a block, or the middle of one (the judged part then ends
// with its block).
TEST(DetectLater, AsciiStartThenTheDetectedEncodingConvertsAsWithF)
{
    Scratch scratch;
    // Reuses the fixture type for three multibyte texts; the answer is again both the expected
    // source and the name for -f.
    const Fixture laterTexts[] = {
        {"japanese.euc_jp.txt", "EUC-JP"},
        {"japanese.shift_jis.txt", "Shift_JIS"},
        {"korean.euc_kr.txt", "EUC-KR"},
    };
    // How many ASCII bytes come first, and the block size that goes with them as text for the
    // command line.
    struct Layout {
        size_t ascii;
        const char *blockSize;
    };
    // 256 bytes fill two blocks of 128, so the later text starts a block. 300 bytes end 44 bytes
    // into the second block of 256, which leaves 212 bytes of that block for the detector.
    const Layout layouts[] = {{256, "128"}, {300, "256"}};
    for (const Fixture &f : laterTexts) {
        const std::string later = ReadFile(kDetectFixtures + f.file);
        for (const Layout &layout : layouts) {
            std::string text = AsciiLines(layout.ascii);
            // Six copies, each followed by 40 bytes of ASCII, so the text switches between ASCII
            // and multibyte many times and runs over many blocks after the source has been found.
            for (int i = 0; i < 6; ++i) {
                text += later + AsciiLines(40);
            }
            const std::string path = scratch.File("later", text);
            // The reference run uses the default block size and names the source. It must succeed,
            // or the comparison below would mean nothing.
            const ProcessResult named = Qlconv({"-f", f.answer, "-t", "UTF-8", path});
            ASSERT_EQ(named.status, 0) << f.file << ": " << named.err;
            // With four threads the blocks may be finished out of order, so this also checks that
            // the output is put together in the right order after the switch.
            for (const char *jobs : {"1", "4"}) {
                const ProcessResult automatic =
                    Qlconv({"--block-size", layout.blockSize, "-j", jobs, "-f", "auto", "-t", "UTF-8", path});
                EXPECT_EQ(automatic.status, 0) << f.file << " after " << layout.ascii << ": " << automatic.err;
                EXPECT_EQ(automatic.out, named.out) << f.file << " after " << layout.ascii << ", -j " << jobs;
            }
        }
    }
    // With the default block: 1.5 MiB of ASCII, then EUC-JP prose.
    std::string text = AsciiLines(size_t(3) << 19);
    // A hundred copies of the prose make the part after the ASCII long as well.
    for (int i = 0; i < 100; ++i) {
        text += ReadFile(kDetectFixtures + "japanese.euc_jp.txt");
    }
    const std::string path = scratch.File("long", text);
    // Converts to Shift_JIS, so the source found late is also checked with a target other than
    // UTF-8.
    const ProcessResult automatic = Qlconv({"-f", "auto", "-t", "Shift_JIS", path});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(automatic.out, Qlconv({"-f", "EUC-JP", "-t", "Shift_JIS", path}).out);
}

// The encoding that takes over goes on from the same place: a fault later
// in it names the line and byte offset of the whole file, a CR LF cut by the
// block before the switch stays one line end, and a byte-order mark is
// written once.
TEST(DetectLater, TheNewSourceGoesOnFromTheSamePlace)
{
    Scratch scratch;
    // The Japanese text for both halves of the test: first after a line end cut by a block, then
    // in front of a fault.
    const std::string euc = ReadFile(kDetectFixtures + "japanese.euc_jp.txt");
    // A CR ends the first 64-byte block, its LF starts the second.
    const std::string crlf = scratch.File("crlf", AsciiLines(63).substr(0, 62) + "\r\r\n" + euc + euc);
    // The file starts with 62 ASCII bytes, then CR at offset 62, CR at 63 and LF at 64. With
    // blocks of 64 the lone CR and the first half of the CR LF end one block, and the LF starts
    // the next. Each set of options is added to both command lines, so the two runs differ only in
    // the block size and in how the source is named.
    for (const std::vector<std::string> &options : std::vector<std::vector<std::string>>{
             {"--eol=dos"}, {"--eol=unix"}, {"--eol=mac"}, {"--bom"}, {"--bom", "-t", "UTF-16LE"}, {"-c"}}) {
        std::vector<std::string> automatic = {"--block-size", "64", "-f", "auto", "-t", "UTF-8"};
        // No block size here: the reference reads the file with the default one.
        std::vector<std::string> named = {"-f", "EUC-JP", "-t", "UTF-8"};
        automatic.insert(automatic.end(), options.begin(), options.end());
        named.insert(named.end(), options.begin(), options.end());
        automatic.push_back(crlf);
        named.push_back(crlf);
        const ProcessResult got = Qlconv(automatic), expected = Qlconv(named);
        EXPECT_EQ(got.status, 0) << options[0] << ": " << got.err;
        // A second line end at the block border, or a second byte-order mark at the switch, would
        // show up here as a difference.
        EXPECT_EQ(got.out, expected.out) << options[0];
    }
    // Malformed EUC-JP two blocks after the switch.
    const std::string faultyText = AsciiLines(128) + euc + AsciiLines(100) + "x\xA1\xFF y\n" + AsciiLines(100);
    const std::string faulty = scratch.File("faulty", faultyText);
    // Finds the planted fault and nothing earlier: FF is not a byte of EUC-JP text, so the pair
    // can't occur in the valid part.
    const size_t bad = faultyText.find("\xA1\xFF");
    // Builds the place as the message must give it, counted over the whole file: lines from 1, as
    // the newlines before the fault plus one, and bytes from 0.
    const std::string where = "line " +
                              std::to_string(1 + std::count(faultyText.begin(), faultyText.begin() + long(bad), '\n')) +
                              ", byte offset " + std::to_string(bad) + ": ";
    const ProcessResult got = Qlconv({"--block-size", "64", "-f", "auto", "-t", "UTF-8", faulty});
    const ProcessResult expected = Qlconv({"-f", "EUC-JP", "-t", "UTF-8", faulty});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(expected.status, 1);
    // Checks the reference against the place worked out above. The equality below then proves the
    // same for -f auto, whose count must not start again at the switch.
    EXPECT_NE(expected.err.find(where), std::string::npos) << expected.err;
    EXPECT_EQ(got.err, expected.err);
    // Both runs fail, but what they wrote before the fault must be the same.
    EXPECT_EQ(got.out, expected.out);
}

// After an ASCII start, text nobody can tell (Korean with jamo in EUC-KR,
// which EUC-JP reads as kana) stops the run
// at its first byte: the ASCII before it is written, the line names the file,
// the offset and the bytes; --in-place leaves the file as it was.
TEST(DetectLater, UndecidedAfterAnAsciiStartStopsThereAndLeavesTheFile)
{
    Scratch scratch;
    // The jamo text of the verdict test with a newline added.
    const std::string jamo = "\xC1\xF8\xC2\xA5\xA1\xA6\xA4\xBB\xA4\xBB\xA4\xBB \xC1\xF8\xC2\xA5\xA1\xA6\n";
    const std::string ascii = AsciiLines(300);
    const std::string text = ascii + jamo + AsciiLines(200);
    const std::string path = scratch.File("jamo", text);
    // Finds the first non-ASCII byte, where the run must stop. The text now starts with C1, so
    // this stays 0 and the offset in the file is 300; the loop keeps the test right if ASCII is
    // put in front.
    size_t first = 0;
    while (static_cast<unsigned char>(jamo[first]) < 0x80) {
        ++first;
    }
    char hex[4];
    // Writes that byte as the message shows it, here C1. The cast keeps it from being
    // sign-extended to more digits than the buffer holds.
    snprintf(hex, sizeof hex, "%02X", unsigned(static_cast<unsigned char>(jamo[first])));
    // Ends right after the first byte in the bracket, so that the test doesn't fix how many more
    // bytes the message lists.
    const std::string where = path + ": byte offset " + std::to_string(ascii.size() + first) +
                              ": cannot tell the encoding of the text from here on (bytes " + hex;
    const ProcessResult result = Qlconv({"--block-size", "256", "-f", "auto", "-t", "UTF-8", path});
    EXPECT_EQ(result.status, 1);
    // The output ends exactly at the byte named in the message: the 300 bytes of ASCII and nothing
    // of the undecided text.
    EXPECT_EQ(result.out, text.substr(0, ascii.size() + first));
    // A prefix test, as rfind from position 0 can only match there.
    EXPECT_EQ(result.err.rfind("qlconv: " + where, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("; name the source with -f\n"), std::string::npos) << result.err;
    // One newline means one line of message for the file, with no second complaint from a block
    // further on.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

    // The counterpart: the same ASCII start, but followed by text that the detector can name.
    const std::string other = scratch.File("euc", AsciiLines(300) + ReadFile(kDetectFixtures + "japanese.euc_jp.txt"));
    // LMBCS output is written in one piece: a source that changes on the way
    // stops it the same way, the ASCII written.
    const ProcessResult lmbcs = Qlconv({"--block-size", "256", "-f", "auto", "-t", "LMBCS-1", other});
    EXPECT_EQ(lmbcs.status, 1);
    EXPECT_EQ(lmbcs.out, AsciiLines(300));
    // The detector does find the source here, and the message says so; it is the target that can't
    // take the change. The offset 300 is the length of the ASCII start.
    EXPECT_EQ(lmbcs.err.rfind("qlconv: " + other + ": byte offset 300: the text from here on reads as EUC-JP", 0), 0u)
        << lmbcs.err;
    // One undecided file and one that can be told, in the same run. The status is 1 because of the
    // first, and the second must be converted all the same.
    const ProcessResult inPlace =
        Qlconv({"--block-size", "256", "-f", "auto", "-t", "UTF-8", "--in-place", path, other});
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_NE(inPlace.err.find("qlconv: " + where), std::string::npos) << inPlace.err;
    // The reference converts the fixture alone and puts the ASCII start in front of the result.
    // That works because ASCII bytes are the same in EUC-JP and UTF-8.
    EXPECT_EQ(ReadFile(other), Qlconv({"-f", "EUC-JP", "-t", "UTF-8", kDetectFixtures + "japanese.euc_jp.txt"})
                                   .out.insert(0, AsciiLines(300)));
}

} // namespace
