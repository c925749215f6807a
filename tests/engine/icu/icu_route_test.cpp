// The sets the engine converts through ICU, as an embedder meets them:
// faults placed and described in each layout, -c and //IGNORE, pieces and
// rooms of any size, the byte-order-mark rules, US-ASCII as a target,
// transliteration and the replacement.
#include <qlcs/engine.hpp>

#include "engine/charset_names.h"

#include "engine/feed_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Fault;
using qlcs_engine::FaultKind;
using qlcs_engine::Options;
using qlcs_engine::Policy;
using qlcs_engine::Status;

// A malformed, an undefined or unmappable, and a cut-off character in each
// layout, strict, replaced and dropped.
TEST(IcuRoute, FaultsInEveryLayoutArePlacedAndHandledAsThePolicySays)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char *from, *to;
        std::string input;
        FaultKind kind;
        uint64_t offset, line;
        std::string message;          // of the strict fault
        std::string before;           // written before it
        std::string replaced, dropped; // the whole output with -c, with //IGNORE
    };
    const std::vector<Case> cases = {
        // single-byte
        {"ISO-8859-11", "UTF-8", "a\n\xDB" "b", FaultKind::Undefined, 2, 2,
         "line 2, byte offset 2: byte DB is not a character of ISO-8859-11", "a\n", "a\n" + fffd + "b", "a\nb"},
        {"UTF-8", "ISO-8859-15", "x\xC2\xA4y", FaultKind::Unmappable, 1, 1,
         "line 1, byte offset 1: U+00A4 (bytes C2 A4) cannot be represented in ISO-8859-15", "x", "x?y", "xy"},
        {"KOI8-U", "IBM1047", "A\n\x80", FaultKind::Unmappable, 2, 2,
         "line 2, byte offset 2: U+2500 (byte 80) cannot be represented in IBM1047", "\xC1\x25", "\xC1\x25\x6F",
         "\xC1\x25"},
        // an invisible character the target lacks stops as any other does,
        // and is not dropped as nothing
        {"UTF-8", "ISO-8859-15", "a\xE2\x80\x8B" "b", FaultKind::Unmappable, 1, 1,
         "line 1, byte offset 1: U+200B (bytes E2 80 8B) cannot be represented in ISO-8859-15", "a", "a?b", "ab"},
        {"UTF-8", "IBM01141", "A\xE2\x81\xA0", FaultKind::Unmappable, 1, 1,
         "line 1, byte offset 1: U+2060 (bytes E2 81 A0) cannot be represented in IBM01141", "\xC1", "\xC1\x6F",
         "\xC1"},
        {"UTF-8", "EUC-TW", "a\xE2\x80\x8F", FaultKind::Unmappable, 1, 1,
         "line 1, byte offset 1: U+200F (bytes E2 80 8F) cannot be represented in EUC-TW", "a", "a?", "a"},
        // multi-byte
        {"GB18030", "UTF-8", "a\x80" "b", FaultKind::Malformed, 1, 1, "line 1, byte offset 1: byte 80 is not valid GB18030",
         "a", "a" + fffd + "b", "ab"},
        {"GB18030", "UTF-16BE", "a\x81\x30", FaultKind::CutOff, 1, 1,
         "line 1, byte offset 1: bytes 81 30 are a character cut off at the end of the input", std::string("\0a", 2),
         std::string("\0a\xFF\xFD", 4), std::string("\0a", 2)},
        {"UTF-8", "Big5-HKSCS", "\xE4\xB8\x80\xF0\x9F\x98\x80", FaultKind::Unmappable, 3, 1,
         "line 1, byte offset 3: U+1F600 (bytes F0 9F 98 80) cannot be represented in Big5-HKSCS", "\xA4\x40",
         "\xA4\x40?", "\xA4\x40"},
        // stateful: the output ends in the initial state even when stopped
        {"ISO-2022-KR", "UTF-8", "\x1B$)C\x0E\x47\x51\x0F" "a\x0E\xFF\x0F", FaultKind::Malformed, 10, 1,
         "line 1, byte offset 10: byte FF is not valid ISO-2022-KR", "\xED\x95\x9C" "a",
         "\xED\x95\x9C" "a" + fffd, "\xED\x95\x9C" "a"},
        {"UTF-8", "ISO-2022-KR", "\xED\x95\x9C\xE2\x82\xAC", FaultKind::Unmappable, 3, 1,
         "line 1, byte offset 3: U+20AC (bytes E2 82 AC) cannot be represented in ISO-2022-KR",
         "\x1B$)C\x0E\x47\x51\x0F", "\x1B$)C\x0E\x47\x51\x0F?", "\x1B$)C\x0E\x47\x51\x0F"},
        {"UTF-7", "UTF-8", "a+AGE", FaultKind::Malformed, 0, 0, "", "", "aa", "aa"}, // no fault: the end closes base64
        {"HZ", "UTF-8", "a~x", FaultKind::Malformed, 1, 1, "line 1, byte offset 1: byte 7E is not valid HZ", "a",
         "a" + fffd + "x", "ax"},
        // UTF-32 and UCS-2
        {"UTF-32BE", "UTF-8", std::string("\0\0\0a\0\x11\0\0", 8), FaultKind::Malformed, 4, 1,
         "line 1, byte offset 4: bytes 00 11 00 00 are not valid UTF-32BE", "a", "a" + fffd, "a"},
        {"UTF-8", "UCS-2", "a\xF0\x9F\x98\x80", FaultKind::Unmappable, 1, 1,
         "line 1, byte offset 1: U+1F600 (bytes F0 9F 98 80) cannot be represented in UCS-2",
         std::string("\0a", 2), std::string("\0a\xFF\xFD", 4), std::string("\0a", 2)},
        {"UTF-32LE", "UTF-8", std::string("a\0\0\0b\0", 6), FaultKind::CutOff, 4, 1,
         "line 1, byte offset 4: bytes 62 00 are a character cut off at the end of the input", "a", "a" + fffd, "a"},
        // US-ASCII as a target
        {"UTF-8", "US-ASCII", "ok\ncaf\xC3\xA9!", FaultKind::Unmappable, 6, 2,
         "line 2, byte offset 6: U+00E9 (bytes C3 A9) cannot be represented in US-ASCII", "ok\ncaf", "ok\ncaf?!",
         "ok\ncaf!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + c.message);
        // UCS-2 is written in the machine's order.
        const auto order = [&](std::string bytes) {
            const uint16_t one = 1;
            if (std::string(c.to) == "UCS-2" && *reinterpret_cast<const uint8_t *>(&one) == 1) {
                for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                    std::swap(bytes[i], bytes[i + 1]);
                }
            }
            return bytes;
        };
        Converter strict(SharedPlugin(), c.from, c.to);
        ASSERT_TRUE(strict.ok()) << strict.error();
        std::string output;
        if (c.message.empty()) {
            EXPECT_TRUE(strict.Convert(c.input, &output));
            EXPECT_EQ(output, order(c.replaced));
        } else {
            EXPECT_FALSE(strict.Convert(c.input, &output));
            EXPECT_EQ(output, order(c.before));
            const Fault *fault = strict.fault();
            ASSERT_NE(fault, nullptr);
            EXPECT_EQ(fault->kind, c.kind);
            EXPECT_EQ(fault->offset, c.offset);
            EXPECT_EQ(fault->line, c.line);
            EXPECT_EQ(fault->message, c.message);
        }
        Converter replacing(SharedPlugin(), c.from, c.to, With(Policy::Replace));
        EXPECT_TRUE(replacing.Convert(c.input, &output));
        EXPECT_EQ(output, order(c.replaced));
        Converter dropping(SharedPlugin(), c.from, c.to, With(Policy::Drop));
        EXPECT_TRUE(dropping.Convert(c.input, &output));
        EXPECT_EQ(output, order(c.dropped));
        if (!c.message.empty()) {
            EXPECT_EQ(replacing.replaced(), 1u);
            ASSERT_NE(replacing.firstReplaced(), nullptr);
            EXPECT_EQ(replacing.firstReplaced()->message, c.message);
            EXPECT_EQ(dropping.replaced(), 1u);
        }
    }
}

