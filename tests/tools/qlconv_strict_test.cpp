// qlconv stops on what does not convert, or with -c writes the plug-in's
// replacement and says so; it never reports a replacement that did not
// happen. The real binary on small fixtures, the plug-in as the reference.
#include "engine/charset_names.h"
#include "plugin_mapper.h"
#include "qlconv_helpers.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

std::string Utf16Units(std::initializer_list<uint16_t> units)
{
    return std::string(reinterpret_cast<const char *>(units.begin()), units.size() * 2);
}

// The bytes of one such unit as qlconv names them: in the order they lie.
std::string UnitBytes(uint16_t unit)
{
    char text[8];
    const std::string bytes = Utf16Units({unit});
    snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
    return text;
}

// Every target set once, by its first name in the table.
std::vector<std::string> OneNamePerSet()
{
    std::vector<std::string> names;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
        const qlcs_engine::CharSetName &row = qlcs_engine::kCharSetNames[i];
        if (seen.insert({row.charSetId, row.lmbcsGroup}).second) {
            names.push_back(row.name);
        }
    }
    return names;
}

// U+10348 is in no set but the Unicode ones; '?', '~' and U+3F3F (whose
// UTF-16 units are made of '?' bytes) and U+00D7 (Shift-JIS 81 7E, a '~'
// trail byte) are in the text to show that only real replacements count.
TEST(QlconvStrict, EveryTargetStopsOnAnUnmappableAndReplacesWithC)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    Scratch scratch;
    const std::string prefix = "a?b~c\n";
    const std::string gothic = "\xF0\x90\x8D\x88";
    const std::string path = scratch.File("unmappable", prefix + gothic + "z\n");
    for (const std::string &target : OneNamePerSet()) {
        const bool holdsIt = target == "utf8" || target == "unicode" || target.rfind("lmbcs", 0) == 0;
        const ProcessResult strict = Qlconv({"-f", "utf8", "-t", target, path});
        const ProcessResult replaced = Qlconv({"-c", "-f", "utf8", "-t", target, path});
        std::string whole;
        ASSERT_TRUE(mapper.Map("utf8", target, ReadFile(path), &whole)) << target;
        EXPECT_EQ(replaced.out, whole) << target;
        EXPECT_EQ(replaced.status, 0) << target << ": " << replaced.err;
        if (holdsIt) {
            EXPECT_EQ(strict.status, 0) << target << ": " << strict.err;
            EXPECT_EQ(strict.err, "") << target;
            EXPECT_EQ(replaced.err, "") << target;
            continue;
        }
        EXPECT_EQ(strict.status, 1) << target;
        std::string before; // the text before the fault is written, as iconv does
        ASSERT_TRUE(mapper.Map("utf8", target, prefix, &before)) << target;
        EXPECT_EQ(strict.out, before) << target;
        EXPECT_EQ(strict.err, "qlconv: " + path + ": line 2, byte offset 6: U+10348 (bytes F0 90 8D 88) cannot be "
                                                  "represented in " + target + "\n");
        EXPECT_EQ(replaced.err, "qlconv: 1 character replaced; the first: " + path +
                                    ": line 2, byte offset 6: U+10348 (bytes F0 90 8D 88) cannot be represented in " +
                                    target + "\n");
        const ProcessResult silent = Qlconv({"-c", "-s", "-f", "utf8", "-t", target, path});
        EXPECT_EQ(silent.err, "") << target;
        EXPECT_EQ(silent.out, whole) << target;
    }
    // Text the target holds converts without a word.
    const std::string cjk = scratch.File("cjk", prefix + "\xC3\x97\n");      // U+00D7, Shift-JIS 81 7E
    const std::string units = scratch.File("units", prefix + "\xE3\xBC\xBF\n"); // U+3F3F
    const std::vector<std::pair<std::string, std::string>> clean = {
        {"sjis", cjk}, {"eucjp", cjk}, {"big5", cjk}, {"gbk", cjk}, {"lmbcs_16", cjk},
        {"unicode", units}, {"UTF-16BE", units}, {"UTF-16LE", units}, {"lmbcs_1", units}, {"utf8", units},
    };
    for (const auto &[target, path] : clean) {
        const ProcessResult result = Qlconv({"-f", "utf8", "-t", target, path});
        EXPECT_EQ(result.status, 0) << target << ": " << result.err;
        EXPECT_EQ(result.err, "") << target;
    }
    // And the Japanese pair's "~" is no replacement where the text has one.
    const std::string tilde = scratch.File("tilde", "a~b\xA1\xDF~\n"); // EUC-JP, with U+00D7
    const ProcessResult euc = Qlconv({"-f", "eucjp", "-t", "sjis", tilde});
    EXPECT_EQ(euc.status, 0) << euc.err;
    EXPECT_EQ(euc.out, "a~b\x81\x7E~\n");
    const ProcessResult sjis = Qlconv({"-f", "sjis", "-t", "eucjp", scratch.File("sjis", euc.out)});
    EXPECT_EQ(sjis.status, 0) << sjis.err;
    EXPECT_EQ(sjis.out, ReadFile(tilde));
}

