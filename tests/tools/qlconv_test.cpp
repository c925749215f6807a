// qlconv as a user runs it: the real binary, the real plug-in and services,
// glibc's iconv as the peer for the samples, and one whole "MapString" in
// this process as the reference for block-by-block conversion.
#include "plugin_mapper.h"
#include "qlconv_helpers.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <dirent.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

TEST(QlconvSamples, ConvertLikeIconv)
{
    struct Case {
        const char *sample;
        const char *from;
        const char *to;
        const char *iconvFrom;
        const char *iconvTo;
        const char *iconvInput; // what iconv converts, when not the sample
    };
    const std::vector<Case> cases = {
        {"sjis.txt", "sjis", "utf8", "SHIFT_JIS", "UTF-8", nullptr},
        {"sjis.txt", "sjis", "eucjp", "SHIFT_JIS", "EUC-JP", nullptr},
        {"eucjp-kana.txt", "eucjp", "utf8", "EUC-JP", "UTF-8", nullptr},
        // The plug-in widens half-width kana on the way to Shift-JIS; the
        // fixture holds the sample widened by Unicode normalisation.
        {"eucjp-kana.txt", "eucjp", "sjis", "EUC-JP", "SHIFT_JIS", "eucjp-kana-widened.txt"},
        {"cp1252.txt", "cp1252", "utf8", "CP1252", "UTF-8", nullptr},
        {"koi8-r.txt", "koi8-r", "utf8", "KOI8-R", "UTF-8", nullptr},
        {"koi8-r.txt", "koi8-r", "cp1251", "KOI8-R", "CP1251", nullptr},
        {"utf8.txt", "utf8", "unicode", "UTF-8", Utf16Name(), nullptr},
    };
    for (const Case &c : cases) {
        const ProcessResult result = Qlconv({"-f", c.from, "-t", c.to, kSamples + c.sample});
        EXPECT_EQ(result.status, 0) << c.sample << ": " << result.err;
        EXPECT_EQ(result.err, "");
        const std::string peerInput = c.iconvInput != nullptr ? kFixtures + c.iconvInput : kSamples + c.sample;
        EXPECT_EQ(result.out, Iconv(c.iconvFrom, c.iconvTo, peerInput)) << c.sample << " " << c.from << " to " << c.to;
    }
}

// Inputs for the block tests: the samples, the samples carried into UTF-16
// and EBCDIC, and texts without ASCII, which only the character walk can cut.
struct BlockCase {
    std::string name;
    std::string from;
    std::string to;
    std::string input;
};

std::vector<BlockCase> BlockCases(const Scratch &scratch)
{
    const std::string kanaEuc = // KA+mark, PA, VU, A+mark, kanji, JIS X 0212, lone kana at the end
        "\x8E\xB6\x8E\xDE\x8E\xCA\x8E\xDF\x8E\xB3\x8E\xDE\x8E\xB1\x8E\xDE\xB0\xA1\x8F\xB0\xA1\x8E\xB1\x8E\xB2"
        "\x8E\xB3\xB0\xA2\x8E\xC4\x8E\xDE\x8E\xB6";
    const std::string kanaSjis =
        "\xB6\xDE\xCA\xDF\xB3\xDE\xB1\xDE\x88\x9F\xB1\xB2\xB3\x88\xA0\xC4\xDE\xB6\xDE\xDE\xB6";
    const std::string utf16 = ReadFile(kSamples + "utf8.txt").size() != 0
                                  ? Iconv("UTF-8", Utf16Name(), kSamples + "utf8.txt")
                                  : std::string();
    return {
        {"sjis.txt", "sjis", "eucjp", ReadFile(kSamples + "sjis.txt")},
        {"sjis.txt", "sjis", "utf8", ReadFile(kSamples + "sjis.txt")},
        {"eucjp-kana.txt", "eucjp", "sjis", ReadFile(kSamples + "eucjp-kana.txt")},
        {"eucjp-kana.txt", "eucjp", "utf8", ReadFile(kSamples + "eucjp-kana.txt")},
        {"cp1252.txt", "cp1252", "utf8", ReadFile(kSamples + "cp1252.txt")},
        {"koi8-r.txt", "koi8-r", "utf8", ReadFile(kSamples + "koi8-r.txt")},
        {"utf8.txt", "utf8", "unicode", ReadFile(kSamples + "utf8.txt")},
        {"utf8.txt", "utf8", "sjis", ReadFile(kSamples + "utf8.txt")},
        // The LMBCS encoder chooses groups by what it wrote before in the
        // same call (Han after Hangul goes to the Korean group).
        {"utf8.txt", "utf8", "lmbcs_1", ReadFile(kSamples + "utf8.txt")},
        {"utf8.txt", "utf8", "lmbcs_16", ReadFile(kSamples + "utf8.txt")},
        // Characters beyond the BMP: two UTF-16 group characters each.
        {"utf8.txt in LMBCS", "lmbcs_1", "utf8", Qlconv({"-f", "utf8", "-t", "lmbcs_1", kSamples + "utf8.txt"}).out},
        {"utf8.txt as UTF-16", "unicode", "utf8", utf16},
        {"Latin-1 text in EBCDIC 037", "cp037", "utf8",
         Iconv("UTF-8", "IBM037", scratch.File("latin1", "Caf\xC3\xA9 na\xC3\xAFve fa\xC3\xA7" "ade [x] {y}\nline 2\n"))},
        {"EUC-JP kana without ASCII", "eucjp", "sjis", kanaEuc},
        {"Shift-JIS kana without ASCII", "sjis", "eucjp", kanaSjis},
    };
}