// Every piece size and every room size gives the bytes of one call, both
// ways, for the sets whose converters keep state between calls; a fault
// late in the text is placed the same whatever the pieces.
TEST(IcuRoute, StatefulSetsInPiecesOfEverySizeGiveTheBytesOfOneCall)
{
    const std::string text = "Mixed: \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 and \xE4\xB8\xAD\xE6\x96\x87 text, "
                             "~tilde~ +plus+ \xC3\xA9\n\xEB\x81\x9D \xE5\x9B\xBD end";
    const struct {
        const char *set;
        std::string text; // UTF-8 that the set holds
    } sets[] = {
        {"ISO-2022-KR", "Korean \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 and ASCII \xEB\x81\x9D\nline two \xEA\xB0\x80."},
        {"ISO-2022-CN", "Chinese \xE4\xB8\xAD\xE6\x96\x87 ascii \xE5\x9B\xBD\n\xE4\xB8\x80 end."},
        {"UTF-7", text},
        {"HZ-GB-2312", "HZ \xE4\xB8\xAD\xE6\x96\x87 ~ tilde \xE5\x9B\xBD\n\xE4\xB8\x80."},
    };
    for (const auto &s : sets) {
        SCOPED_TRACE(s.set);
        Converter write(SharedPlugin(), "UTF-8", s.set);
        Converter read(SharedPlugin(), s.set, "UTF-8");
        ASSERT_TRUE(write.ok()) << write.error();
        ASSERT_TRUE(read.ok()) << read.error();
        std::string encoded, decoded;
        ASSERT_TRUE(write.Convert(s.text, &encoded)) << write.fault()->message;
        ASSERT_TRUE(read.Convert(encoded, &decoded)) << read.fault()->message;
        EXPECT_EQ(decoded, s.text);
        for (size_t piece = 1; piece <= encoded.size(); ++piece) {
            for (size_t room : {size_t(1), size_t(3), size_t(64)}) {
                std::string output;
                ASSERT_TRUE(Pieces(write, s.text, piece, room, &output)) << piece << "/" << room;
                EXPECT_EQ(output, encoded) << piece << "/" << room;
                ASSERT_TRUE(Pieces(read, encoded, piece, room, &output)) << piece << "/" << room;
                EXPECT_EQ(output, s.text) << piece << "/" << room;
            }
        }
        // A malformed byte at the end: the same fault whatever the pieces.
        const std::string bad = encoded + "\xFF";
        std::string whole;
        ASSERT_FALSE(read.Convert(bad, &whole));
        const Fault expected = *read.fault();
        EXPECT_EQ(expected.offset, encoded.size());
        for (size_t piece = 1; piece <= bad.size(); piece += 3) {
            std::string output;
            ASSERT_FALSE(Pieces(read, bad, piece, 5, &output)) << piece;
            EXPECT_EQ(output, whole) << piece;
            EXPECT_EQ(read.fault()->message, expected.message) << piece;
        }
    }
}

