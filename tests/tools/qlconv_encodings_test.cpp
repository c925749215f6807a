// What qlconv does around the plug-in: ISO-2022-JP through EUC-JP, UTF-16
// in either byte order through the machine's "unicode", byte-order marks;
// all against glibc's iconv. And the cut rules on the edge bytes of each
// layout, and inputs longer than the cut bound.
#include "engine/charset_names.h"
#include "qlconv_helpers.h"
#include "engine/split_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

// What glibc's iconv writes on this machine. "UTF-16" is written with a mark
// in the machine's byte order, so it is asked for by that order's name: the
// iconv program may be another machine's (a test run under emulation).
std::string IconvOnThisMachine(const std::string &from, const std::string &to, const std::string &path)
{
    if (to != "UTF-16") {
        return Iconv(from, to, path);
    }
    const uint16_t mark = 0xFEFF;
    const std::string markBytes(reinterpret_cast<const char *>(&mark), sizeof mark);
    return markBytes + Iconv(from, markBytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE", path);
}

TEST(QlconvEncodings, Iso2022JpAndUtf16BothWaysLikeIconv)
{
    Scratch scratch;
    struct Case {
        std::string sample;  // the text, in `native`
        std::string native;  // its encoding, as iconv names it
        std::string ours;    // the same, as qlconv names it
        std::string other;   // the encoding around the plug-in
    };
    const std::vector<Case> cases = {
        {"sjis.txt", "SHIFT_JIS", "sjis", "ISO-2022-JP"},
        {"sjis.txt", "SHIFT_JIS", "sjis", "UTF-16LE"},
        {"sjis.txt", "SHIFT_JIS", "sjis", "UTF-16BE"},
        {"utf8.txt", "UTF-8", "utf8", "UTF-16LE"},
        {"utf8.txt", "UTF-8", "utf8", "UTF-16BE"},
        {"utf8.txt", "UTF-8", "utf8", "UTF-16"},
        {"koi8-r.txt", "KOI8-R", "koi8-r", "UTF-16BE"},
    };
    for (const Case &c : cases) {
        const std::string sample = kSamples + c.sample;
        const std::string converted = IconvOnThisMachine(c.native, c.other, sample);
        const std::string path = scratch.File("converted", converted);
        for (const char *blockSize : {"1", "3", "1048576"}) {
            const ProcessResult out = Qlconv({"--block-size", blockSize, "-f", c.ours, "-t", c.other, sample});
            EXPECT_EQ(out.status, 0) << c.other << ": " << out.err;
            EXPECT_EQ(out.out, converted) << c.ours << " to " << c.other << " in blocks of " << blockSize;
            const ProcessResult in = Qlconv({"--block-size", blockSize, "-f", c.other, "-t", c.ours, path});
            EXPECT_EQ(in.status, 0) << c.other << ": " << in.err;
            EXPECT_EQ(in.out, ReadFile(sample)) << c.other << " to " << c.ours << " in blocks of " << blockSize;
        }
    }
}

TEST(QlconvEncodings, Iso2022JpKanaJisX0212AndFaults)
{
    Scratch scratch;
    struct Case {
        std::string input;  // ISO-2022-JP
        int status;
        std::string output; // EUC-JP, or the message after "FILE: "
        std::string writer = "ISO-2022-JP"; // the form that writes it back
    };
    const std::vector<Case> cases = {
        {"a\x1B(I\x31\x32\x1B(Bb", 0, "a\x8E\xB1\x8E\xB2" "b", "CP50221"},     // JIS X 0201 katakana
        {"a\x1B$(D\x30\x21\x1B(B", 0, "a\x8F\xB0\xA1", "ISO-2022-JP-1"},      // JIS X 0212
        {"\x1B(Jyen\\\x1B(B", 0, "yen\\"},                                // JIS X 0201 Roman, read as ASCII
        {"\x1B$@\x30\x21\n\x30\x22\x1B(B", 0, "\xB0\xA1\n\xB0\xA2"},      // a line end inside a run
        {"ab\x1B$Bx", 1, "line 1, byte offset 5: byte 78 is a character cut off at the end of the input"}, // half a character at the end
        {"ab\x1B$B\x30\x21\x80", 1, "line 1, byte offset 7: byte 80 is not valid ISO-2022-JP"},
        {"ab\x1B$Z", 1, "line 1, byte offset 2: byte 1B is not valid ISO-2022-JP"},
    };
    for (const Case &c : cases) {
        const std::string path = scratch.File("input", c.input);
        const ProcessResult result = Qlconv({"-f", "ISO-2022-JP", "-t", "EUC-JP", path});
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.out, c.output);
            // And back, with the designations ISO-2022-JP output uses.
            const ProcessResult back = Qlconv({"-f", "EUC-JP", "-t", c.writer, scratch.File("euc", result.out)});
            EXPECT_EQ(back.status, 0) << back.err;
            const ProcessResult again = Qlconv({"-f", "ISO-2022-JP", "-t", "EUC-JP", scratch.File("iso", back.out)});
            EXPECT_EQ(again.out, c.output);
            if (c.writer != "ISO-2022-JP") { // ISO-2022-JP itself does not hold it
                const ProcessResult plain = Qlconv({"-f", "EUC-JP", "-t", "ISO-2022-JP", scratch.File("euc", result.out)});
                EXPECT_EQ(plain.status, 1);
                EXPECT_NE(plain.err.find("cannot be represented in ISO-2022-JP"), std::string::npos) << plain.err;
            }
        } else {
            EXPECT_EQ(result.err, "qlconv: " + path + ": " + c.output + "\n");
            const ProcessResult replaced = Qlconv({"-c", "-f", "ISO-2022-JP", "-t", "EUC-JP", path});
            EXPECT_EQ(replaced.status, 0) << replaced.err;
            EXPECT_NE(replaced.out.find('?'), std::string::npos);
            EXPECT_NE(replaced.err.find("1 character replaced; the first: " + path + ": " + c.output + "\n"),
                      std::string::npos)
                << replaced.err;
        }
    }
}