TEST(QlconvBlocks, EveryBlockSizeGivesTheOutputOfOneMapString)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    Scratch scratch;
    for (const BlockCase &c : BlockCases(scratch)) {
        ASSERT_FALSE(c.input.empty()) << c.name;
        std::string whole;
        ASSERT_TRUE(mapper.Map(c.from, c.to, c.input, &whole)) << c.name;
        const std::string path = scratch.File("input", c.input);
        for (int blockSize = 0; blockSize <= 17; ++blockSize) {
            // -c: samples hold characters some targets lack (é in Shift-JIS).
            std::vector<std::string> args = {"-c", "-s", "-f", c.from, "-t", c.to, path};
            if (blockSize != 0) { // 0: the default block
                args.insert(args.begin(), {"--block-size", std::to_string(blockSize)});
            }
            const ProcessResult result = Qlconv(args);
            ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
            ASSERT_EQ(result.out, whole) << c.name << " from " << c.from << " to " << c.to << " in blocks of "
                                         << blockSize;
        }
    }
}

// Malformed and cut-off input, and long runs without a place to cut: any
// block size gives the bytes of the whole input in one piece.
TEST(QlconvBlocks, MalformedInputGivesTheSameBytesInAnyBlocks)
{
    Scratch scratch;
    const std::string run(300, '\xA4'); // EUC-JP lead bytes without ASCII
    const std::vector<BlockCase> cases = {
        {"EUC-JP 8E before a byte that is no kana", "eucjp", "utf8", "ab\x8E\xFE\xA1\xA1\x8E\xE0\xB0\xA1x\x8E" + run},
        {"EUC-JP 8E to Shift-JIS", "eucjp", "sjis", "\x8E\x41\x8E\xFE\xA1\xA1\x80\x9F\xB0\x41q\xB0"},
        {"EUC-JP leads before a kanji", "eucjp", "sjis", "\x81\xFF\xF0\xA4\xB4"},
        {"EUC-JP undefined codes by kana", "eucjp", "sjis", "\x8E\xA4\xFE\xA1\xCA\xA4\xA4\xDE\xB6\xB6\x80\xFE\xCF\xD4"},
        {"Shift-JIS undefined and IBM codes", "sjis", "eucjp", "\x85\x40\xFA\x40\xB6\xDE\x81\xF0\x40\x88"},
        {"Shift-JIS leads without trails", "sjis", "eucjp", "\x81\x20\xF0\x40\x81\x7F\xA0\xFD\x88"},
        {"Shift-JIS to UTF-8", "sjis", "utf8", "\x81\x20\xF0\x40\x81\x7F\xA0\xFD\x88\x9F\x88"},
        {"UTF-8 cut and overlong", "utf8", "cp1252", "\xE3\x81\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE3"},
        {"GBK without trails", "gbk", "utf8", "\x81\x20\xFE\xFF\x81\x30\xB0\xA1\xB0"},
        {"UTF-16 lone surrogates", "unicode", "utf8", std::string("\x00\xD8\x41\x00\x00\xDC\xFF\xDB\xFF\xDB\x00\xDC\x42", 13)},
        {"LMBCS group bytes without their bytes", "lmbcs_16", "utf8", "\x10\x82\xA0\x14\xD8\x3D\x14\x41\x10"},
    };
    for (const BlockCase &c : cases) {
        const std::string path = scratch.File("input", c.input);
        const ProcessResult whole = Qlconv({"-c", "-s", "--block-size", "67108864", "-f", c.from, "-t", c.to, path});
        ASSERT_EQ(whole.status, 0) << c.name << ": " << whole.err;
        for (int blockSize = 1; blockSize <= 9; ++blockSize) {
            const ProcessResult result =
                Qlconv({"-c", "-s", "--block-size", std::to_string(blockSize), "-f", c.from, "-t", c.to, path});
            ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
            EXPECT_EQ(result.out, whole.out) << c.name << " in blocks of " << blockSize;
        }
    }
}

