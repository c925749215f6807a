// Detection: the fixtures through the library, --detect and -f auto; every
// EUC-JP and Shift_JIS cell against the converter's own answer; and
// --in-place -f auto over a mixed directory.
#include "qlconv_helpers.h"

#include <qlcs/detect.hpp>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

const std::string kDetectFixtures = std::string(QLCS_SOURCE_DIR) + "/tests/engine/detect/fixtures/";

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
    // Never Japanese, nor anything else they are not.
    {"thai.tis_620.txt", "undecided"},
    {"greek.cp1253.txt", "undecided"},
    {"apostrophes.cp1252.txt", "undecided"},
    {"stray-byte.ascii.txt", "undecided"},
    {"jisx0213.euc_jis_2004.txt", "undecided"},
    {"iso2022kr.txt", "undecided"},
};

qlcs_host::Plugin &LoadedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

std::string Hex(const std::string &bytes)
{
    std::string out;
    char byte[4];
    for (const unsigned char b : bytes) {
        snprintf(byte, sizeof byte, "%02X ", unsigned(b));
        out += byte;
    }
    return out;
}

std::string Answer(const qlcs_engine::Detection &d) { return d.decided() ? d.name : "undecided"; }

// ASCII lines of exactly `n` bytes.
std::string AsciiLines(size_t n)
{
    std::string text;
    while (text.size() < n) {
        text += "plain ASCII text, line " + std::to_string(text.size()) + "\n";
    }
    text.resize(n - 1);
    return text + "\n";
}


TEST(Detect, EachFixtureThroughTheCall)
{
    ASSERT_TRUE(LoadedPlugin().ok()) << LoadedPlugin().error();
    const qlcs_engine::Detector detector(LoadedPlugin());
    for (const Fixture &f : kFixtures) {
        const std::string bytes = ReadFile(kDetectFixtures + f.file);
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
        const qlcs_engine::Detection d = detector.Detect(data, bytes.size(), true);
        EXPECT_EQ(Answer(d), f.answer) << f.file << ": " << d.evidence;
        // The start of a text, when it decides, decides the same.
        const qlcs_engine::Detection start = detector.Detect(data, bytes.size() / 2, false);
        if (start.decided() && d.decided()) {
            EXPECT_EQ(start.name, d.name) << f.file << " (first half): " << start.evidence;
        }
    }
}