// Malformed and cut-off input in every multibyte source, through the
// services (to UTF-8) and through the plug-in's own Japanese converters.
TEST(QlconvStrict, MalformedAndCutOffSourcesStopWithWhereAndWhat)
{
    struct Case {
        const char *from;
        const char *to;
        std::string input;
        std::string message;    // after "FILE: "
        std::string replacedAs; // the -c output, when not the plug-in's own
    };
    const std::vector<Case> cases = {
        {"utf8", "sjis", "ok\nbad \xFF byte", "line 2, byte offset 7: byte FF is not valid utf8", ""},
        {"utf8", "cp1252", "cut \xE3\x81", "line 1, byte offset 4: bytes E3 81 are a character cut off at the end of the input", ""},
        {"utf8", "utf8", "x\xED\xA0\x80y", "line 1, byte offset 1: byte ED is not valid utf8", ""},
        {"sjis", "utf8", "a\x81\x20z", "line 1, byte offset 1: byte 81 is not valid sjis", ""},
        {"sjis", "utf8", "a\x88", "line 1, byte offset 1: byte 88 is a character cut off at the end of the input", ""},
        {"gbk", "utf8", "a\x81\x20z", "line 1, byte offset 1: byte 81 is not valid gbk", ""},
        {"big5", "utf8", "a\xA4", "line 1, byte offset 1: byte A4 is a character cut off at the end of the input", ""},
        {"ksc", "utf8", "a\xB0\x30z", "line 1, byte offset 1: byte B0 is not valid ksc", ""},
        {"eucjp", "utf8", "a\xA4", "line 1, byte offset 1: byte A4 is a character cut off at the end of the input", ""},
        {"unicode", "utf8", Utf16Units({'a', 0xDC00, 'b'}), "line 1, byte offset 2: bytes " + UnitBytes(0xDC00) + " are not valid unicode", ""},
        {"unicode", "utf8", Utf16Units({'a', 0xDBFF}), "line 1, byte offset 2: bytes " + UnitBytes(0xDBFF) + " are a character cut off at the end of the input", ""},
        // The plug-in's own converters: some malformed bytes pass through
        // or vanish there, so qlconv checks the source itself and with -c
        // puts one "~" for each.
        {"eucjp", "sjis", "a\x8E\x41z", "line 1, byte offset 1: byte 8E is not valid eucjp", "a~Az"},
        {"eucjp", "sjis", "a\x80z", "line 1, byte offset 1: byte 80 is not valid eucjp", "a~z"},
        {"eucjp", "sjis", "a\xB0", "line 1, byte offset 1: byte B0 is a character cut off at the end of the input", "a~"},
        {"sjis", "eucjp", "a\x81\x20z", "line 1, byte offset 1: byte 81 is not valid sjis", "a~ z"},
        // User-defined rows go through the services, which have no EUC-JP
        // code for them: never a false "not valid".
        {"sjis", "eucjp", "a\xF0\x40z", "line 1, byte offset 1: U+E000 (bytes F0 40) cannot be represented in eucjp", "a~z"},
        // Codes the source set does not define, which those converters
        // would translate by arithmetic.
        {"sjis", "eucjp", "a\x85\x40z", "line 1, byte offset 1: bytes 85 40 are not a character of sjis", "a~z"},
        {"eucjp", "sjis", "a\xCF\xD4z", "line 1, byte offset 1: bytes CF D4 are not a character of eucjp", "a~z"},
        {"sjis", "eucjp", "a\x88", "line 1, byte offset 1: byte 88 is a character cut off at the end of the input", "a~"},
        {"eucjp", "sjis", "a\x8F\xA2\xB7\x8F\xB0\xA1", "line 1, byte offset 4: U+4E02 (bytes 8F B0 A1) cannot be represented in sjis", ""},
        // A trail byte 0x7E (81 7E is U+00D7) is no replacement of the
        // plug-in's: the unmappable character after it still stops the run.
        {"sjis", "eucjp", "\x81\x7E\xF0\x40", "line 1, byte offset 2: U+E000 (bytes F0 40) cannot be represented in eucjp", "\xA1\xDF~"},
        // A surrogate pair is named by its code point, above U+FFFF.
        {"UTF-16LE", "sjis", std::string("a\0\x3D\xD8\x00\xDE" "b\0", 8), "line 1, byte offset 2: U+1F600 (bytes 3D D8 00 DE) cannot be represented in sjis", "a?b"},
        {"UTF-16BE", "sjis", std::string("\0a\xD8\x3D\xDE\x00" "\0b", 8), "line 1, byte offset 2: U+1F600 (bytes D8 3D DE 00) cannot be represented in sjis", "a?b"},
        // The katakana set (ESC ( I) ends at 0x5F: 0x60 is the fault, at its own offset.
        {"ISO-2022-JP", "utf8", "\x1B(I\x31\x60", "line 1, byte offset 4: byte 60 is not valid ISO-2022-JP", "\xEF\xBD\xB1?"},
    };
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    Scratch scratch;
    for (const Case &c : cases) {
        const std::string path = scratch.File("input", c.input);
        const ProcessResult strict = Qlconv({"-f", c.from, "-t", c.to, path});
        EXPECT_EQ(strict.status, 1) << c.message;
        EXPECT_EQ(strict.err, "qlconv: " + path + ": " + c.message + "\n");
        const ProcessResult replaced = Qlconv({"-c", "-f", c.from, "-t", c.to, path});
        EXPECT_EQ(replaced.status, 0) << c.message << ": " << replaced.err;
        EXPECT_NE(replaced.err.find(" replaced; the first: " + path + ": " + c.message + "\n"), std::string::npos)
            << replaced.err;
        EXPECT_EQ(std::count(replaced.err.begin(), replaced.err.end(), '\n'), 1) << replaced.err;
        std::string expected = c.replacedAs;
        if (expected.empty()) {
            ASSERT_TRUE(mapper.Map(c.from, c.to, c.input, &expected)) << c.message;
            // The plug-in writes "?" where qlconv writes U+FFFD into UTF-8
            // (no input here holds a "?" of its own).
            for (size_t at = 0; std::string(c.to) == "utf8" && (at = expected.find('?', at)) != std::string::npos;) {
                expected.replace(at, 1, "\xEF\xBF\xBD");
            }
        }
        EXPECT_EQ(replaced.out, expected) << c.message;
    }
}

// -o stays as it was when a run stops; the count and the first place span
// several inputs.
TEST(QlconvStrict, StoppedRunKeepsTheOutputAndTheTallySpansInputs)
{
    Scratch scratch;
    const std::string output = scratch.File("output", "old");
    const std::string good = scratch.File("good", "fine\n");
    const std::string bad = scratch.File("bad", "x\xF0\x9F\x98\x80y\xF0\x9F\x98\x81\n");
    const ProcessResult strict = Qlconv({"-f", "utf8", "-t", "cp1252", "-o", output, good, bad});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(ReadFile(output), "old");
    EXPECT_EQ(scratch.Entries().size(), 3u) << "a temporary file was left behind";
    const ProcessResult replaced = Qlconv({"-c", "-f", "utf8", "-t", "cp1252", "-o", output, good, bad, bad});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(ReadFile(output), "fine\nx?y?\nx?y?\n");
    EXPECT_EQ(replaced.err, "qlconv: 4 characters replaced; the first: " + bad +
                                ": line 1, byte offset 1: U+1F600 (bytes F0 9F 98 80) cannot be represented in cp1252\n");
}

} // namespace