// The EUC-JP converter stops at the first NUL; qlconv hands it the text
// between NUL bytes and writes each NUL through, so nothing after one is lost.
TEST(QlconvBlocks, EucJpToShiftJisKeepsTextAfterNul)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    const std::string first = "ab\x8E\xB6\x8E\xDE\xB0\xA1";
    const std::string second = "\x8E\xB1xyz\xA4\xA2";
    std::string expectedFirst, expectedSecond;
    ASSERT_TRUE(mapper.Map("eucjp", "sjis", first, &expectedFirst));
    ASSERT_TRUE(mapper.Map("eucjp", "sjis", second, &expectedSecond));
    const std::string expected = expectedFirst + std::string(1, '\0') + expectedSecond + std::string(1, '\0');
    Scratch scratch;
    const std::string path = scratch.File("nul", first + std::string(1, '\0') + second + std::string(1, '\0'));
    for (const char *blockSize : {"1", "2", "3", "5", "1048576"}) {
        const ProcessResult result = Qlconv({"--block-size", blockSize, "-f", "eucjp", "-t", "sjis", path});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, expected) << "blocks of " << blockSize;
    }
}

TEST(QlconvAuto, ConvertsWhatItDetectsAndStopsOnUndecided)
{
    Scratch scratch;
    const std::string ascii = scratch.File("ascii", "plain text\nwith two lines\n");
    const std::string iso2022 = scratch.File("iso2022", Iconv("SHIFT_JIS", "ISO-2022-JP", kSamples + "sjis.txt"));
    const std::string utf16 = scratch.File("utf16", "\xFF\xFE" + Iconv("UTF-8", "UTF-16LE", kSamples + "utf8.txt"));
    const std::string undecided = scratch.File("undecided", "\xB0\xA1\xB0\xA1\n");
    struct Case {
        std::string file;
        std::vector<std::string> sameAs; // the explicit run it must equal, or empty
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {kSamples + "sjis.txt", {"-f", "sjis"}, 0, ""},
        {kSamples + "eucjp-kana.txt", {"-f", "eucjp"}, 0, ""},
        {kSamples + "utf8.txt", {"-f", "utf8"}, 0, ""},
        {iso2022, {"-f", "ISO-2022-JP"}, 0, ""},
        {utf16, {"-f", "UTF-16"}, 0, ""},
        {ascii, {}, 0, ""},
        {undecided, {}, 1, "qlconv: cannot tell the encoding of " + undecided + "; name the source with -f"},
        {kSamples + "cp1252.txt", {}, 1, "qlconv: cannot tell the encoding of " + kSamples + "cp1252.txt; name the source with -f"},
        {kSamples + "koi8-r.txt", {}, 1, "qlconv: cannot tell the encoding of " + kSamples + "koi8-r.txt; name the source with -f"},
    };
    for (const std::string target : {"utf8", "sjis"}) {
        for (const Case &c : cases) {
            const ProcessResult result = Qlconv({"-c", "-s", "-f", "auto", "-t", target, c.file});
            EXPECT_EQ(result.status, c.status) << c.file << ": " << result.err;
            if (c.status != 0) {
                // One line, ending with the detector's evidence.
                EXPECT_EQ(result.err.rfind(c.message + " (", 0), 0u) << result.err;
                EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
                EXPECT_EQ(result.err.substr(result.err.size() < 2 ? 0 : result.err.size() - 2), ")\n") << result.err;
                EXPECT_EQ(result.out, "");
                continue;
            }
            std::vector<std::string> explicitRun = c.sameAs;
            explicitRun.insert(explicitRun.end(), {"-c", "-s", "-t", target, c.file});
            const std::string expected = c.sameAs.empty() ? ReadFile(c.file) : Qlconv(explicitRun).out;
            EXPECT_EQ(result.out, expected) << c.file << " to " << target;
        }
    }
}

TEST(QlconvAuto, WatchesBlocksAfterAnAsciiFirstBlock)
{
    Scratch scratch;
    const std::string asciiStart(40, 'a');
    // UTF-8 after an ASCII first block reads on as UTF-8.
    const std::string laterUtf8 = scratch.File("utf8", asciiStart + "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n");
    ProcessResult result = Qlconv({"--block-size", "16", "-f", "auto", "-t", "eucjp", laterUtf8});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, asciiStart + "\xC6\xFC\xCB\xDC\xB8\xEC\n");
    // Ten bytes of Shift-JIS or EUC-JP, up to the end of the input, are too
    // few to tell apart: a clear stop at the first non-ASCII byte, with the
    // ASCII before it written.
    const std::pair<std::string, std::string> shortTexts[] = {
        {"\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x82\xA0\n", "93 FA 96 7B 8C EA 82 CC"},
        {"\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA4\xA2\n", "C6 FC CB DC B8 EC A4 CE"},
    };
    for (const auto &[later, hex] : shortTexts) {
        const std::string path = scratch.File("later", asciiStart + later);
        result = Qlconv({"--block-size", "16", "-f", "auto", "-t", "utf8", path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, asciiStart);
        EXPECT_NE(result.err.find(": byte offset 40: cannot tell the encoding of the text from here on (bytes " + hex),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("; name the source with -f\n"), std::string::npos) << result.err;
    }
    // Nor can a source take over in output written in one piece (LMBCS):
    // the same stop, saying why.
    const std::string laterSjis = scratch.File("sjis", asciiStart + ReadFile(kSamples + "sjis.txt"));
    result = Qlconv({"--block-size", "16", "-f", "auto", "-t", "lmbcs_1", laterSjis});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the text from here on reads as Shift_JIS (cannot read on as Shift_JIS: LMBCS output is "
                              "written in one piece"),
              std::string::npos)
        << result.err;
}

