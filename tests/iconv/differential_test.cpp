// The iconv(3) drop-in against glibc's iconv: the same call sequences
// (pieces of input and rooms of random sizes from a fixed seed, valid and
// faulty text, a byte stepped over after EILSEQ, more input after EINVAL,
// the flush at the end) through both, comparing every return value, errno,
// pointer movement and output byte. Where the two differ on purpose, the
// table of differences says how, and checks that they still do.
#define QLCS_ICONV_NO_MACROS
#include <qlcs/iconv.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

void UseTheBuiltPlugin() { ASSERT_EQ(setenv("QLCS_PLUGIN", QLCS_PLUGIN_PATH, 1), 0); }

// What one call did.
struct Call {
    size_t result = 0;
    int error = 0; // errno, when result is (size_t)-1
    size_t taken = 0, written = 0;
    bool operator==(const Call &other) const
    {
        return result == other.result && error == other.error && taken == other.taken && written == other.written;
    }
};

std::string Show(const Call &c)
{
    return "result " + std::to_string(long(c.result)) + " errno " + (c.result == size_t(-1) ? strerror(c.error) : "-") +
           " taken " + std::to_string(c.taken) + " written " + std::to_string(c.written);
}

struct Side {
    virtual ~Side() = default;
    virtual size_t Convert(char **in, size_t *inLeft, char **out, size_t *outLeft) = 0;
};