TEST(Detect, EachFixtureThroughDetectAndAuto)
{
    std::vector<std::string> args = {"--detect"};
    std::string expected;
    for (const Fixture &f : kFixtures) {
        args.push_back(kDetectFixtures + f.file);
        expected += args.back() + ": " + f.answer + "\n";
    }
    const ProcessResult detected = Qlconv(args);
    EXPECT_EQ(detected.status, 0) << detected.err;
    EXPECT_EQ(detected.out, expected);
    for (const Fixture &f : kFixtures) {
        const std::string path = kDetectFixtures + f.file;
        // Built by push_back: GCC 12 at -O3 warns falsely (-Warray-bounds)
        // on this initializer list of strings.
        std::vector<std::string> autoArgs = {"-f", "auto", "-t", "UTF-8"};
        autoArgs.push_back(path);
        const ProcessResult automatic = Qlconv(autoArgs);
        if (std::string(f.answer) == "undecided") {
            EXPECT_EQ(automatic.status, 1) << f.file;
            EXPECT_EQ(automatic.out, "") << f.file;
            // The line ends with the detector's own evidence.
            const std::string bytes = ReadFile(path);
            const qlcs_engine::Detection d =
                qlcs_engine::Detector(LoadedPlugin())
                    .Detect(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), true);
            ASSERT_FALSE(d.evidence.empty()) << f.file;
            EXPECT_EQ(automatic.err, "qlconv: cannot tell the encoding of " + path + "; name the source with -f (" +
                                         d.evidence + ")\n");
        } else {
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
    const qlcs_engine::Detector detector(LoadedPlugin());
    const char *const texts[] = {"japanese.euc_jp.txt",  "japanese.shift_jis.txt", "korean.euc_kr.txt",
                                 "chinese.gbk.txt",      "traditional.big5.txt",   "russian.koi8_r.txt",
                                 "french.cp1252.txt",    "polish.iso8859_2.txt"};
    Scratch scratch;
    for (const char *file : texts) {
        const std::string one = ReadFile(kDetectFixtures + file);
        const std::string answer = Answer(
            detector.Detect(reinterpret_cast<const uint8_t *>(one.data()), one.size(), true));
        ASSERT_NE(answer, "undecided") << file;
        for (const size_t size : {size_t(300) << 10, size_t(3) << 20}) {
            std::string text;
            while (text.size() < size) {
                text += one;
            }
            for (const bool asciiStart : {false, true}) {
                const std::string whole = asciiStart ? AsciiLines(size_t(2) << 20) + text : text;
                const qlcs_engine::Detection d =
                    detector.Detect(reinterpret_cast<const uint8_t *>(whole.data()), whole.size(), true);
                EXPECT_EQ(Answer(d), answer) << file << " at " << whole.size() << ": " << d.evidence;
            }
        }
        std::string text;
        while (text.size() < (size_t(3) << 20)) {
            text += one;
        }
        const std::string path = scratch.File("big", text);
        EXPECT_EQ(Qlconv({"--detect", path}).out, path + ": " + answer + "\n") << file;
    }
}

// Bytes of no text at all, and every fixture cut at every length: nothing
// crashes or reads outside its input (the sanitizer builds watch), and
// every answer is one of the names the detector gives.
TEST(Detect, AnyBytesGiveAKnownAnswerOrUndecided)
{
    const qlcs_engine::Detector detector(LoadedPlugin());
    const std::vector<std::string> names = {
        "ASCII", "UTF-8", "UTF-16LE", "UTF-16BE",     "ISO-2022-JP",  "EUC-JP",     "Shift_JIS",    "EUC-KR",
        "CP949", "GBK",   "Big5",     "windows-1252", "windows-1250", "ISO-8859-2", "windows-1251", "KOI8-R"};
    const auto check = [&](const std::string &bytes, bool complete) {
        const qlcs_engine::Detection d =
            detector.Detect(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), complete);
        if (d.decided()) {
            EXPECT_NE(std::find(names.begin(), names.end(), d.name), names.end()) << d.name;
        }
    };
    EXPECT_EQ(detector.Detect(nullptr, 0, true).name, "ASCII");
    uint32_t state = 19;
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(size_t(i % 97), '\0');
        for (char &b : bytes) {
            state = state * 1103515245u + 12345u;
            b = char(state >> 24);
        }
        check(bytes, (i & 1) != 0);
    }
    for (const Fixture &f : kFixtures) {
        const std::string bytes = ReadFile(kDetectFixtures + f.file);
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            check(bytes.substr(0, cut), true);
            check(bytes.substr(0, cut), false);
        }
    }
}

// Japanese text with one cell put in: EUC-JP or Shift_JIS may be the
// answer only when the converter itself turns that cell into a character.
void CheckEveryCell(const char *set, const char *answer, const std::vector<std::string> &cells,
                    const std::string &before, const std::string &after)
{
    const qlcs_engine::Detector detector(LoadedPlugin());
    qlcs_host::CharSet source(LoadedPlugin(), set);
    qlcs_host::Mapping toUtf8(source, "utf8");
    ASSERT_TRUE(toUtf8.ok()) << toUtf8.error();
    size_t defined = 0, named = 0;
    for (const std::string &cell : cells) {
        std::string utf8;
        const bool converts = toUtf8.Convert(cell, utf8).ok() && !utf8.empty() && utf8 != "?";
        const std::string text = before + cell + after;
        const qlcs_engine::Detection d =
            detector.Detect(reinterpret_cast<const uint8_t *>(text.data()), text.size(), true);
        defined += converts;
        named += d.name == answer;
        if (!converts) {
            ASSERT_NE(d.name, answer) << set << " cell " << Hex(cell) << " does not convert";
        }
    }
    // Most defined cells leave the text Japanese (the rare rows do not).
    EXPECT_GT(named * 10, defined * 8) << set << ": " << named << " of " << defined;
}