// UTF-32, UCS-2 and UCS-4 follow UTF-16's rules: the mark decides on input,
// else the order of ASCII's NUL bytes, else big-endian; UTF-32 is written
// with a mark in the machine's order, the explicit orders without one.
TEST(IcuRoute, ByteOrderMarksOfUtf32AndUcsFollowUtf16sRules)
{
    const uint16_t one = 1;
    const bool little = *reinterpret_cast<const uint8_t *>(&one) == 1;
    const std::string a32be("\0\0\0a", 4), a32le("a\0\0\0", 4);
    const std::string mark32be("\0\0\xFE\xFF", 4), mark32le("\xFF\xFE\0\0", 4);
    const struct {
        const char *set;
        std::string input, text;
    } reads[] = {
        {"UTF-32", mark32le + a32le, "a"},
        {"UTF-32", mark32be + a32be, "a"},
        {"UTF-32", a32le + a32le, "aa"},                                       // NUL bytes say little-endian
        {"UTF-32", std::string("\0\0\x4E\x2D", 4), "\xE4\xB8\xAD"},             // no NUL order: big-endian
        {"UTF-32LE", mark32le + a32le, "a"},                                   // its own mark is dropped
        {"UTF-32BE", mark32be + a32be + mark32be, "a\xEF\xBB\xBF"},            // only at the start
        {"UCS-2", std::string("\xFF\xFE" "a\0", 4), "a"},
        {"UCS-2", std::string("a\0b\0", 4), "ab"},
        {"UCS-4", mark32le + a32le, "a"},
        {"UCS-4", a32be, "a"},
    };
    for (const auto &r : reads) {
        Converter converter(SharedPlugin(), r.set, "UTF-8");
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        ASSERT_TRUE(converter.Convert(r.input, &output)) << r.set << ": " << converter.fault()->message;
        EXPECT_EQ(output, r.text) << r.set;
        // The order is decided on the same bytes at any piece size.
        for (size_t piece = 1; piece < r.input.size(); ++piece) {
            ASSERT_TRUE(Pieces(converter, r.input, piece, 2, &output));
            EXPECT_EQ(output, r.text) << r.set << " in pieces of " << piece;
        }
    }
    const struct {
        const char *set;
        bool bom;
        std::string written;
    } writes[] = {
        {"UTF-32", false, little ? mark32le + a32le : mark32be + a32be},
        {"UTF-32LE", false, a32le},
        {"UTF-32BE", true, mark32be + a32be},
        {"UCS-4", false, a32be},
        {"UCS-2", false, little ? std::string("a\0", 2) : std::string("\0a", 2)},
    };
    for (const auto &w : writes) {
        Options options;
        options.writeByteOrderMark = w.bom;
        Converter converter(SharedPlugin(), "UTF-8", w.set, options);
        std::string output;
        ASSERT_TRUE(converter.Convert("a", &output)) << w.set;
        EXPECT_EQ(output, w.written) << w.set;
        // A mark is written once per output: not again for the next input.
        converter.NextInput();
        char room[16];
        const qlcs_engine::Result again = converter.Feed("a", 1, room, sizeof room, true);
        EXPECT_EQ(again.status, Status::InputEmpty);
        EXPECT_EQ(std::string(room, again.written), w.written.substr(w.written.size() - 4 + (w.set[1] == 'C' && w.set[4] == '2' ? 2 : 0)))
            << w.set;
    }
}

