// Our services against glibc's iconv(3), a converter nobody here wrote:
// every byte of every single-byte set, and sample texts of the multibyte sets.
#include "services/iconv_peer.h"
#include "services/services_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace services_test {
namespace {

constexpr uint32_t kUtf8 = 53;

struct SingleByteSet {
    uint32_t id;
    const char *glibcName;
};

const SingleByteSet kSingleByteSets[] = {
    {5, "CP1250"},      {6, "CP1251"},      {7, "CP1252"},      {8, "CP1253"},      {9, "CP1254"},
    {10, "CP1255"},     {11, "CP1256"},     {12, "CP1257"},     {13, "CP1258"},     {14, "ISO-8859-1"},
    {15, "ISO-8859-2"}, {16, "ISO-8859-3"}, {17, "ISO-8859-4"}, {18, "ISO-8859-5"}, {19, "ISO-8859-6"},
    {20, "ISO-8859-7"}, {21, "ISO-8859-8"}, {22, "ISO-8859-9"}, {25, "IBM437"},     {26, "CP737"},
    {27, "CP775"},      {28, "IBM850"},     {29, "IBM851"},     {30, "IBM852"},     {31, "IBM855"},
    {32, "IBM857"},     {33, "IBM860"},     {34, "IBM861"},     {35, "IBM862"},     {36, "IBM863"},
    {37, "IBM864"},     {38, "IBM865"},     {39, "IBM866"},     {40, "IBM869"},     {41, "CP874"},
    {46, "IBM037"},     {47, "IBM1026"},    {48, "IBM500"},     {49, "IBM875"},     {73, "KOI8-R"},
};

// Where ICU's table (what we convert with) and glibc's disagree on a byte
// that both define, and why. "" for glibc: glibc leaves the byte undefined.
struct KnownDifference {
    uint32_t id;
    unsigned byte;
    const char *oursUtf8;
    const char *glibcUtf8;
    const char *why;
};

const KnownDifference kKnownDifferences[] = {
    // IBM's CCSID tables (ICU) read 0xE6 as GREEK SMALL LETTER MU, Unicode's
    // and glibc's as MICRO SIGN; we write both characters as 0xE6.
    {25, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    {33, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    {34, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    {35, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    {36, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    {38, 0xE6, "\u03BC", "\u00B5", "mu or micro"},
    // cp851: glibc swaps capital MU and NU and reads 0xF7 as a spacing ogonek.
    {29, 0xB7, "\u039C", "\u039D", "older Greek table"},
    {29, 0xB8, "\u039D", "\u039C", "older Greek table"},
    {29, 0xF7, "\u00B8", "\u02DB", "cedilla or ogonek"},
    // cp864: IBM's Arabic table of 1999 against glibc's older one.
    {37, 0x25, "%", "\u066A", "ASCII percent or Arabic percent"},
    {37, 0x9F, "\u200B", "", "IBM assigns ZERO WIDTH SPACE"},
    {37, 0xD7, "\uFEC3", "\uFEC1", "initial or isolated TAH form"},
    {37, 0xD8, "\uFEC7", "\uFEC5", "initial or isolated ZAH form"},
    {37, 0xF1, "\uFE7C", "\u0651", "presentation form or SHADDA"},
    // cp869: the two tonos signs the other way round.
    {40, 0x88, "\u0387", "\u00B7", "Greek ano teleia or middle dot"},
    {40, 0xEF, "\u00B4", "\u0384", "acute or Greek tonos"},
    // cp1026 (Turkish EBCDIC): IBM's later revision.
    {47, 0x9A, "\u20BA", "\u00AA", "TURKISH LIRA SIGN (2012) replaced the ordinal"},
    {47, 0x9D, "\u00B8", "\u02DB", "cedilla or ogonek"},
    {47, 0xBC, "\u00AF", "\u2014", "macron or em dash"},
    // cp875 (Greek EBCDIC).
    {49, 0x6A, "|", "", "IBM assigns the vertical line"},
    {49, 0x74, "\u00A0", "\u2207", "no-break space or nabla"},
    {49, 0xDD, "\u0387", "\u00B7", "Greek ano teleia or middle dot"},
};

// Windows code pages: a byte Windows leaves unassigned it passes through as
// the code point of the same value (the C1 controls, and 0xAA of cp1253), as
// its own MultiByteToWideChar does; ICU follows Windows, glibc does not, and
// nothing is lost either way back. For cp874, Windows also gives 0xDB-0xDE
// and 0xFC-0xFF the private-use code points U+F8C1-U+F8C8.
bool IsWindowsPassThrough(uint32_t id, unsigned byte, const Bytes &ours)
{
    const bool windowsSet = (id >= 5 && id <= 13) || id == 41;
    if (!windowsSet || byte < 0x80)
        return false;
    if (id == 41 && ((byte >= 0xDB && byte <= 0xDE) || byte >= 0xFC)) {
        const unsigned codePoint = 0xF8C1 + (byte >= 0xFC ? byte - 0xFC + 4 : byte - 0xDB);
        return ours == Bytes{0xEF, static_cast<unsigned char>(0x80 | (codePoint >> 6 & 0x3F)),
                             static_cast<unsigned char>(0x80 | (codePoint & 0x3F))};
    }
    return ours == Bytes{static_cast<unsigned char>(0xC0 | byte >> 6), static_cast<unsigned char>(0x80 | (byte & 0x3F))};
}

const KnownDifference *FindKnownDifference(uint32_t id, unsigned byte)
{
    for (const KnownDifference &difference : kKnownDifferences)
        if (difference.id == id && difference.byte == byte)
            return &difference;
    return nullptr;
}

std::string Hex(const Bytes &bytes)
{
    std::string text;
    char digits[4];
    for (unsigned char byte : bytes) {
        snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

class SingleByteDifferential : public ::testing::TestWithParam<SingleByteSet> {};

// Every byte to UTF-8 agrees with glibc (or with the table above), a byte
// neither defines becomes the replacement, and every character we read comes
// back as the same byte.
TEST_P(SingleByteDifferential, EveryByteAgreesWithIconvAndRoundTrips)
{
    const SingleByteSet set = GetParam();
    Services toUtf8, fromUtf8;
    ASSERT_NE(toUtf8.get(), nullptr);
    toUtf8.Select(kUtf8);
    fromUtf8.Select(set.id);
    for (unsigned byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(testing::Message() << set.glibcName << " byte 0x" << std::hex << byte);
        const Bytes input{static_cast<unsigned char>(byte)};
        int status = 0;
        const Bytes ours = toUtf8.Convert(set.id, input, &status, 0, nullptr, '?');
        ASSERT_NE(status, 0);
        const bool oursUndefined =
            ours == Bytes{'?'} && toUtf8.Convert(set.id, input, &status, 0, nullptr, '~') == Bytes{'~'};
        const auto glibc = IconvConvert(set.glibcName, "UTF-8", input);
        if (const KnownDifference *difference = FindKnownDifference(set.id, byte)) {
            EXPECT_EQ(ours, ToBytes(difference->oursUtf8)) << difference->why;
            EXPECT_EQ(glibc.value_or(Bytes{}), ToBytes(difference->glibcUtf8)) << difference->why;
        } else if (!glibc) {
            EXPECT_TRUE(oursUndefined || IsWindowsPassThrough(set.id, byte, ours)) << "ours: " << Hex(ours);
        } else {
            EXPECT_EQ(Hex(ours), Hex(*glibc));
        }
        if (!oursUndefined) {
            EXPECT_EQ(fromUtf8.Convert(kUtf8, ours), input) << "round trip of " << Hex(ours);
        }
    }
}

// The same bytes in runs, as text comes: every byte between ASCII runs of
// every length up to a few blocks, and the bytes of each 16-byte block all
// high, so that the conversion goes through the fast paths of whole blocks
// and runs and not byte by byte. It gives what the bytes give one by one
// (which the test above holds against iconv), both ways.
TEST_P(SingleByteDifferential, RunsOfBytesGiveWhatEachByteGives)
{
    const SingleByteSet set = GetParam();
    Services toUtf8, fromUtf8;
    toUtf8.Select(kUtf8);
    fromUtf8.Select(set.id);
    Bytes one[256];
    bool roundTrips[256];
    for (unsigned byte = 0; byte < 256; ++byte) {
        const Bytes input{static_cast<unsigned char>(byte)};
        one[byte] = toUtf8.Convert(set.id, input);
        roundTrips[byte] = fromUtf8.Convert(kUtf8, one[byte]) == input;
    }
    Bytes text;
    for (unsigned byte = 0; byte < 256; ++byte) {
        text.insert(text.end(), byte % 40, static_cast<unsigned char>('a' + byte % 26)); // an ASCII run
        text.push_back(static_cast<unsigned char>(byte));
    }
    for (unsigned start = 0x80; start < 256; start += 16) { // blocks of high bytes only
        for (unsigned byte = start; byte < start + 16; ++byte) {
            text.push_back(static_cast<unsigned char>(byte));
        }
        text.insert(text.end(), 17, 'z');
    }
    for (size_t length : {text.size(), text.size() - 1, text.size() / 2 + 3}) {
        const Bytes input(text.begin(), text.begin() + length);
        Bytes expected, back;
        bool wholeRoundTrip = true;
        for (unsigned char byte : input) {
            expected.insert(expected.end(), one[byte].begin(), one[byte].end());
            wholeRoundTrip = wholeRoundTrip && roundTrips[byte];
        }
        int status = 0;
        const Bytes ours = toUtf8.Convert(set.id, input, &status);
        ASSERT_NE(status, 0);
        EXPECT_EQ(Hex(ours), Hex(expected)) << set.glibcName << ", " << length << " bytes";
        if (wholeRoundTrip) {
            EXPECT_EQ(Hex(fromUtf8.Convert(kUtf8, ours, &status)), Hex(input)) << set.glibcName;
        } else {
            // Each byte that comes back alone comes back in the text too.
            const Bytes again = fromUtf8.Convert(kUtf8, ours, &status);
            Bytes expectedBack;
            for (unsigned char byte : input) {
                const Bytes alone = fromUtf8.Convert(kUtf8, one[byte]);
                expectedBack.insert(expectedBack.end(), alone.begin(), alone.end());
            }
            EXPECT_EQ(Hex(again), Hex(expectedBack)) << set.glibcName;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSingleByteSets, SingleByteDifferential, ::testing::ValuesIn(kSingleByteSets),
                         [](const testing::TestParamInfo<SingleByteSet> &info) {
                             std::string name = info.param.glibcName;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Multibyte sets: sample texts written for these tests, in UTF-8. Each is
// converted into the set by us and by glibc (the same bytes), and back by us
// (the same text).
struct SampleText {
    uint32_t id;
    const char *glibcName;
    const char *utf8;
};

const SampleText kSampleTexts[] = {
    {1, "CP932", "日本語のテキスト、ひらがなとカタカナ。ｶﾞｷﾞ半角カナ、全角ＡＢＣ１２３、記号「」『』〒※①Ⅹ㈱, ASCII ~\\."},
    {1, "CP932", "髙﨑 (IBM extension kanji), 表示 (0x5C as second byte), ソ能"},
    {66, "EUC-JP", "日本語のテキスト、ひらがなとカタカナ。ｶﾞｷﾞ半角カナ、全角ＡＢＣ１２３、記号「」『』〒※, ASCII."},
    {66, "EUC-JP", "JIS X 0212 in code set 3: 丂 乚 ˘ ¡ ©"},
    {2, "GBK", "简体中文文本：汉字、标点。繁體字也可以，全角ＡＢＣ，ASCII text 123."},
    {3, "BIG5", "繁體中文文本：漢字、標點。注音ㄅㄆㄇ，全形ＡＢＣ，ASCII text 123."},
    {4, "CP949", "한국어 텍스트: 한글과 漢字, 기호 ※☆, 통합형 한글 똠방각하, ASCII 123."},
    // Every control stays itself (ICU's IBM Shift-JIS table swaps three).
    {1, "CP932", "controls \x01\x1a\x1c\x1f\x7f\t\r\n 表\x7f"},
    {66, "EUC-JP", "controls \x01\x1a\x1c\x1f\x7f\t\r\n 表\x7f"},
    {2, "GBK", "controls \x01\x1a\x1c\x1f\x7f\t\r\n 表\x7f"},
    {3, "BIG5", "controls \x01\x1a\x1c\x1f\x7f\t\r\n 表\x7f"},
    {4, "CP949", "controls \x01\x1a\x1c\x1f\x7f\t\r\n 表\x7f"},
};

class MultibyteDifferential : public ::testing::TestWithParam<SampleText> {};

TEST_P(MultibyteDifferential, SampleRoundTripsThroughUtf8AndAgreesWithIconv)
{
    const SampleText sample = GetParam();
    const Bytes utf8 = ToBytes(sample.utf8);
    const auto glibc = IconvConvert("UTF-8", sample.glibcName, utf8);
    ASSERT_TRUE(glibc.has_value()) << "glibc cannot write the sample in " << sample.glibcName;
    Services into, back;
    into.Select(sample.id);
    back.Select(kUtf8);
    int status = 0;
    const Bytes encoded = into.Convert(kUtf8, utf8, &status);
    ASSERT_NE(status, 0);
    EXPECT_EQ(Hex(encoded), Hex(*glibc));
    EXPECT_EQ(back.Convert(sample.id, encoded, &status), utf8);
    EXPECT_EQ(back.Convert(sample.id, *glibc, &status), utf8);
}

INSTANTIATE_TEST_SUITE_P(Samples, MultibyteDifferential, ::testing::ValuesIn(kSampleTexts));

} // namespace
} // namespace services_test