struct Glibc : Side {
    iconv_t cd;
    Glibc(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Glibc() override
    {
        if (cd != iconv_t(-1)) {
            iconv_close(cd);
        }
    }
    size_t Convert(char **in, size_t *inLeft, char **out, size_t *outLeft) override
    {
        return iconv(cd, in, inLeft, out, outLeft);
    }
};

struct Ours : Side {
    qlcs_iconv_t cd;
    Ours(const char *to, const char *from) : cd(qlcs_iconv_open(to, from)) {}
    ~Ours() override
    {
        if (cd != qlcs_iconv_t(-1)) {
            qlcs_iconv_close(cd);
        }
    }
    size_t Convert(char **in, size_t *inLeft, char **out, size_t *outLeft) override
    {
        return qlcs_iconv(cd, in, inLeft, out, outLeft);
    }
};

Call Once(Side &side, const std::string &input, size_t from, size_t to, size_t room, std::string *output, bool flush)
{
    std::vector<char> buffer(room + 1);
    char *in = const_cast<char *>(input.data()) + from;
    size_t inLeft = to - from;
    char *out = buffer.data();
    size_t outLeft = room;
    errno = 0;
    Call call;
    call.result = flush ? side.Convert(nullptr, nullptr, &out, &outLeft) : side.Convert(&in, &inLeft, &out, &outLeft);
    call.error = call.result == size_t(-1) ? errno : 0;
    call.taken = flush ? 0 : size_t(in - (input.data() + from));
    call.written = size_t(out - buffer.data());
    EXPECT_EQ(call.taken, (to - from) - inLeft) << "the input pointer and count move together";
    EXPECT_EQ(call.written, room - outLeft) << "the output pointer and count move together";
    output->append(buffer.data(), call.written);
    return call;
}

// Runs one sequence through both; false (with a failure said) at the first
// call where they differ.
bool SameCalls(const char *to, const char *from, const std::string &input, uint32_t seed, const char *glibcTo,
               const char *glibcFrom)
{
    Glibc glibc(glibcTo, glibcFrom);
    Ours ours(to, from);
    if (glibc.cd == iconv_t(-1) || ours.cd == qlcs_iconv_t(-1)) {
        ADD_FAILURE() << from << " -> " << to << ": not opened";
        return false;
    }
    std::mt19937 random(seed);
    const auto upTo = [&](size_t most) { return size_t(random() % (most + 1)); };
    std::string theirs, mine;
    size_t position = 0, given = 0;
    for (int calls = 0; calls < 10000; ++calls) {
        // More input now and then, at least what was given before.
        given = std::min(input.size(), std::max(given, position) + (upTo(3) == 0 ? 0 : upTo(24)));
        const size_t room = upTo(3) == 0 ? 0 : upTo(40);
        const Call a = Once(glibc, input, position, given, room, &theirs, false);
        const Call b = Once(ours, input, position, given, room, &mine, false);
        if (!(a == b) || theirs != mine) {
            std::string hex;
            for (size_t i = position; i < given; ++i) {
                char byte[4];
                snprintf(byte, sizeof byte, "%02X ", unsigned(uint8_t(input[i])));
                hex += byte;
            }
            ADD_FAILURE() << from << " -> " << to << " seed " << seed << " call " << calls << " at " << position
                          << " of " << input.size() << " (given " << given << ", room " << room << ")\n  glibc: " << Show(a)
                          << "\n  ours:  " << Show(b) << "\n  input given: " << hex;
            return false;
        }
        position += a.taken;
        if (a.result == size_t(-1) && a.error == EILSEQ) {
            ++position; // step over a byte, as iconv callers do
            given = std::max(given, position);
        }
        const bool cutOffAtTheEnd = a.result == size_t(-1) && a.error == EINVAL && given == input.size();
        if (position >= input.size() || cutOffAtTheEnd) {
            break;
        }
    }
    // The end: both return to the initial state, writing what it owes.
    for (int calls = 0; calls < 100; ++calls) {
        const size_t room = upTo(8);
        const Call a = Once(glibc, input, 0, 0, room, &theirs, true);
        const Call b = Once(ours, input, 0, 0, room, &mine, true);
        if (!(a == b) || theirs != mine) {
            ADD_FAILURE() << from << " -> " << to << " seed " << seed << ": the flush differs\n  glibc: " << Show(a)
                          << "\n  ours:  " << Show(b);
            return false;
        }
        if (a.result != size_t(-1)) {
            break;
        }
    }
    return true;
}

// Text of each pair built from characters both read and write alike: ASCII
// and line ends, Latin-1 letters, kana and common kanji, as the source
// writes them; and faults: bytes no character begins with, a character cut
// off by the next one, one the target cannot hold.
struct Pair {
    const char *to, *from;              // our names
    const char *glibcTo, *glibcFrom;    // glibc's for the same sets
    std::vector<std::string> characters; // in the source's bytes
    std::vector<std::string> faults;     // in the source's bytes
};

std::vector<Pair> Pairs()
{
    // U+FEFF among them: text wherever it stands but at the start (where
    // the engine drops it, see the differences).
    const std::vector<std::string> utf8Japanese = {"a", "Z", "0", " ", "\n", "\xe3\x81\x82", "\xe3\x82\xa2",
                                                  "\xe6\xbc\xa2", "\xe5\xad\x97", "\xef\xbc\xa1", "\xef\xbb\xbf"};
    const std::vector<std::string> utf8Latin = {"a", "Z", " ", "\n", "\xc3\xa9", "\xc3\xbc", "\xc3\x9f", "\xc2\xa9"};
    const std::vector<std::string> utf8Faults = {"\xff", "\xe3\x81", "\xc3", "\x80", "\xf0\x9f\x98\x80"};
    const std::vector<std::string> sjis = {"a", "Z", " ", "\n", "\x82\xa0", "\x83\x41", "\x8a\xbf", "\x8e\x9a",
                                           "\xb1", "\x82\x60"};
    const std::vector<std::string> eucjp = {"a", "Z", " ", "\n", "\xa4\xa2", "\xa5\xa2", "\xb4\xc1", "\xbb\xfa",
                                            "\x8e\xb1", "\xa3\xc1"};
    const std::vector<std::string> latin1 = {"a", "Z", " ", "\n", "\xe9", "\xfc", "\xdf", "\xa9"};
    const std::vector<std::string> utf16le = {std::string("a\0", 2), std::string("\n\0", 2), std::string("\x42\x30", 2),
                                              std::string("\x22\x6f", 2), std::string("\x3d\xd8\x00\xde", 4),
                                              std::string("\xff\xfe", 2)};
    return {
        {"Shift_JIS", "UTF-8", "CP932", "UTF-8", utf8Japanese, utf8Faults},
        {"UTF-8", "Shift_JIS", "UTF-8", "CP932", sjis, {"\xff\x41", "\x82", "\xa0"}},
        {"EUC-JP", "UTF-8", "EUC-JP", "UTF-8", utf8Japanese, utf8Faults},
        {"UTF-8", "EUC-JP", "UTF-8", "EUC-JP", eucjp, {"\xff", "\xa4" "a", "\x8e" "a"}},
        {"ISO-8859-1", "UTF-8", "ISO-8859-1", "UTF-8", utf8Latin, {"\xff", "\xe3\x81\x82", "\xc3"}},
        {"UTF-8", "ISO-8859-1", "UTF-8", "ISO-8859-1", latin1, {}},
        {"windows-1252", "UTF-8", "WINDOWS-1252", "UTF-8", utf8Latin, {"\xff", "\xe3\x81\x82", "\xe2\x82"}},
        {"UTF-8", "windows-1252", "UTF-8", "WINDOWS-1252", latin1, {}},
        {"UTF-16LE", "UTF-8", "UTF-16LE", "UTF-8", utf8Japanese, utf8Faults},
        {"UTF-8", "UTF-16LE", "UTF-8", "UTF-16LE", utf16le, {std::string("\x00\xdc", 2), std::string("\x3d", 1)}},
        {"Shift_JIS//IGNORE", "UTF-8", "CP932//IGNORE", "UTF-8", utf8Japanese, {"\xf0\x9f\x98\x80", "\xff"}},
    };
}

std::string Text(const Pair &pair, std::mt19937 &random, size_t characters, bool faulty)
{
    std::string text;
    for (size_t i = 0; i < characters; ++i) {
        if (faulty && !pair.faults.empty() && random() % 8 == 0) {
            text += pair.faults[random() % pair.faults.size()];
        } else {
            std::string character = pair.characters[random() % pair.characters.size()];
            while (i == 0 && (character == "\xef\xbb\xbf" || character == std::string("\xff\xfe", 2))) {
                character = pair.characters[random() % pair.characters.size()];
            }
            text += character;
        }
    }
    return text;
}

TEST(IconvDropIn, GivesGlibcsCallsOnValidAndFaultyText)
{
    UseTheBuiltPlugin();
    for (const Pair &pair : Pairs()) {
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            std::mt19937 random(seed);
            const bool faulty = seed % 2 == 0;
            const std::string input = Text(pair, random, 1 + random() % 60, faulty);
            if (!SameCalls(pair.to, pair.from, input, seed, pair.glibcTo, pair.glibcFrom)) {
                break; // one failure said per pair is enough
            }
        }
    }
}

