// Convert: whole outputs on every path (the services, both Japanese
// converters), NUL bytes kept, retries when the first buffer is too small,
// and inputs beyond the 32-bit lengths refused instead of cut.
#include "host_fixture.h"
#include "support/platform_units.h"

#include <string>
#include <vector>

namespace {

using hosttest::Bytes;
using hosttest::HostTest;

struct Conversion {
    const char *source;
    const char *target;
    std::string input;
    std::string output;
};

// Expected bytes as Python's codecs write them (half-width katakana widened
// on the Japanese pair).
const Conversion kConversions[] = {
    {"sjis", "utf8", Bytes("A\x83\x65\x83\x58\x83\x67"), "Aテスト"},
    {"utf8", "sjis", "Aテスト", Bytes("A\x83\x65\x83\x58\x83\x67")},
    {"1252", "utf8", "caf\xe9 \xe9", "café é"},
    {"eucjp", "sjis", Bytes("\x8e\xb6\x8e\xde\x8e\xb7..."), Bytes("\x83\x4b\x83\x4c...")}, // ｶﾞｷ -> ガキ
    {"sjis", "eucjp", Bytes("\xb6\xde\xb7"), Bytes("\xa5\xac\xa5\xad")},               // no terminator
    {"sjis", "eucjp", "", ""},
    {"eucjp", "sjis", "", ""},
    // A NUL byte is a character like any other.
    {"eucjp", "sjis", Bytes("A\0\xa5\xc6\0"), Bytes("A\0\x83\x65\0")},
    {"eucjp", "sjis", Bytes("\0\0B"), Bytes("\0\0B")},
    {"sjis", "eucjp", Bytes("A\0\x83\x65"), Bytes("A\0\xa5\xc6")},
    {"1252", "utf8", Bytes("\xe9\0\xe9"), Bytes("é\0é")},
    // A trailing NUL into UTF-16 is one unit, two bytes (little-endian here).
    {"utf8", "unicode", Bytes("a\0"), PlatformUnits({'a', 0})}, // machine order
};

// ConvertAppend: the output after what the buffer held, with Convert's NUL
// handling; on failure the buffer as it was.
TEST_F(HostTest, ConvertAppendKeepsWhatTheBufferHeld)
{
    qlcs_host::CharSet set(plugin, "eucjp");
    qlcs_host::Mapping mapping(set, "sjis");
    ASSERT_TRUE(mapping.ok()) << mapping.error();
    const std::string input = Bytes("A\0\xa5\xc6");
    std::string output = "kept:";
    EXPECT_TRUE(mapping.ConvertAppend(reinterpret_cast<const unsigned char *>(input.data()), input.size(), output).ok());
    EXPECT_EQ(output, Bytes("kept:A\0\x83\x65"));
    std::vector<unsigned char> bytes = {'x'};
    EXPECT_TRUE(mapping.ConvertAppend(reinterpret_cast<const unsigned char *>(input.data()), input.size(), bytes).ok());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Bytes("xA\0\x83\x65"));
}

class ConvertTest : public HostTest {
protected:
    // Converts c.input with Convert's string and span forms, starting with
    // `firstFactor` output bytes per input byte (-1: ExpansionFactor()).
    void ExpectConverts(const Conversion &c, int firstFactor = -1)
    {
        const std::string what = std::string(c.source) + " -> " + c.target + ", " +
                                 std::to_string(c.input.size()) + " bytes, first factor " +
                                 std::to_string(firstFactor);
        qlcs_host::CharSet set(plugin, c.source);
        ASSERT_TRUE(set.ok()) << set.error();
        qlcs_host::Mapping mapping(set, c.target);
        ASSERT_TRUE(mapping.ok()) << mapping.error();
        if (firstFactor >= 0) {
            mapping.SetFirstFactor(uint16_t(firstFactor));
        }
        const std::string output = mapping.Convert(c.input);
        EXPECT_TRUE(mapping.failure().ok()) << what << ": " << mapping.error();
        EXPECT_EQ(output, c.output) << what;

        std::string into = "stale";
        EXPECT_TRUE(mapping.Convert(c.input, into).ok()) << what;
        EXPECT_EQ(into, c.output) << what;

#if defined(QLCS_HOST_HAS_SPAN)
        const std::vector<unsigned char> bytes(c.input.begin(), c.input.end());
        const std::vector<unsigned char> converted = mapping.Convert(std::span<const unsigned char>(bytes));
        EXPECT_EQ(std::string(converted.begin(), converted.end()), c.output) << what << " (span)";
#endif
    }
};

TEST_F(ConvertTest, WholeOutputOnEveryPath)
{
    for (const Conversion &c : kConversions) {
        ExpectConverts(c);
    }
}

// With room for the slack alone at first (or one byte per input byte), every
// path reports the output cut short and is called again with more: the
// services with the whole length, the Japanese converters without it.
TEST_F(ConvertTest, OutputThatDoesNotFitIsConvertedAgainWhole)
{
    std::vector<Conversion> longer;
    for (const Conversion &c : kConversions) {
        Conversion repeated{c.source, c.target, "", ""};
        for (int i = 0; i < 300; ++i) {
            repeated.input += c.input;
            repeated.output += c.output;
        }
        longer.push_back(repeated);
    }
    for (const Conversion &c : longer) {
        ExpectConverts(c, 0);
        ExpectConverts(c, 1);
    }
}