// The text after an ASCII start is judged on the same evidence wherever a
// block boundary falls: one byte after its first non-ASCII byte or many,
// in small blocks or large, the output is that of -f with its name.
TEST(QlconvAuto, LaterTextIsJudgedAcrossABlockBoundary)
{
    Scratch scratch;
    const std::string detectFixtures = std::string(QLCS_SOURCE_DIR) + "/tests/engine/detect/fixtures/";
    const std::pair<std::string, const char *> texts[] = {
        {kSamples + "sjis.txt", "Shift_JIS"},
        {kSamples + "eucjp-kana.txt", "EUC-JP"},
        {detectFixtures + "chinese.gbk.txt", "GBK"},
        {detectFixtures + "russian.cp1251.txt", "windows-1251"},
    };
    for (const auto &[file, name] : texts) {
        const std::string later = ReadFile(file);
        size_t nonAscii = 0;
        while (nonAscii < later.size() && static_cast<unsigned char>(later[nonAscii]) < 0x80) {
            ++nonAscii;
        }
        ASSERT_LT(nonAscii, later.size()) << file;
        const ProcessResult named = Qlconv({"-f", name, "-t", "UTF-8", file});
        ASSERT_EQ(named.status, 0) << named.err;
        // The first non-ASCII byte `before` bytes before the end of the
        // third block.
        for (const auto &[blockSize, before] : {std::pair<size_t, size_t>{16, 1}, {64, 3}, {4096, 1}, {4096, 15}}) {
            SCOPED_TRACE(file + " in blocks of " + std::to_string(blockSize) + ", " + std::to_string(before) +
                         " bytes before a boundary");
            ASSERT_LT(nonAscii + before, 3 * blockSize);
            const size_t asciiLength = 3 * blockSize - before - nonAscii;
            const std::string text = std::string(asciiLength - 1, 'a') + "\n" + later + "ASCII again\n" + later;
            const std::string path = scratch.File("later", text);
            const ProcessResult automatic =
                Qlconv({"--block-size", std::to_string(blockSize), "-f", "auto", "-t", "UTF-8", path});
            EXPECT_EQ(automatic.status, 0) << automatic.err;
            EXPECT_TRUE(automatic.out == text.substr(0, asciiLength) + named.out + "ASCII again\n" + named.out);
        }
    }
}

TEST(QlconvDetect, OneLinePerFileWithANameThatFromAccepts)
{
    Scratch scratch;
    const std::string utf8 = ReadFile(kSamples + "utf8.txt");
    struct Case {
        std::string name;
        std::string bytes;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"ascii", "only ASCII here\n", "ASCII"},
        {"utf8", utf8, "UTF-8"},
        {"utf8-bom", "\xEF\xBB\xBF" + utf8, "UTF-8"},
        {"utf16le-bom", "\xFF\xFE" + Iconv("UTF-8", "UTF-16LE", kSamples + "utf8.txt"), "UTF-16LE"},
        {"utf16be-bom", ReadFile(kFixtures + "utf16be-bom.txt"), "UTF-16BE"},
        {"utf16le", ReadFile(kFixtures + "utf16le.txt"), "UTF-16LE"},
        {"utf16be", Iconv("UTF-8", "UTF-16BE", kSamples + "utf8.txt"), "UTF-16BE"},
        {"iso2022", ReadFile(kFixtures + "iso2022jp.txt"), "ISO-2022-JP"},
        {"sjis", ReadFile(kSamples + "sjis.txt"), "Shift_JIS"},
        {"eucjp", ReadFile(kSamples + "eucjp-kana.txt"), "EUC-JP"},
        {"eucjp-of-sjis", Iconv("SHIFT_JIS", "EUC-JP", kSamples + "sjis.txt"), "EUC-JP"},
        {"cp1252", ReadFile(kSamples + "cp1252.txt"), "undecided"},
        {"koi8-r", ReadFile(kSamples + "koi8-r.txt"), "undecided"},
        {"cp1251", ReadFile(kFixtures + "cp1251.txt"), "undecided"},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x03\x00\x3E\x00", 16), "undecided"},
        {"kanji-pair", "\xB0\xA1\xB0\xA1", "undecided"},
        // Three kanji without kana are no Japanese evidence (they read as
        // GBK or Big5 too), nor is a Cyrillic word that reads as kanji.
        {"kanji-euc", "\xC6\xFC\xCB\xDC\xB8\xEC", "undecided"},
        {"kanji-sjis", "\x93\xFA\x96\x7B\x8C\xEA", "undecided"},
        {"cp1251-word", "\xCF\xF0\xE8\xE2\xE5\xF2", "undecided"},
    };
    std::vector<std::string> args = {"--detect"};
    std::string expected;
    for (const Case &c : cases) {
        args.push_back(scratch.File(c.name, c.bytes));
        expected += args.back() + ": " + c.answer + "\n";
    }
    const ProcessResult result = Qlconv(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    const ProcessResult piped = Qlconv({"--detect"}, ReadFile(kSamples + "eucjp-kana.txt"));
    EXPECT_EQ(piped.out, "-: EUC-JP\n");
    // Each answer but undecided is a name -f takes.
    for (const Case &c : cases) {
        if (c.answer != "undecided") {
            const ProcessResult run = Qlconv({"-c", "-s", "-f", c.answer, "-t", "utf8", scratch.path() + "/" + c.name});
            EXPECT_EQ(run.status, 0) << c.answer << ": " << run.err;
        }
    }
}