// Where the drop-in differs from glibc on purpose: the same bytes through
// both, each answer as it stands.
TEST(IconvDropIn, DiffersFromGlibcWhereOursOnPurpose)
{
    UseTheBuiltPlugin();
    const struct {
        const char *to, *from;
        std::string input;
        std::string ours, glibc; // output; "EILSEQ" / "EINVAL" for a refusal there
        const char *why;
    } cases[] = {
        {"UTF-8", "Shift_JIS", "\x5c\x7e", "\x5c\x7e", "\xc2\xa5\xe2\x80\xbe",
         "Shift_JIS is code page 932, whose 5C and 7E are ASCII's"},
        {"UTF-8", "Shift_JIS", "\x87\x40", "\xe2\x91\xa0", "EILSEQ", "code page 932 has the NEC row (1 is circled)"},
        {"UTF-16LE", "UTF-8", "\xef\xbb\xbf" "a", std::string("a\0", 2), std::string("\xff\xfe" "a\0", 4),
         "a byte-order mark that begins the input is not text"},
        {"UTF-8", "EUC-JP", "\xad\xa1", "\xe2\x91\xa0", "EILSEQ",
         "EUC-JP reads the NEC row 13 (as code page 51932 does), which glibc's EUC-JP has not"},
        {"UTF-8", "windows-1252", "\x81", "\xc2\x81", "EILSEQ",
         "windows-1252's five unassigned bytes read as the C1 controls of their value, as in the tables taken from ICU"},
    };
    for (const auto &c : cases) {
        std::string theirs, mine;
        Glibc glibc(c.to, c.from);
        Ours ours(c.to, c.from);
        ASSERT_NE(glibc.cd, iconv_t(-1)) << c.from;
        ASSERT_NE(ours.cd, qlcs_iconv_t(-1)) << c.from;
        const Call a = Once(glibc, c.input, 0, c.input.size(), 64, &theirs, false);
        const Call b = Once(ours, c.input, 0, c.input.size(), 64, &mine, false);
        const auto said = [](const Call &call, const std::string &output) {
            return call.result != size_t(-1) ? output : call.error == EILSEQ ? "EILSEQ" : call.error == EINVAL ? "EINVAL" : "?";
        };
        EXPECT_EQ(said(b, mine), c.ours) << c.why;
        EXPECT_EQ(said(a, theirs), c.glibc) << c.why << " (has glibc changed?)";
    }
}

