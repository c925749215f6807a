// The sets converted through ICU through the real qlconv, as a user meets
// them: a malformed, an unmappable and a cut-off character in each layout,
// strict and with -c, US-ASCII as a target, //TRANSLIT and --replacement.
#include "tools/qlconv_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlconv_test::Qlconv;

// Runs the command-line tool on small inputs and checks its exit status, standard output and
// standard error. The first test drives a table of pairs twice, strictly and with -c, and expects
// the same fault message both times. The second covers the options that change what is written for
// a character the target lacks, then compares a conversion split among jobs with a plain one and
// reads the result back.
TEST(QlconvIcu, FaultsInEachLayoutStopOrAreReplacedAndCounted)
{
    const struct {
        std::vector<std::string> pair; // -f X -t Y
        std::string input;
        std::string message; // after "qlconv: the standard input: "
        std::string before, replaced;
    } cases[] = {
        {{"-f", "ISO-8859-11", "-t", "UTF-8"}, "a\xDB", "line 1, byte offset 1: byte DB is not a character of ISO-8859-11",
         "a", "a\xEF\xBF\xBD"},
        {{"-f", "UTF-8", "-t", "KOI8-U"}, "x\n\xE2\x82\xAC", "line 2, byte offset 2: U+20AC (bytes E2 82 AC) cannot be represented in KOI8-U",
         "x\n", "x\n?"},
        {{"-f", "GB18030", "-t", "UTF-8"}, "a\x81\x30", "line 1, byte offset 1: bytes 81 30 are a character cut off at the end of the input",
         "a", "a\xEF\xBF\xBD"},
        {{"-f", "EUC-TW", "-t", "UTF-8"}, "a\xFF", "line 1, byte offset 1: byte FF is not valid EUC-TW", "a", "a\xEF\xBF\xBD"},
        {{"-f", "UTF-8", "-t", "ISO-2022-KR"}, "\xE2\x82\xAC", "line 1, byte offset 0: U+20AC (bytes E2 82 AC) cannot be represented in ISO-2022-KR",
         "\x1B$)C", "\x1B$)C?"}, // the header that announces the set comes first
        {{"-f", "UTF-7", "-t", "UTF-8"}, "a+\xFF", "line 1, byte offset 1: byte 2B is not valid UTF-7", "a", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{"-f", "UTF-32LE", "-t", "UTF-8"}, std::string("a\0\0\0b", 5),
         "line 1, byte offset 4: byte 62 is a character cut off at the end of the input", "a", "a\xEF\xBF\xBD"},
        {{"-f", "UTF-8", "-t", "US-ASCII"}, "caf\xC3\xA9", "line 1, byte offset 3: U+00E9 (bytes C3 A9) cannot be represented in US-ASCII",
         "caf", "caf?"},
        {{"-f", "Shift_JIS", "-t", "ISO-8859-15"}, "a\x82\xA0", "line 1, byte offset 1: U+3042 (bytes 82 A0) cannot be represented in ISO-8859-15",
         "a", "a?"},
    };
    for (const auto &c : cases) {
        // Elements 1 and 3 are the set names, so each pair must keep the order -f, source, -t,
        // target.
        SCOPED_TRACE(c.pair[1] + " to " + c.pair[3]);
        const ProcessResult strict = Qlconv(c.pair, c.input);
        EXPECT_EQ(strict.status, 1);
        // Output from before the fault is still delivered although the run fails.
        EXPECT_EQ(strict.out, c.before);
        EXPECT_EQ(strict.err, "qlconv: the standard input: " + c.message + "\n");
        std::vector<std::string> replace = c.pair;
        // The option goes into a copy, at the front, which leaves the table's own pair as it was.
        replace.insert(replace.begin(), "-c");
        const ProcessResult replaced = Qlconv(replace, c.input);
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_EQ(replaced.out, c.replaced);
        // Only the end of the summary is matched because the count before it varies: the UTF-7
        // case replaces two bytes, + and FF, and so writes U+FFFD twice. The summary goes to
        // standard error even though the status is 0.
        EXPECT_NE(replaced.err.find("replaced; the first: the standard input: " + c.message + "\n"), std::string::npos)
            << replaced.err;
    }
}

TEST(QlconvIcu, TranslitReplacementAndJobs)
{
    const std::string text = "\xE2\x80\x9C" "Caf\xC3\xA9 \xE2\x82\xAC" "5\xE2\x80\x9D Stra\xC3\x9F" "e\n";
    const ProcessResult ascii = Qlconv({"-f", "UTF-8", "-t", "ASCII//TRANSLIT"}, text);
    EXPECT_EQ(ascii.status, 0) << ascii.err;
    EXPECT_EQ(ascii.out, "\"Cafe EUR5\" Strasse\n");
    // Transliterated characters are not reported as replaced, so a successful run stays silent.
    EXPECT_EQ(ascii.err, "");
    // //TRANSLIT and //IGNORE together: what has no nearer form is left out.
    const ProcessResult both = Qlconv({"-f", "UTF-8", "-t", "ISO-8859-15//TRANSLIT//IGNORE"}, "\xE2\x80\x9Cx\xF0\x9F\x98\x80");
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "\"x");
    const ProcessResult mark = Qlconv({"-c", "--replacement=[?]", "-f", "GB18030", "-t", "UTF-8"}, "a\x80");
    // The one bad byte, 80, gives the whole three-character replacement.
    EXPECT_EQ(mark.out, "a[?]");
    const ProcessResult lonely = Qlconv({"--replacement=x", "-f", "UTF-8", "-t", "KOI8-U"}, "a");
    // The input would convert without trouble; --replacement without -c is refused, with status 2
    // rather than the 1 of a failed conversion.
    EXPECT_EQ(lonely.status, 2);
    // The input needs no replacement, so this failure shows that the replacement is checked even
    // when it would not be used.
    const ProcessResult unwritable = Qlconv({"-c", "--replacement=\xE2\x82\xAC", "-f", "UTF-8", "-t", "KOI8-U"}, "a");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "qlconv: the replacement \"\\xE2\\x82\\xAC\" cannot be written in KOI8-U\n");
    // -j on a pair through ICU: the same bytes.
    std::string big;
    // Each line is 13 bytes plus its number's digits, 66890 bytes in all, far more than one block
    // of 1000.
    for (int i = 0; i < 4000; ++i) {
        big += "\xED\x95\x9C\xEA\xB5\xAD line " + std::to_string(i) + "\n";
    }
    const ProcessResult one = Qlconv({"-f", "UTF-8", "-t", "ISO-2022-KR"}, big);
    // ISO-2022-KR has a header and shifts between ASCII and Korean, so output joined from separate
    // blocks could repeat the header or carry extra shifts. Comparing with the single run catches
    // either.
    const ProcessResult four = Qlconv({"-j", "4", "--block-size", "1000", "-f", "UTF-8", "-t", "ISO-2022-KR"}, big);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(four.out, one.out);
    const ProcessResult back = Qlconv({"-f", "ISO-2022-KR", "-t", "UTF-8"}, one.out);
    // The round trip catches an error that both runs above would share.
    EXPECT_EQ(back.out, big);
    // A name not known: standard names offered.
    const ProcessResult typo = Qlconv({"-f", "UTF-8", "-t", "ISO-8859-51"}, "a");
    EXPECT_EQ(typo.err, "qlconv: unknown character set 'ISO-8859-51' (did you mean ISO-8859-1, ISO-8859-5, ISO-8859-11?) "
                        "(see qlconv -l)\n");
}

} // namespace