TEST(QlconvErrors, OneLineEachWithItsStatus)
{
    Scratch scratch;
    const std::string sample = kSamples + "sjis.txt";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-f", "SJSI", "-t", "utf8", sample}, 1,
         "qlconv: unknown character set 'SJSI' (did you mean Shift_JIS, EUC-JP, ISO-2022-JP?) (see qlconv -l)"},
        {{"-f", "sjis", "-t", "utf-9", sample}, 1,
         "qlconv: unknown character set 'utf-9' (did you mean UTF-8, UTF-7, UTF-16?) (see qlconv -l)"},
        {{"-f", "sjis", "-t", "klingon", sample}, 1, "qlconv: unknown character set 'klingon' (see qlconv -l)"},
        // A name is shown on one line with its control, non-ASCII and
        // quote bytes escaped, and cut when it is longer than any name.
        {{"-f", "sjis\nsecond line", "-t", "utf8", sample}, 1,
         "qlconv: unknown character set 'sjis\\x0Asecond line' (see qlconv -l)"},
        {{"-f", "\x1B[31mred\xFF'", "-t", "utf8", sample}, 1,
         "qlconv: unknown character set '\\x1B[31mred\\xFF\\x27' (see qlconv -l)"},
        {{"-f", std::string(5000, 'x'), "-t", "utf8", sample}, 1,
         "qlconv: unknown character set '" + std::string(64, 'x') + "... (5000 bytes)' (see qlconv -l)"},
        {{"-f", "sjis", "-t", "eucjp//TRANSLIT", sample}, 1,
         "qlconv: //TRANSLIT is not available for sjis, which the plug-in converts itself"},
        {{"--in-place", "-f", "sjis", "-t", "utf8"}, 2,
         "qlconv: --in-place needs the files to convert (see qlconv --help)"},
        {{"--in-place", "-o", "x", "-f", "sjis", "-t", "utf8", sample}, 2,
         "qlconv: --in-place writes each file into itself; -o does not go with it (see qlconv --help)"},
        // The plug-in would take it (its key is "ls_1"), but no LMBCS group is
        // defined for it.
        {{"-f", "lxxxs_1", "-t", "utf8", sample}, 1, "qlconv: unknown character set 'lxxxs_1' (see qlconv -l)"},
        {{"-f", "sjis", sample}, 2, "qlconv: name the target character set with -t (see qlconv --help)"},
        {{"-f", "sjis", "-t", "auto", sample}, 2, "qlconv: auto names only a source (-f) (see qlconv --help)"},
        {{"--frobnicate"}, 2, "qlconv: unknown option --frobnicate (see qlconv --help)"},
        {{"-x"}, 2, "qlconv: unknown option -x (see qlconv --help)"},
        {{"-f"}, 2, "qlconv: option -f needs a value (see qlconv --help)"},
        {{"--block-size", "0", "-f", "sjis", "-t", "utf8"}, 2, "qlconv: invalid block size '0' (see qlconv --help)"},
        {{"-f", "sjis", "-t", "utf8", "/nonexistent/input.txt"}, 1,
         "qlconv: cannot read /nonexistent/input.txt: No such file or directory"},
        {{"-f", "sjis", "-t", "utf8", scratch.path()}, 1, "qlconv: cannot read " + scratch.path() + ": Is a directory"},
        {{"--plugin", "/nonexistent/libqlcs.so", "-f", "sjis", "-t", "utf8", sample}, 1,
         "qlconv: cannot load the plug-in /nonexistent/libqlcs.so: "},
        {{"--base-dir", "/nonexistent/lib/", "-f", "sjis", "-t", "utf8", sample}, 1,
         "qlconv: cannot open sjis: the conversion services could not be loaded (tried "
         "/nonexistent/lib/../_dive26/filters/qlutil.so, /nonexistent/lib/../filters/qlutil.so and qlutil.so on "
         "the loader's search path)"},
        // A UTF-8 source needs the services only for its mapping.
        {{"--base-dir", "/nonexistent/lib", "-f", "utf8", "-t", "sjis", sample}, 1,
         "qlconv: cannot map utf8 to sjis: the conversion services could not be loaded (tried "
         "/nonexistent/lib/../_dive26/filters/qlutil.so"},
        {{"-f", "sjis", "-t", "utf8", "-o", scratch.path() + "/missing/out.txt", sample}, 1,
         "qlconv: cannot create a temporary file in " + scratch.path() + "/missing: No such file or directory"},
    };
    for (const Case &c : cases) {
        const ProcessResult result = Qlconv(c.args);
        EXPECT_EQ(result.status, c.status) << c.message << "\n" << result.err;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A services library that fails on any piece holding '!': the message names
// the offset of that piece, and -o leaves the output as it was.
TEST(QlconvErrors, FailedConversionNamesItsBlockAndKeepsTheOutput)
{
    Scratch scratch;
    const std::string input = scratch.File("input", "abcdefgh!ijkl");
    const std::string output = scratch.File("output", "keep me");
    chmod(output.c_str(), 0640);
    const ProcessResult result = Qlconv({"--base-dir", QLCONV_FAKE_BASE_DIR, "--block-size", "4", "-f", "cp1252",
                                         "-t", "utf8", "-o", output, input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qlconv: " + input +
                              ": the conversion services could not convert the block at byte offset 8 "
                              "(cp1252 to utf8)\n");
    EXPECT_EQ(ReadFile(output), "keep me");
    EXPECT_EQ(scratch.Entries().size(), 2u) << "a temporary file was left behind";

    // The same services convert text without '!': the output is replaced,
    // with its mode kept.
    const std::string good = scratch.File("good", "abcdefgh");
    const ProcessResult replaced =
        Qlconv({"--base-dir", QLCONV_FAKE_BASE_DIR, "-f", "cp1252", "-t", "utf8", "-o", output, good});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(ReadFile(output), "abcdefgh");
    struct stat status;
    ASSERT_EQ(stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(scratch.Entries().size(), 3u);
}

// When "MapString" reports the output cut short, qlconv makes room for the
// whole output and converts again; nothing is lost.
TEST(QlconvBlocks, OutputLongerThanTheFactorAllowsIsConvertedWhole)
{
    Scratch scratch;
    const std::string input = scratch.File("input", "a+b\nc++d\n");
    const std::string plus(64, '+');
    for (const char *blockSize : {"1", "4", "1048576"}) {
        const ProcessResult result = Qlconv(
            {"--base-dir", QLCONV_FAKE_BASE_DIR, "--block-size", blockSize, "-f", "cp1252", "-t", "utf8", input});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "a" + plus + "b\nc" + plus + plus + "d\n") << "blocks of " << blockSize;
    }
}

// What iconv users expect: -f from the locale, //IGNORE and //TRANSLIT,
// the other inputs converted when one cannot be read.
TEST(QlconvIconvHabits, LocaleIgnoreTranslitAndMissingInputs)
{
    // A root of another architecture run under emulation may lack the
    // C.UTF-8 locale that -f takes its character set from here.
    const locale_t utf8Locale = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0));
    if (utf8Locale == locale_t(0)) {
        GTEST_SKIP() << "no C.UTF-8 locale on this system";
    }
    freelocale(utf8Locale);
    Scratch scratch;
    const ProcessResult utf8 = RunProcess({"/usr/bin/env", "LC_ALL=C.UTF-8", kQlconv, "-t", "UTF-16BE"}, "a");
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, std::string("\0a", 2));
    const ProcessResult ascii = RunProcess({"/usr/bin/env", "LC_ALL=C", kQlconv, "-t", "utf8"}, "ab\xFF");
    EXPECT_EQ(ascii.status, 1);
    EXPECT_EQ(ascii.out, "ab"); // the text before the fault
    EXPECT_EQ(ascii.err, "qlconv: the standard input: line 1, byte offset 2: byte FF is not ASCII\n");

    const std::string emoji = "a\xF0\x9F\x98\x80" "b\n\xF0\x9F\x98\x81" "c";
    const ProcessResult ignore = Qlconv({"-f", "UTF-8", "-t", "Shift_JIS//IGNORE"}, emoji);
    EXPECT_EQ(ignore.status, 0);
    EXPECT_EQ(ignore.out, "ab\nc");
    EXPECT_EQ(ignore.err, "qlconv: 2 characters left out; the first: the standard input: line 1, byte offset 1: "
                          "U+1F600 (bytes F0 9F 98 80) cannot be represented in Shift_JIS\n");
    EXPECT_EQ(Qlconv({"-s", "-f", "UTF-8", "-t", "Shift_JIS//IGNORE"}, emoji).err, "");
    EXPECT_EQ(Qlconv({"-s", "-f", "UTF-8", "-t", "Shift_JIS//ignore"}, emoji).out, "ab\nc") << "the suffix in any case";
    EXPECT_EQ(Qlconv({"-j", "3", "--block-size", "2", "-f", "UTF-8", "-t", "Shift_JIS//IGNORE"}, emoji).out, "ab\nc");
    // //TRANSLIT writes the nearest ASCII; what has none still stops the run.
    const ProcessResult translit = Qlconv({"-f", "UTF-8", "-t", "ASCII//TRANSLIT"}, "caf\xC3\xA9 \xE2\x82\xAC\n" + emoji);
    EXPECT_EQ(translit.status, 1);
    EXPECT_EQ(translit.out, "cafe EUR\na");
    EXPECT_EQ(translit.err, "qlconv: the standard input: line 2, byte offset 11: U+1F600 (bytes F0 9F 98 80) cannot be "
                            "represented in ASCII\n");

    const std::string sample = kSamples + "sjis.txt";
    const ProcessResult missing = Qlconv({"-f", "sjis", "-t", "utf8", sample, scratch.path() + "/absent", sample});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, Iconv("SHIFT_JIS", "UTF-8", sample) + Iconv("SHIFT_JIS", "UTF-8", sample));
    EXPECT_EQ(missing.err, "qlconv: cannot read " + scratch.path() + "/absent: No such file or directory\n");
}