// iconv's contract at its edges: flushing without room, refused names and
// suffixes, a bad descriptor.
TEST(IconvDropIn, OpensClosesAndRefusesAsIconvDoes)
{
    UseTheBuiltPlugin();
    errno = 0;
    EXPECT_EQ(qlcs_iconv_open("no-such-set", "UTF-8"), qlcs_iconv_t(-1));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(qlcs_iconv_open("Shift_JIS//TRANSLIT", "UTF-8"), qlcs_iconv_t(-1));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(qlcs_iconv_close(qlcs_iconv_t(-1)), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(qlcs_iconv(qlcs_iconv_t(-1), nullptr, nullptr, nullptr, nullptr), size_t(-1));
    EXPECT_EQ(errno, EBADF);

    qlcs_iconv_t cd = qlcs_iconv_open("shift_jis//ignore", "utf-8");
    ASSERT_NE(cd, qlcs_iconv_t(-1));
    EXPECT_EQ(qlcs_iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u); // reset alone
    char input[] = "a\xf0\x9f\x98\x80" "b";
    char *in = input;
    size_t inLeft = strlen(input);
    char room[8];
    char *out = room;
    size_t outLeft = sizeof room;
    errno = 0;
    EXPECT_EQ(qlcs_iconv(cd, &in, &inLeft, &out, &outLeft), size_t(-1)); // left out, said at the end, as glibc does
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(inLeft, 0u);
    EXPECT_EQ(std::string(room, size_t(out - room)), "ab");
    EXPECT_EQ(qlcs_iconv_close(cd), 0);

    // A stateful target owes its return to ASCII at the flush.
    cd = qlcs_iconv_open("ISO-2022-JP", "UTF-8");
    ASSERT_NE(cd, qlcs_iconv_t(-1));
    char kana[] = "\xe3\x81\x82";
    in = kana;
    inLeft = 3;
    std::string written;
    char wide[64];
    out = wide;
    outLeft = sizeof wide;
    EXPECT_EQ(qlcs_iconv(cd, &in, &inLeft, &out, &outLeft), 0u);
    EXPECT_EQ(qlcs_iconv(cd, nullptr, nullptr, &out, &outLeft), 0u);
    EXPECT_EQ(std::string(wide, size_t(out - wide)), "\x1b$B$\"\x1b(B");
    EXPECT_EQ(qlcs_iconv_close(cd), 0);
}

} // namespace