TEST(QlconvEncodings, ByteOrderMarksAreReadAndDroppedAndWrittenOnRequest)
{
    Scratch scratch;
    const std::string le = scratch.File("le", std::string("\xFF\xFE" "a\0b\0", 6));
    const std::string be = scratch.File("be", std::string("\xFE\xFF\0a\0b", 6));
    const std::string bomUtf8 = scratch.File("u8", "\xEF\xBB\xBF" "ab");
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{"-f", "UTF-16LE", "-t", "utf8", le}, "ab"},
        {{"-f", "UTF-16BE", "-t", "utf8", be}, "ab"},
        {{"-f", "UTF-16", "-t", "utf8", le}, "ab"},
        {{"-f", "UTF-16", "-t", "utf8", be}, "ab"},
        // Without a mark, the NUL bytes of ASCII tell the order.
        {{"-f", "UTF-16", "-t", "utf8", scratch.File("le-plain", std::string("a\0b\0", 4))}, "ab"},
        {{"-f", "UTF-16", "-t", "utf8", scratch.File("be-plain", std::string("\0a\0b", 4))}, "ab"},
        // The same order at any block size, from the same first bytes.
        {{"-f", "UTF-16", "-t", "utf8", scratch.File("mixed", std::string("a\0\0B", 4))}, "\xE6\x84\x80" "B"},
        {{"--block-size", "1", "-f", "UTF-16", "-t", "utf8", scratch.File("mixed", std::string("a\0\0B", 4))},
         "\xE6\x84\x80" "B"},
        {{"-f", "UTF-8", "-t", "sjis", bomUtf8}, "ab"},
        {{"-f", "UTF-8", "-t", "UTF-16BE", bomUtf8}, std::string("\0a\0b", 4)},
        {{"--bom", "-f", "UTF-8", "-t", "UTF-16BE", bomUtf8}, std::string("\xFE\xFF\0a\0b", 6)},
        {{"--bom", "-f", "UTF-8", "-t", "UTF-16LE", bomUtf8}, std::string("\xFF\xFE" "a\0b\0", 6)},
        {{"--bom", "-f", "UTF-16", "-t", "UTF-8", be}, "\xEF\xBB\xBF" "ab"},
    };
    for (const Case &c : cases) {
        const ProcessResult result = Qlconv(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.output) << c.args[c.args.size() - 3] << " " << c.args[c.args.size() - 2];
    }
}