// //TRANSLIT writes the nearest the target holds, and only for what it
// lacks; what has no nearer form is a fault, or the replacement with -c.
TEST(IcuRoute, TransliterationWritesTheNearestTheTargetHolds)
{
    const struct {
        const char *to;
        std::string input, output;
    } cases[] = {
        {"US-ASCII", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC" "5 Stra\xC3\x9F" "e",
         "cafe \"quoted\" EUR5 Strasse"},
        {"ISO-8859-1", "caf\xC3\xA9 \xE2\x82\xAC \xC5\x81" "\xC3\xB3" "d\xC5\xBA", "caf\xE9 EUR L\xF3" "dz"},
        {"US-ASCII", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Moskva"}, // Cyrillic through Any-Latin
        {"KOI8-R", "\xC3\xA9\xD0\x96", "e\xF6"},                                    // Cyrillic kept where it is held
    };
    Options options;
    options.transliterate = true;
    for (const auto &c : cases) {
        Converter converter(SharedPlugin(), "UTF-8", c.to, options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        EXPECT_TRUE(converter.Convert(c.input, &output)) << c.input << ": " << converter.fault()->message;
        EXPECT_EQ(output, c.output) << c.input;
        EXPECT_EQ(converter.replaced(), 0u);
    }
    // An emoji has no nearer form in ASCII.
    Converter strict(SharedPlugin(), "UTF-8", "US-ASCII", options);
    std::string output;
    EXPECT_FALSE(strict.Convert("\xC3\xA9\xF0\x9F\x98\x80", &output));
    EXPECT_EQ(output, "e");
    EXPECT_EQ(strict.fault()->message, "line 1, byte offset 2: U+1F600 (bytes F0 9F 98 80) cannot be represented in US-ASCII");
    options.policy = Policy::Replace;
    Converter replacing(SharedPlugin(), "UTF-8", "US-ASCII", options);
    EXPECT_TRUE(replacing.Convert("\xC3\xA9\xF0\x9F\x98\x80", &output));
    EXPECT_EQ(output, "e?");
    EXPECT_EQ(replacing.replaced(), 1u);
    // The plug-in's own Japanese tables have no ICU form to write through.
    Converter japanese(SharedPlugin(), "UTF-8", "Shift_JIS", options);
    EXPECT_FALSE(japanese.ok());
    EXPECT_EQ(japanese.error(), "//TRANSLIT is not available for Shift_JIS, which the plug-in converts itself");
}

// The replacement says what it is: U+FFFD into every form of Unicode (on
// the plug-in's path too), "?" elsewhere, or the one asked for.
TEST(IcuRoute, TheReplacementIsUFFFDIntoUnicodeOrTheOneAskedFor)
{
    const struct {
        const char *from, *to, *replacement;
        std::string input, output;
    } cases[] = {
        {"UTF-8", "UTF-8", "", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},                   // the plug-in's path
        {"Shift_JIS", "UTF-16BE", "", "a\x81", std::string("\0a\xFF\xFD", 4)},      // the plug-in's path
        {"UTF-8", "windows-1252", "", "a\xFF" "b", "a?b"},                         // the plug-in's "?"
        {"GB18030", "UTF-32BE", "", "a\x80", std::string("\0\0\0a\0\0\xFF\xFD", 8)},
        {"UTF-8", "ISO-8859-15", "<?>", "a\xE2\x82\xBF" "b", "a<?>b"},              // U+20BF, the bitcoin sign
        {"UTF-8", "windows-1252", "\xC2\xBF", "a\xFF" "b", "a\xBF" "b"},           // the plug-in's path
        {"EUC-JP", "Shift_JIS", "*", "a\xFF" "b", "a*b"},                          // not the Japanese pair's "~"
    };
    for (const auto &c : cases) {
        Options options = With(Policy::Replace);
        options.replacement = c.replacement;
        Converter converter(SharedPlugin(), c.from, c.to, options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        EXPECT_TRUE(converter.Convert(c.input, &output));
        EXPECT_EQ(output, c.output) << c.from << " to " << c.to;
        EXPECT_EQ(converter.replaced(), 1u) << c.from << " to " << c.to;
    }
    Options options = With(Policy::Replace);
    options.replacement = "\xE2\x82\xAC";
    for (const char *target : {"ISO-8859-1", "KOI8-U", "Shift_JIS"}) {
        Converter converter(SharedPlugin(), "UTF-8", target, options);
        EXPECT_FALSE(converter.ok()) << target;
        EXPECT_EQ(converter.error(), std::string("the replacement \"\\xE2\\x82\\xAC\" cannot be written in ") + target);
    }
}

// The names: glibc's spellings and ICU's aliases, the sets the plug-in
// serves under ICU's other names, and IANA names offered for a typo.
TEST(IcuRoute, NamesResolveThroughIcusAliasesAndGlibcsSpellings)
{
    const struct {
        const char *typed, *canonical;
    } names[] = {
        {"ISO-8859-15", "ISO-8859-15"}, {"LATIN-9", "ISO-8859-15"}, {"iso885915", "ISO-8859-15"},
        {"ISO_8859-15:1998", "ISO-8859-15"}, {"gb18030", "GB18030"}, {"GB18030", "GB18030"},
        {"ucs-2", "UCS-2"}, {"ISO-10646-UCS-4", "UCS-4"}, {"CP1125", "CP1125"}, {"IBM1141", "IBM01141"},
        {"csISO2022KR", "ISO-2022-KR"}, {"cp819", "iso8859_1"}, {"ibm-1252", "ibm-1252"}, {"macintosh", "macintosh"},
    };
    for (const auto &n : names) {
        std::string canonical;
        EXPECT_TRUE(qlcs_engine::Resolve(n.typed, &canonical)) << n.typed;
        EXPECT_EQ(canonical, n.canonical) << n.typed;
    }
    EXPECT_FALSE(qlcs_engine::Resolve("ISO-8859-99"));
    EXPECT_EQ(qlcs_engine::NearestNames("ISO-8859-51"), "ISO-8859-1, ISO-8859-5, ISO-8859-11");
    EXPECT_EQ(qlcs_engine::NearestNames("KOI8-RUS"), "KOI8-R, KOI8-U");
    EXPECT_EQ(qlcs_engine::NearestNames("windows-1225"), "windows-1252, windows-1255, windows-1250");
}

// Where two texts first differ, for a message that stays short.
std::string FirstDifference(const std::string &a, const std::string &b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    if (at == a.size() && at == b.size()) {
        return "";
    }
    return "differ from byte " + std::to_string(at) + ": " + qlcs_engine::ShownName(a.substr(at, 8)) + " / " +
           qlcs_engine::ShownName(b.substr(at, 8));
}

// The plug-in's sets that go through ICU beside an ICU set read as on the
// plug-in's own path: every byte alone, and the two-byte codes of the
// double-byte ones (every other lead), those ICU reads in one text and the
// others alone.
TEST(IcuRoute, PluginSetsReadThroughIcuAsThroughThePlugin)
{
    Options small; // a small block: each code alone takes no megabyte of room
    small.blockSize = 64;
    Options translit = small; // //TRANSLIT into UTF-8 takes the ICU route, and changes nothing there
    translit.transliterate = true;
    for (const char *set : {"ISO-8859-2", "ISO-8859-6", "ISO-8859-8", "windows-1252", "windows-1255", "KOI8-R",
                            "IBM037", "IBM1026", "cp874", "GBK", "Big5", "CP949"}) {
        Converter plugin(SharedPlugin(), set, "UTF-8", small);
        Converter icu(SharedPlugin(), set, "UTF-8", translit);
        ASSERT_TRUE(plugin.ok() && icu.ok()) << set;
        std::vector<std::string> alone;
        for (int lead = 0; lead < 256; ++lead) {
            alone.push_back(std::string(1, char(lead)));
        }
        std::string text;
        if (std::string(set) == "GBK" || std::string(set) == "Big5" || std::string(set) == "CP949") {
            for (int lead = 0x81; lead < 0xFF; lead += 2) {
                for (int trail = 0x40; trail < 0xFF; ++trail) {
                    const std::string code{char(lead), char(trail)};
                    std::string ignored;
                    if (icu.Convert(code, &ignored)) {
                        text += code;
                    } else if (trail % 4 == 0) {
                        alone.push_back(code);
                    }
                }
            }
        }
        for (const std::string &code : alone) {
            std::string fromPlugin, fromIcu;
            const bool pluginRead = plugin.Convert(code, &fromPlugin);
            const bool icuRead = icu.Convert(code, &fromIcu);
            EXPECT_EQ(pluginRead, icuRead) << set << " " << qlcs_engine::ShownName(code);
            EXPECT_EQ(fromPlugin, fromIcu) << set << " " << qlcs_engine::ShownName(code);
        }
        std::string fromPlugin, fromIcu;
        EXPECT_TRUE(plugin.Convert(text, &fromPlugin)) << set << ": " << plugin.fault()->message;
        EXPECT_TRUE(icu.Convert(text, &fromIcu)) << set;
        EXPECT_EQ(FirstDifference(fromPlugin, fromIcu), "") << set;
    }
}

} // namespace

namespace {

// A set the plug-in converts itself beside one converted through ICU: the
// plug-in's path into or out of UTF-8, every fault placed in the input
// whichever side met it, in pieces of any size.
TEST(IcuRoute, PluginOnlySetsConvertWithIcuSetsThroughUtf8)
{
    const struct {
        const char *from, *to;
        std::string input;
        std::string before;  // written before the strict fault, or all of it
        std::string message; // of the strict fault, or empty
        std::string replaced;
    } cases[] = {
        {"Shift_JIS", "GB18030", "ab\x82\xA0\n\x88\x9F", "ab\xA4\xA2\n\x81\x84", "", "ab\xA4\xA2\n\x81\x84"},
        {"Shift_JIS", "ISO-8859-15", "a\n\x82\xA0" "b", "a\n", "line 2, byte offset 2: U+3042 (bytes 82 A0) cannot be represented in ISO-8859-15",
         "a\n?b"},
        {"Shift_JIS", "UTF-32BE", "a\x81\x20", std::string("\0\0\0a", 4), "line 1, byte offset 1: byte 81 is not valid Shift_JIS",
         std::string("\0\0\0a\0\0\xFF\xFD\0\0\0 ", 12)},
        {"EUC-JP", "UCS-2", "\xA4\xA2\x8F\xB0\xA1", std::string("\x30\x42\x4E\x02", 4), "", std::string("\x30\x42\x4E\x02", 4)},
        {"ISO-8859-15", "Shift_JIS", "a\xA4" "b", "a", "line 1, byte offset 1: U+20AC (byte A4) cannot be represented in Shift_JIS", "a?b"},
        {"GB18030", "EUC-JP", "\xA4\xA2\n\x81\x30", "\xA4\xA2\n",
         "line 2, byte offset 3: bytes 81 30 are a character cut off at the end of the input", "\xA4\xA2\n?"},
        {"UTF-8", "ISO-2022-JP", "\xE3\x81\x82", "\x1B$B$\"\x1B(B", "", "\x1B$B$\"\x1B(B"}, // the plug-in's own pair: unchanged
        {"KOI8-U", "ISO-2022-JP", "\xC1\xB4", "\x1B$B'Q\x1B(B", "line 1, byte offset 1: U+0404 (byte B4) cannot be represented in ISO-2022-JP",
         "\x1B$B'Q\x1B(B?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        std::string before = c.before, replaced = c.replaced;
        const uint16_t one = 1;
        if (std::string(c.to) == "UCS-2" && *reinterpret_cast<const uint8_t *>(&one) == 1) {
            for (std::string *bytes : {&before, &replaced}) {
                for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
                    std::swap((*bytes)[i], (*bytes)[i + 1]);
                }
            }
        }
        Converter strict(SharedPlugin(), c.from, c.to);
        ASSERT_TRUE(strict.ok()) << strict.error();
        std::string output;
        for (size_t piece = 1; piece <= c.input.size(); ++piece) {
            const bool whole = Pieces(strict, c.input, piece, 1, &output);
            EXPECT_EQ(whole, c.message.empty()) << piece;
            EXPECT_EQ(output, before) << piece;
            if (!whole) {
                EXPECT_EQ(strict.fault()->message, c.message) << piece;
            }
        }
        Converter replacing(SharedPlugin(), c.from, c.to, With(Policy::Replace));
        EXPECT_TRUE(replacing.Convert(c.input, &output));
        EXPECT_EQ(output, replaced);
        EXPECT_EQ(replacing.replaced(), c.message.empty() ? 0u : 1u);
        if (!c.message.empty()) {
            ASSERT_NE(replacing.firstReplaced(), nullptr);
            EXPECT_EQ(replacing.firstReplaced()->message, c.message);
        }
    }
}

} // namespace