TEST(QlconvOutput, UnreadableInputLeavesAnExistingOutputAlone)
{
    Scratch scratch;
    const std::string output = scratch.File("output", "old contents");
    const ProcessResult result =
        Qlconv({"-f", "sjis", "-t", "utf8", "-o", output, kSamples + "sjis.txt", scratch.path() + "/absent"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadFile(output), "old contents");
    EXPECT_EQ(scratch.Entries().size(), 1u);

    const ProcessResult written = Qlconv({"-f", "sjis", "-t", "utf8", "-o", output, kSamples + "sjis.txt"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadFile(output), Iconv("SHIFT_JIS", "UTF-8", kSamples + "sjis.txt"));
}

// Interrupted while converting: the temporary file goes, the output stays.
TEST(QlconvOutput, InterruptedRunLeavesNoTrace)
{
    Scratch scratch;
    const std::string output = scratch.File("output", "old contents");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        execl(kQlconv.c_str(), kQlconv.c_str(), "-f", "cp1252", "-t", "utf8", "-o", output.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    ASSERT_EQ(write(in[1], "some text\n", 10), 10);
    // Wait until the temporary file is there, then interrupt.
    for (int tries = 0; tries < 500 && scratch.Entries().size() < 2; ++tries) {
        usleep(10000);
    }
    EXPECT_EQ(scratch.Entries().size(), 2u);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"output"});
    EXPECT_EQ(ReadFile(output), "old contents");
}

TEST(QlconvPipes, StandardInputAndOutput)
{
    Scratch scratch;
    const std::string sjis = ReadFile(kSamples + "sjis.txt");
    const std::string expected = Iconv("SHIFT_JIS", "UTF-8", kSamples + "sjis.txt");
    ProcessResult result = Qlconv({"-f", "sjis", "-t", "utf8"}, sjis);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    // "-" among files reads the standard input in its place.
    const std::string before = scratch.File("before", "before\n");
    result = Qlconv({"-f", "sjis", "-t", "utf8", before, "-", kSamples + "sjis.txt"}, sjis);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "before\n" + expected + expected);
    // Through a pipe in tiny pieces, as a slow producer writes.
    result = Qlconv({"--block-size", "3", "-f", "sjis", "-t", "eucjp"}, sjis);
    EXPECT_EQ(result.out, Iconv("SHIFT_JIS", "EUC-JP", kSamples + "sjis.txt"));
}