// One mark starts an output of several inputs: also when -f auto finds
// another source in a later input, or -j converts each input afresh; under
// --in-place each file is an output of its own, with its own mark.
TEST(QlconvEncodings, OneByteOrderMarkPerOutput)
{
    Scratch scratch;
    // Ten hiragana and a line feed, in Shift-JIS and in EUC-JP (detected as such).
    const std::string sjis = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1\n";
    const std::string euc = "\xA4\xA2\xA4\xA4\xA4\xA6\xA4\xA8\xA4\xAA\xA4\xAB\xA4\xAD\xA4\xAF\xA4\xB1\xA4\xB3\n";
    const std::string sjisFile = scratch.File("sjis", sjis), eucFile = scratch.File("euc", euc);
    const std::string utf8Text = Qlconv({"-f", "Shift_JIS", "-t", "UTF-8", sjisFile}).out;
    const std::string utf16Text = Qlconv({"-f", "Shift_JIS", "-t", Utf16Name(), sjisFile}).out;
    const uint16_t markUnit = 0xFEFF;
    const std::string utf16Mark(reinterpret_cast<const char *>(&markUnit), 2);
    const std::string utf8Mark = "\xEF\xBB\xBF";
    ASSERT_EQ(utf8Text.size(), 31u);
    const struct {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"-f", "auto", "--bom", "-t", "UTF-8", sjisFile, eucFile, sjisFile}, utf8Mark + utf8Text + utf8Text + utf8Text},
        {{"-f", "auto", "-t", "UTF-16", sjisFile, eucFile}, utf16Mark + utf16Text + utf16Text},
        {{"-f", "auto", "--bom", "-t", Utf16Name(), eucFile, sjisFile}, utf16Mark + utf16Text + utf16Text},
        {{"-j", "3", "-f", "Shift_JIS", "--bom", "-t", "UTF-8", sjisFile, sjisFile}, utf8Mark + utf8Text + utf8Text},
        {{"-j", "3", "-f", "auto", "-t", "UTF-16", eucFile, sjisFile}, utf16Mark + utf16Text + utf16Text},
        {{"-f", "Shift_JIS", "-t", "UTF-16", sjisFile, sjisFile}, utf16Mark + utf16Text + utf16Text},
    };
    for (const auto &row : cases) {
        const ProcessResult result = Qlconv(row.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, row.output) << row.args[0] << " " << row.args[1] << " " << row.args[3] << " "
                                          << row.args[4];
    }
    const ProcessResult inPlace = Qlconv({"-f", "auto", "--bom", "-t", "UTF-8", "--in-place", sjisFile, eucFile});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(ReadFile(sjisFile), utf8Mark + utf8Text);
    EXPECT_EQ(ReadFile(eucFile), utf8Mark + utf8Text);
}

// Each layout's rule on its edge bytes: cut or no cut, as one conversion of
// the two pieces must equal one of the whole.
TEST(SplitRuleEdges, EdgeBytesOfEveryLayout)
{
    const auto units = [](std::initializer_list<uint16_t> list) {
        return std::string(reinterpret_cast<const char *>(list.begin()), list.size() * 2);
    };
    struct Case {
        const char *from;
        const char *to;
        std::string text; // more follows it
        size_t cut;
    };
    const std::vector<Case> cases = {
        // UTF-16: never after a high surrogate, either end of the range.
        {"unicode", "utf8", units({0x41, 0xD800, 0xDC00}), 2},
        {"unicode", "utf8", units({0x41, 0xDBFF, 0xDFFF}), 2},
        {"unicode", "utf8", units({0x41, 0xD800, 0xDC00, 0x42}), 6},
        {"unicode", "utf8", units({0x41, 0xDBFF, 0xDFFF, 0x42}), 6},
        {"unicode", "utf8", units({0x41, 0xD7FF, 0x42}), 4},
        {"unicode", "utf8", units({0x41, 0xDC00, 0x42}), 4},
        {"unicode", "utf8", units({0x41, 0xDBFF}), 2},
        {"unicode", "utf8", units({0x41, 0xD800}), 2},
        {"unicode", "utf8", units({0x41, 0x42, 0xFEFF}), 2},
        // UTF-8: after a whole sequence at the edges of its ranges.
        {"utf8", "unicode", "\xE0\xA0\x80\xE0", 3},
        {"utf8", "unicode", "\xED\x9F\xBF\xED", 3},
        {"utf8", "unicode", "\xF4\x8F\xBF\xBF\xF4", 4},
        {"utf8", "unicode", "\xC2\x80\xDF\xBF\xC2", 4},
        // Double-byte sets: a lead waits for its trail; a bad trail stops the walk.
        {"sjis", "utf8", "\x88\x9F\xFC\xFC\x81", 4},
        {"gbk", "utf8", "\xB0\xA1\xFE\xFE\x81", 4},
        {"big5", "utf8", "\xA4\x40\xF9\xFE\x81", 4},
        {"ksc", "utf8", "\xB0\x41\xB0\x7A\xB0", 4},
        {"eucjp", "utf8", "\xA1\xA1\xFE\xFE\x8E", 4},
        {"eucjp", "utf8", "\xA1\xA1\x8E\xFE\xA1\xA1", 2},
        // LMBCS: a group character as a whole, a long run of them too.
        {"lmbcs_16", "utf8", "\x10\x82\xA0\x10\x82\xA0\x10\x82", 6},
        {"lmbcs_1", "utf8", "\x14\xD8\x3D\x14\xDE\x01\x14\xD8", 6},
        {"lmbcs_1", "utf8", "\x14\xDB\xFF\x14\xDF\xFF\x14\xDB\xFF\x14", 6},
    };
    for (const Case &c : cases) {
        const qlcs_engine::SplitRule rule(*qlcs_engine::FindCharSetName(c.from), *qlcs_engine::FindCharSetName(c.to));
        const auto *data = reinterpret_cast<const uint8_t *>(c.text.data());
        EXPECT_EQ(rule.FindAnyway(data, c.text.size()), c.cut) << c.from << " " << ::testing::PrintToString(c.text);
    }
}