TEST(Detect, EveryEucJpCellAgainstTheConverter)
{
    std::vector<std::string> cells;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            cells.push_back(std::string{char(lead), char(trail)});
        }
    }
    for (unsigned trail = 0xA1; trail <= 0xDF; ++trail) {
        cells.push_back(std::string{char(0x8E), char(trail)});
    }
    const std::string kana = "\xA4\xB3\xA4\xEC\xA4\xCF\xA4\xC7\xA4\xB9\xA4\xCD\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xB9";
    CheckEveryCell("eucjp", "EUC-JP", cells, kana + kana, kana);
}

TEST(Detect, EveryShiftJisCellAgainstTheConverter)
{
    std::vector<std::string> cells;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) {
            continue;
        }
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail != 0x7F) {
                cells.push_back(std::string{char(lead), char(trail)});
            }
        }
    }
    const std::string kana = "\x82\xB1\x82\xEA\x82\xCD\x82\xC5\x82\xB7\x82\xCB\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
    CheckEveryCell("sjis", "Shift_JIS", cells, kana + kana, kana);
}

// The loop of the man page over a mixed directory: what is found is
// converted, every undecided file is named and left byte for byte.
TEST(Detect, InPlaceAutoLeavesTheUndecidedAsTheyWere)
{
    Scratch scratch;
    std::vector<std::string> args = {"-f", "auto", "-t", "UTF-8", "--in-place"};
    for (const Fixture &f : kFixtures) {
        args.push_back(scratch.File(f.file, ReadFile(kDetectFixtures + f.file)));
    }
    const ProcessResult result = Qlconv(args);
    EXPECT_EQ(result.status, 1);
    size_t undecided = 0;
    for (size_t i = 0; i < std::size(kFixtures); ++i) {
        const Fixture &f = kFixtures[i];
        const std::string original = ReadFile(kDetectFixtures + f.file);
        const std::string now = ReadFile(args[5 + i]);
        if (std::string(f.answer) == "undecided") {
            ++undecided;
            EXPECT_EQ(now, original) << f.file;
            EXPECT_NE(result.err.find("cannot tell the encoding of " + args[5 + i]), std::string::npos) << result.err;
        } else {
            std::vector<std::string> named = {"-f", f.answer, "-t", "UTF-8"}; // as above: no list of five
            named.push_back(kDetectFixtures + f.file);
            EXPECT_EQ(now, Qlconv(named).out) << f.file;
        }
    }
    const size_t all = std::size(kFixtures);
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
    const Fixture laterTexts[] = {
        {"japanese.euc_jp.txt", "EUC-JP"},
        {"japanese.shift_jis.txt", "Shift_JIS"},
        {"korean.euc_kr.txt", "EUC-KR"},
    };
    struct Layout {
        size_t ascii;
        const char *blockSize;
    };
    const Layout layouts[] = {{256, "128"}, {300, "256"}};
    for (const Fixture &f : laterTexts) {
        const std::string later = ReadFile(kDetectFixtures + f.file);
        for (const Layout &layout : layouts) {
            std::string text = AsciiLines(layout.ascii);
            for (int i = 0; i < 6; ++i) {
                text += later + AsciiLines(40);
            }
            const std::string path = scratch.File("later", text);
            const ProcessResult named = Qlconv({"-f", f.answer, "-t", "UTF-8", path});
            ASSERT_EQ(named.status, 0) << f.file << ": " << named.err;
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
    for (int i = 0; i < 100; ++i) {
        text += ReadFile(kDetectFixtures + "japanese.euc_jp.txt");
    }
    const std::string path = scratch.File("long", text);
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
    const std::string euc = ReadFile(kDetectFixtures + "japanese.euc_jp.txt");
    // A CR ends the first 64-byte block, its LF starts the second.
    const std::string crlf = scratch.File("crlf", AsciiLines(63).substr(0, 62) + "\r\r\n" + euc + euc);
    for (const std::vector<std::string> &options : std::vector<std::vector<std::string>>{
             {"--eol=dos"}, {"--eol=unix"}, {"--eol=mac"}, {"--bom"}, {"--bom", "-t", "UTF-16LE"}, {"-c"}}) {
        std::vector<std::string> automatic = {"--block-size", "64", "-f", "auto", "-t", "UTF-8"};
        std::vector<std::string> named = {"-f", "EUC-JP", "-t", "UTF-8"};
        automatic.insert(automatic.end(), options.begin(), options.end());
        named.insert(named.end(), options.begin(), options.end());
        automatic.push_back(crlf);
        named.push_back(crlf);
        const ProcessResult got = Qlconv(automatic), expected = Qlconv(named);
        EXPECT_EQ(got.status, 0) << options[0] << ": " << got.err;
        EXPECT_EQ(got.out, expected.out) << options[0];
    }
    // Malformed EUC-JP two blocks after the switch.
    const std::string faultyText = AsciiLines(128) + euc + AsciiLines(100) + "x\xA1\xFF y\n" + AsciiLines(100);
    const std::string faulty = scratch.File("faulty", faultyText);
    const size_t bad = faultyText.find("\xA1\xFF");
    const std::string where = "line " +
                              std::to_string(1 + std::count(faultyText.begin(), faultyText.begin() + long(bad), '\n')) +
                              ", byte offset " + std::to_string(bad) + ": ";
    const ProcessResult got = Qlconv({"--block-size", "64", "-f", "auto", "-t", "UTF-8", faulty});
    const ProcessResult expected = Qlconv({"-f", "EUC-JP", "-t", "UTF-8", faulty});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(expected.status, 1);
    EXPECT_NE(expected.err.find(where), std::string::npos) << expected.err;
    EXPECT_EQ(got.err, expected.err);
    EXPECT_EQ(got.out, expected.out);
}

// After an ASCII start, text nobody can tell (Thai in TIS-620) stops the run
// at its first byte: the ASCII before it is written, the line names the file,
// the offset and the bytes; --in-place leaves the file as it was.
TEST(DetectLater, UndecidedAfterAnAsciiStartStopsThereAndLeavesTheFile)
{
    Scratch scratch;
    const std::string thai = ReadFile(kDetectFixtures + "thai.tis_620.txt");
    const std::string ascii = AsciiLines(300);
    const std::string text = ascii + thai + AsciiLines(200);
    const std::string path = scratch.File("thai", text);
    size_t first = 0;
    while (static_cast<unsigned char>(thai[first]) < 0x80) {
        ++first;
    }
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", unsigned(static_cast<unsigned char>(thai[first])));
    const std::string where = path + ": byte offset " + std::to_string(ascii.size() + first) +
                              ": cannot tell the encoding of the text from here on (bytes " + hex;
    const ProcessResult result = Qlconv({"--block-size", "256", "-f", "auto", "-t", "UTF-8", path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, text.substr(0, ascii.size() + first));
    EXPECT_EQ(result.err.rfind("qlconv: " + where, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("; name the source with -f\n"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

    const std::string other = scratch.File("euc", AsciiLines(300) + ReadFile(kDetectFixtures + "japanese.euc_jp.txt"));
    // LMBCS output is written in one piece: a source that changes on the way
    // stops it the same way, the ASCII written.
    const ProcessResult lmbcs = Qlconv({"--block-size", "256", "-f", "auto", "-t", "LMBCS-1", other});
    EXPECT_EQ(lmbcs.status, 1);
    EXPECT_EQ(lmbcs.out, AsciiLines(300));
    EXPECT_EQ(lmbcs.err.rfind("qlconv: " + other + ": byte offset 300: the text from here on reads as EUC-JP", 0), 0u)
        << lmbcs.err;
    const ProcessResult inPlace =
        Qlconv({"--block-size", "256", "-f", "auto", "-t", "UTF-8", "--in-place", path, other});
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_NE(inPlace.err.find("qlconv: " + where), std::string::npos) << inPlace.err;
    EXPECT_EQ(ReadFile(other), Qlconv({"-f", "EUC-JP", "-t", "UTF-8", kDetectFixtures + "japanese.euc_jp.txt"})
                                   .out.insert(0, AsciiLines(300)));
}

} // namespace