// Runs qlconv with standard error on a pseudo-terminal and standard output
// to /dev/null; returns what the terminal showed.
std::string InTerminal(const std::vector<std::string> &args)
{
    int master = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        std::vector<char *> argv = {const_cast<char *>(kQlconv.c_str())};
        for (const std::string &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has gone
        }
        shown.append(buffer, size_t(n));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

TEST(QlconvProgress, DrawnOnATerminalAndNeverInAPipe)
{
    const std::string sample = kSamples + "sjis.txt";
    const std::string shown = InTerminal({"--progress", "-f", "sjis", "-t", "utf8", sample});
    EXPECT_NE(shown.find("%  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("MB/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
    // Cleared at the end: the line is erased and nothing follows.
    const std::string clear = "\r\033[K";
    ASSERT_GE(shown.size(), clear.size());
    EXPECT_EQ(shown.substr(shown.size() - clear.size()), clear);

    // Small input, no --progress: no bar.
    EXPECT_EQ(InTerminal({"-f", "sjis", "-t", "utf8", sample}), "");
    // Standard error a pipe: never, even when asked.
    const ProcessResult piped = Qlconv({"--progress", "-f", "sjis", "-t", "utf8", sample});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

TEST(QlconvProgress, OnByDefaultForLargeFilesOnATerminal)
{
    Scratch scratch;
    const std::string large = scratch.path() + "/large";
    // A sparse file just over the threshold: NUL bytes, one byte per character.
    const int fd = open(large.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, (off_t(64) << 20) + 1), 0);
    close(fd);
    const std::string shown = InTerminal({"-f", "cp1252", "-t", "iso8859_1", large});
    EXPECT_NE(shown.find("MB/s"), std::string::npos) << shown;
}

TEST(QlconvInfo, ListDescribeHelpVersion)
{
    const ProcessResult list = Qlconv({"-l"});
    EXPECT_EQ(list.status, 0);
    for (const std::string line : {"1252 cp1252 8859  ", "gbk gb  ", "sjis  ", "eucjp  ", "unicode  "}) {
        EXPECT_NE(list.out.find("\n" + line), std::string::npos) << line;
    }
    EXPECT_NE(list.out.find("LMBCS, group for code page 850 (group 28)"), std::string::npos);
    EXPECT_NE(list.out.find("LMBCS, group for UTF-16 (group 51)"), std::string::npos);
    // Aliases beside the plug-in's names, and the sets qlconv converts
    // around one of the plug-in's.
    for (const std::string line : {"sjis  ", "Shift_JIS Shift-JIS MS_Kanji CP932 Windows-31J", "ksc  ",
                                   "EUC-KR (read and written as Unified Hangul)", "1252 cp1252 8859  ",
                                   "windows-1252\n", "UTF-16LE  ", "ISO-2022-JP  ", "US-ASCII  "}) {
        EXPECT_NE(list.out.find(line), std::string::npos) << line;
    }
    // A heading, the 7 multibyte sets, 9 Windows, 9 ISO-8859, 17 IBM PC and 4
    // EBCDIC sets, the 13 LMBCS names and KOI8-R; UTF-16LE, UTF-16BE,
    // UTF-16, ISO-2022-JP, ISO-2022-JP-1, CP50221 and US-ASCII; the 113 sets
    // converted through ICU and the 3 of JIS X 0213, each on a line of its own.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1 + 7 + 9 + 9 + 17 + 4 + 13 + 1 + 7 + 113 + 3) << list.out;
    for (const std::string line : {"GB18030  ", "ISO-8859-15  ", "KOI8-U  ", "UTF-32  ", "ISO-2022-KR  "}) {
        EXPECT_NE(list.out.find("\n" + line), std::string::npos) << line;
    }
    // The bytes of one character, as a user counts them (not the plug-in's
    // 6 for UTF-8, or its 16-bit units for UTF-16).
    const size_t bytesColumn = list.out.find("BYTES");
    const std::pair<std::string, std::string> widths[] = {
        {"utf8", "1-4"},   {"unicode", "2 or 4"}, {"UTF-16LE", "2 or 4"}, {"UTF-16", "2 or 4"},
        {"US-ASCII", "1"}, {"sjis", "1-2"},       {"eucjp", "1-3"},       {"1252", "1"},
    };
    for (const auto &[name, bytes] : widths) {
        const size_t line = list.out.find("\n" + name + " ");
        ASSERT_NE(line, std::string::npos) << name;
        const std::string field = list.out.substr(line + 1 + bytesColumn, bytes.size() + 2);
        EXPECT_EQ(field, bytes + "  ") << name;
    }

    const ProcessResult describe = Qlconv({"--describe"});
    EXPECT_EQ(describe.status, 0);
    EXPECT_NE(describe.out.find("kind: CharSet\n 1  Multithreading    integer   2\n"), std::string::npos)
        << describe.out;
    EXPECT_NE(describe.out.find(" 4  Name              string    \"QuorlinCharset\"\n"), std::string::npos);
    EXPECT_NE(describe.out.find(" 6  APIVersion        integer   17\n"), std::string::npos);
    EXPECT_NE(describe.out.find("25  charcat           function  present\nentries: 25\n"), std::string::npos);

    const ProcessResult help = Qlconv({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qlconv -f FROM -t TO", 0), 0u);
    EXPECT_EQ(help.out.find("block-size"), std::string::npos) << "--block-size is for tests only";
    const ProcessResult version = Qlconv({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qlconv (qlcs) ", 0), 0u);
}

// The manual page formats without a warning in the C locale, on a terminal
// that has the characters beyond ASCII (shown) and one that has not (shown
// by their code points, never dropped).
TEST(QlconvManual, FormatsWithoutWarningsInTheCLocale)
{
    if (access("/usr/bin/groff", X_OK) != 0) {
        GTEST_SKIP() << "no groff here";
    }
    const std::string page = std::string(QLCS_SOURCE_DIR) + "/tools/qlconv.1";
    const struct {
        const char *device;
        std::vector<std::string> shown;
    } cases[] = {
        {"-Tutf8", {"932, \xE9\xAB\x99 among them", "such as \xE2\x91\xA0 and \xE9\xAB\x99,"}},
        {"-Tascii", {"932, U+9AD9 among them", "such as U+2460 and U+9AD9,"}},
    };
    for (const auto &row : cases) {
        const ProcessResult result = RunProcess(
            {"/usr/bin/env", "LC_ALL=C", "LANG=C", "/usr/bin/groff", "-man", row.device, "-ww", page});
        EXPECT_EQ(result.status, 0) << row.device;
        EXPECT_EQ(result.err, "") << row.device;
        // Lines are filled with extra spaces: compare with single ones.
        std::string text;
        for (const char c : result.out) {
            if (!(c == ' ' && !text.empty() && text.back() == ' ') && c != '\n') {
                text += c;
            } else if (c == '\n' && !text.empty() && text.back() != ' ') {
                text += ' ';
            }
        }
        for (const std::string &shown : row.shown) {
            EXPECT_NE(text.find(shown), std::string::npos) << row.device << ": " << shown;
        }
    }
}

} // namespace