TEST_F(ConvertTest, LongInputInOneCall)
{
    const Conversion &sample = kConversions[0];
    Conversion big{sample.source, sample.target, "", ""};
    while (big.input.size() < (size_t(3) << 20)) {
        big.input += sample.input;
        big.output += sample.output;
    }
    ExpectConverts(big);
}

// One mapping, calls of every size in turn: small ones after large ones
// (the room of an earlier call still holds its bytes), and first attempts
// that fit a kept block whose output then does not (1.5 output bytes per
// input byte past 1 MiB), on the services' path and the Japanese ones.
TEST_F(ConvertTest, OneMappingGivesEachCallItsOwnBytesAtEverySize)
{
    const struct {
        const Conversion &sample;
        size_t repeats[5];
    } cases[] = {
        {kConversions[0], {100000, 3, 120000, 1, 400000}}, // sjis -> utf8: 7 bytes into 10
        {kConversions[3], {60000, 2, 90000, 1, 300000}},   // eucjp -> sjis, widened kana
        {kConversions[4], {200000, 1, 400000, 2, 5}},      // sjis -> eucjp: 3 bytes into 4
    };
    for (const auto &c : cases) {
        qlcs_host::CharSet set(plugin, c.sample.source);
        qlcs_host::Mapping mapping(set, c.sample.target);
        ASSERT_TRUE(mapping.ok()) << mapping.error();
        for (int firstFactor : {-1, 1}) {
            if (firstFactor >= 0) {
                mapping.SetFirstFactor(uint16_t(firstFactor));
            }
            for (size_t repeats : c.repeats) {
                std::string input, expected;
                for (size_t i = 0; i < repeats; ++i) {
                    input += c.sample.input;
                    expected += c.sample.output;
                }
                std::string output = "stale";
                EXPECT_TRUE(mapping.Convert(input, output).ok()) << mapping.error();
                EXPECT_TRUE(output == expected) << c.sample.source << " -> " << c.sample.target << ", "
                                                << input.size() << " bytes, first factor " << firstFactor
                                                << ": " << output.size() << " bytes, not " << expected.size();
            }
        }
    }
}

TEST_F(ConvertTest, InputBeyondThe32BitLengthsIsRefusedNotCut)
{
    if (sizeof(size_t) <= 4) {
        GTEST_SKIP() << "no such input fits in this address space";
    }
    qlcs_host::CharSet set(plugin, "1252");
    qlcs_host::Mapping mapping(set, "utf8");
    ASSERT_TRUE(mapping.ok()) << mapping.error();
    // The bytes are never read: the length alone is refused.
    static const char kFew[8] = "abcdefg";
    const size_t tooLong = qlcs_host::Mapping::kLongestInput + 1;
    const std::string_view huge(kFew, tooLong);

    std::string output = "stale";
    const qlcs_host::Error e = mapping.Convert(huge, output);
    EXPECT_FALSE(e.ok());
    EXPECT_STREQ(e.call, "MapString");
    EXPECT_FALSE(e.returned);
    EXPECT_NE(e.message.find(std::to_string(tooLong) + " bytes"), std::string::npos) << e.message;
    EXPECT_EQ(output, "");
    EXPECT_EQ(mapping.Convert(huge), "");
    EXPECT_EQ(mapping.error(), e.message);
#if defined(QLCS_HOST_HAS_SPAN)
    const std::span<const unsigned char> hugeSpan(reinterpret_cast<const unsigned char *>(kFew), tooLong);
    EXPECT_TRUE(mapping.Convert(hugeSpan).empty());
    EXPECT_STREQ(mapping.failure().call, "MapString");
#endif
    // The mapping is still good for inputs that fit.
    EXPECT_EQ(mapping.Convert("abc"), "abc");
    EXPECT_TRUE(mapping.failure().ok());
}

} // namespace

namespace {

// Through services that fail on '!' and write each '+' as 64 of them.
TEST_F(HostTest, ServicesFailureIsAnErrorAndAnyOverflowIsConvertedAgainWhole)
{
    qlcs_host::CharSet set(plugin, "1252", QLCS_ODD_BASE_DIR);
    ASSERT_TRUE(set.ok()) << set.error();
    qlcs_host::Mapping mapping(set, "utf8");
    ASSERT_TRUE(mapping.ok()) << mapping.error();

    // 3 bytes in, 66 out: more than the first room (3 * 6 and the slack),
    // so the first call reports the whole length and the second takes it.
    EXPECT_EQ(mapping.Convert("a+b"), "a" + std::string(64, '+') + "b") << mapping.error();
    EXPECT_TRUE(mapping.failure().ok());

    // The plug-in's "~" in place of a failed conversion is no output.
    std::string output = "stale";
    const qlcs_host::Error e = mapping.Convert("ab!c", output);
    EXPECT_STREQ(e.call, "MapString");
    EXPECT_TRUE(e.returned);
    EXPECT_EQ(e.status, QLCS_CUT_SHORT);
    EXPECT_NE(e.message.find("could not convert the 4-byte input"), std::string::npos) << e.message;
    EXPECT_EQ(output, "");
    EXPECT_EQ(mapping.Convert("ok"), "ok") << "the mapping stays usable";
}

} // namespace