// Runs longer than the bound on waiting for a cut: with a character
// boundary the run is cut there, never inside a character; without one it
// stops with a clear error.
TEST(QlconvBlocks, RunsLongerThanTheCutBound)
{
    Scratch scratch;
    // 4.5 MB of one LMBCS group-16 character, without a byte pair to cut at.
    std::string lmbcs;
    for (int i = 0; i < 1500000; ++i) {
        lmbcs += "\x10\x82\xA0";
    }
    std::string hiragana;
    for (int i = 0; i < 1500000; ++i) {
        hiragana += "\xE3\x81\x82";
    }
    ProcessResult result = Qlconv({"-f", "lmbcs_16", "-t", "utf8", scratch.File("lmbcs", lmbcs)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out == hiragana) << "the output is not 1,500,000 times U+3042";
    // LMBCS output in one piece up to 64 blocks, then cut at a character.
    const std::string utf8 = scratch.File("utf8", hiragana.substr(0, 300000));
    const ProcessResult whole = Qlconv({"-f", "utf8", "-t", "lmbcs_1", utf8});
    result = Qlconv({"--block-size", "1000", "-f", "utf8", "-t", "lmbcs_1", utf8});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out == whole.out) << "cut inside a character";
    // Malformed EUC-JP without a place to cut for more than twice 4 MiB.
    const std::string bad = scratch.File("bad", "ab" + std::string(9 << 20, '\x8E'));
    result = Qlconv({"-c", "-f", "eucjp", "-t", "utf8", bad});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("qlconv: " + bad + ": line 1, byte offset 2: no character boundary in the next ", 0),
              0u)
        << result.err;
}

} // namespace

namespace {

using namespace qlconv_test;

// --eol: CR LF, CR and LF alike become the one asked for, also where a
// block ends between CR and LF; UTF-16 and EBCDIC targets are refused.
TEST(QlconvEncodings, LineEndsRewritten)
{
    Scratch scratch;
    const std::string path = scratch.File("mixed", "a\r\n\xE3\x81\x82\rb\nc\r\n\r\nd\r");
    struct Case {
        const char *eol;
        const char *to;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"unix", "utf8", "a\n\xE3\x81\x82\nb\nc\n\nd\n"},
        {"dos", "sjis", "a\r\n\x82\xA0\r\nb\r\nc\r\n\r\nd\r\n"},
        {"mac", "eucjp", "a\r\xA4\xA2\rb\rc\r\rd\r"},
        {"unix", "ISO-2022-JP", "a\n\x1B$B$\"\x1B(B\nb\nc\n\nd\n"},
    };
    for (const Case &c : cases) {
        for (const char *blockSize : {"1", "2", "1048576"}) {
            const ProcessResult result =
                Qlconv({"--block-size", blockSize, "--eol", c.eol, "-f", "utf8", "-t", c.to, path});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, c.output) << c.eol << " " << c.to << " in blocks of " << blockSize;
        }
    }
    for (const char *target : {"UTF-16LE", "unicode", "cp037"}) {
        const ProcessResult refused = Qlconv({"--eol", "dos", "-f", "utf8", "-t", target, path});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, std::string("qlconv: --eol cannot rewrite the line ends of ") + target +
                                   " (see qlconv --help)\n");
    }
}

} // namespace
