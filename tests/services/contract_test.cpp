// The services object as the plug-in uses it: its words, SetCharSet,
// ConvertString's answers, replacement and malformed input, LMBCS groups and
// JIS X 0212.
#include "services/services_fixture.h"
#include "support/words.h"

#include "../services/qlutil_ext.h"

#include <gtest/gtest.h>

#include <string.h>

namespace services_test {
namespace {

constexpr uint32_t kShiftJis = 1, kCp1252 = 7, kLatin1 = 14, kCp437 = 25, kEbcdic037 = 46, kLmbcs = 50,
                   kUtf16 = 51, kUtf8 = 53, kJisX0212 = 65, kEucJp = 66;

// Every CharSetId the services know.
const uint32_t kKnownIds[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                              22, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 46, 47, 48,
                              49, 50, 51, 53, 66, 73};

// UTF-16 in the platform's byte order, as the services write it.
Bytes Utf16(std::u16string text)
{
    Bytes bytes(text.size() * 2);
    memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

TEST(ServicesObject, CarriesTheContractWordsAndCountsLiveObjects)
{
    Services first;
    tag_TPYAPIServices *object = first.get();
    ASSERT_NE(object, nullptr);
    EXPECT_NE(WordAt(object, QLSA_WORD_SERVICES_DESTROY), 0u);
    EXPECT_NE(WordAt(object, QLSA_WORD_CONVERT_STRING), 0u);
    EXPECT_NE(WordAt(object, QLSA_WORD_IS_LEAD_BYTE), 0u);
    EXPECT_NE(WordAt(object, QLSA_WORD_SET_CHAR_SET), 0u);
    EXPECT_EQ(object->lmbcsGroup, 0u);

    QlutilLiveObjectsFn liveObjects = QlutilLiveObjectsOf(object);
    ASSERT_NE(liveObjects, nullptr);
    const intptr_t before = liveObjects();
    EXPECT_GE(before, 1);
    {
        Services second;
        EXPECT_EQ(QlutilLiveObjectsOf(second.get()), liveObjects);
        EXPECT_EQ(liveObjects(), before + 1);
    }
    EXPECT_EQ(liveObjects(), before);
}

TEST(ServicesObject, ObjectsAreIndependent)
{
    Services toUtf8, toLatin1;
    toUtf8.Select(kUtf8);
    toLatin1.Select(kLatin1);
    const Bytes e9{0xE9};
    EXPECT_EQ(toUtf8.Convert(kLatin1, e9), ToBytes("\u00E9"));
    EXPECT_EQ(toLatin1.Convert(kUtf8, ToBytes("\u00E9")), e9);
    EXPECT_EQ(toUtf8.Convert(kLatin1, e9), ToBytes("\u00E9"));
}

// Every set the services know converts both ways: ASCII text into the set
// and back to UTF-8 comes back unchanged.
TEST(SetCharSet, EveryKnownSetConvertsBothWays)
{
    const Bytes text = ToBytes("Plain text, 0123456789 (ok)!");
    for (uint32_t id : kKnownIds) {
        SCOPED_TRACE(testing::Message() << "CharSetId " << id);
        Services into, back;
        EXPECT_NE(into.Select(id, id == kLmbcs ? 28 : 0), 0);
        back.Select(kUtf8, id == kLmbcs ? 28 : 0);
        int status = 0;
        const Bytes encoded = into.Convert(kUtf8, text, &status);
        ASSERT_NE(status, 0);
        EXPECT_EQ(back.Convert(id, encoded, &status), text);
    }
}

TEST(SetCharSet, AnUnknownIdLeavesNoTarget)
{
    const Bytes text = ToBytes("abc");
    for (uint32_t id : {0u, 23u, 24u, 42u, 52u, kJisX0212, 74u, 0x10000u}) {
        SCOPED_TRACE(testing::Message() << "CharSetId " << id);
        Services services;
        services.Select(kUtf8);
        EXPECT_EQ(services.Select(id), 0);
        int status = 1;
        services.Convert(kLatin1, text, &status);
        EXPECT_EQ(status, 0) << "the earlier UTF-8 target must be gone";
    }
}

TEST(ConvertString, FailsForAnUnknownSourceOrNoTarget)
{
    const Bytes text = ToBytes("abc");
    Services noTarget;
    int status = 1;
    noTarget.Convert(kLatin1, text, &status);
    EXPECT_EQ(status, 0);

    Services services;
    services.Select(kUtf8);
    for (uint32_t source : {0u, 23u, 52u, 74u, 0xFFFFFFFFu}) {
        status = 1;
        services.Convert(source, text, &status);
        EXPECT_EQ(status, 0) << "source " << source;
    }
    EXPECT_EQ(services.Convert(kLatin1, text, &status), text) << "a failure leaves the object usable";
}

TEST(ConvertString, EmptyInputGivesAnEmptyResult)
{
    Services services;
    services.Select(kUtf16);
    unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    for (unsigned char *bytes : {static_cast<unsigned char *>(nullptr), buffer}) {
        ServicesBytes input = Descriptor(bytes, 0);
        ServicesBytes output = Descriptor(buffer, sizeof buffer);
        EXPECT_NE(services.get()->ConvertString(services.get(), kShiftJis, &input, &output, '?'), 0);
        EXPECT_EQ(output.length, 0u);
        EXPECT_EQ(buffer[0], 0xEE);
    }
}

TEST(ConvertString, NullDescriptorsOrBytesFail)
{
    Services services;
    services.Select(kUtf8);
    unsigned char buffer[8];
    ServicesBytes input = Descriptor(nullptr, 3);
    ServicesBytes output = Descriptor(buffer, sizeof buffer);
    EXPECT_EQ(services.get()->ConvertString(services.get(), kLatin1, &input, &output, '?'), 0);
    EXPECT_EQ(services.get()->ConvertString(services.get(), kLatin1, nullptr, &output, '?'), 0);
    ServicesBytes text = Descriptor(buffer, 2);
    EXPECT_EQ(services.get()->ConvertString(services.get(), kLatin1, &text, nullptr, '?'), 0);
}

// A result that does not fit comes back whole in the object's own buffer; one
// that fits exactly stays in the caller's.
TEST(ConvertString, AResultThatDoesNotFitComesInTheObjectsBuffer)
{
    Services services;
    services.Select(kUtf8);
    const Bytes latin1(1000, 0xE9); // 2000 bytes of UTF-8
    Bytes expected;
    for (size_t i = 0; i < latin1.size(); ++i)
        expected.insert(expected.end(), {0xC3, 0xA9});
    struct Case {
        size_t capacity;
        bool own;
    };
    for (const Case &c : {Case{1, true}, Case{1999, true}, Case{2000, false}, Case{5000, false}}) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        int status = 0;
        bool own = false;
        EXPECT_EQ(services.Convert(kLatin1, latin1, &status, c.capacity, &own), expected);
        EXPECT_NE(status, 0);
        EXPECT_EQ(own, c.own);
    }

    // A null output pointer is a capacity of nothing.
    ServicesBytes input = Descriptor(latin1.data(), 3);
    ServicesBytes output = Descriptor(nullptr, 0);
    ASSERT_NE(services.get()->ConvertString(services.get(), kLatin1, &input, &output, '?'), 0);
    ASSERT_NE(output.bytes, nullptr);
    EXPECT_EQ(Bytes(output.bytes, output.bytes + output.length), ToBytes("\u00E9\u00E9\u00E9"));
}

TEST(ConvertString, LargeOwnResultsFollowedBySmallOnes)
{
    Services services;
    services.Select(kUtf16);
    const Bytes big(3 << 20, 'x');
    int status = 0;
    bool own = false;
    EXPECT_EQ(services.Convert(kLatin1, big, &status, 16, &own).size(), big.size() * 2);
    EXPECT_TRUE(own);
    EXPECT_EQ(services.Convert(kLatin1, ToBytes("ab"), &status, 1, &own), Utf16(u"ab"));
    EXPECT_TRUE(own);
}

// Malformed input becomes one replacement per bad sequence; what follows it
// is kept.
struct MalformedCase {
    const char *what;
    uint32_t source;
    Bytes input;
    const char *utf8;
};

TEST(ConvertString, MalformedInputBecomesTheReplacement)
{
    const MalformedCase cases[] = {
        {"UTF-8 stray byte", kUtf8, {'a', 0xFF, 'b'}, "a?b"},
        {"UTF-8 cut at the end", kUtf8, {'a', 0xE3, 0x81}, "a?"},
        {"UTF-8 encoded surrogate", kUtf8, {0xED, 0xA0, 0x80, 'z'}, "???z"},
        {"Shift-JIS lead before ASCII", kShiftJis, {0x81, ' ', 'x'}, "? x"},
        {"Shift-JIS lead at the end", kShiftJis, {'a', 0x82}, "a?"},
        {"EUC-JP stray byte", kEucJp, {0xFF, 0xA4, 0xA2}, "?\u3042"},
        {"EUC-JP lead at the end", kEucJp, {'a', 0xA4}, "a?"},
        {"UTF-16 odd byte", kUtf16, Utf16(u"ab").size() ? Bytes{Utf16(u"a")[0], Utf16(u"a")[1], 'b'} : Bytes{},
         "a?"},
        {"UTF-16 lone surrogate", kUtf16, Utf16(u"\xD800z"), "?z"},
    };
    Services services;
    services.Select(kUtf8);
    for (const MalformedCase &c : cases) {
        int status = 0;
        EXPECT_EQ(services.Convert(c.source, c.input, &status), ToBytes(c.utf8)) << c.what;
        EXPECT_NE(status, 0) << c.what;
    }
    // The replacement is the one the caller passes, in every target.
    EXPECT_EQ(services.Convert(kUtf8, {'a', 0xFF}, nullptr, 0, nullptr, '~'), ToBytes("a~"));
    services.Select(kUtf16);
    EXPECT_EQ(services.Convert(kUtf8, {'a', 0xFF}), Utf16(u"a?"));
    services.Select(kLmbcs, 28);
    EXPECT_EQ(services.Convert(kUtf8, {'a', 0xFF}), ToBytes("a?"));
}

struct UnmappableCase {
    uint32_t target;
    const char *utf8;
    int replacement;
    Bytes expected;
};

TEST(ConvertString, ACharacterTheTargetLacksBecomesTheReplacement)
{
    const UnmappableCase cases[] = {
        {kCp1252, "a\u65E5b", '?', {'a', '?', 'b'}},
        {kCp1252, "a\u65E5b", '~', {'a', '~', 'b'}},
        {kLatin1, "\u20AC", '?', {'?'}},
        {kShiftJis, "\u4E02", '~', {'~'}},               // JIS X 0212 only
        {kEbcdic037, "a\u65E5", '?', {0x81, 0x6F}},     // EBCDIC "a?"
        {kCp1252, "\u65E5", 0, {'?'}},                    // no usable replacement: "?"
        {kCp1252, "\u65E5", 0x1E9, {'?'}},
        {kCp437, "\u00B5\u00AC", '?', {0xE6, 0xAA}},     // micro sign and not sign exist in cp437
    };
    for (const UnmappableCase &c : cases) {
        Services services;
        services.Select(c.target);
        int status = 0;
        EXPECT_EQ(services.Convert(kUtf8, ToBytes(c.utf8), &status, 0, nullptr, c.replacement), c.expected)
            << c.utf8 << " into " << c.target;
        EXPECT_NE(status, 0);
    }
}

TEST(ConvertString, Utf16IsInPlatformOrderWithoutAByteOrderMark)
{
    Services services;
    services.Select(kUtf16);
    EXPECT_EQ(services.Convert(kUtf8, ToBytes("A\u00E9\U0001F600")), Utf16(u"A\u00E9\U0001F600"));
    services.Select(kUtf8);
    EXPECT_EQ(services.Convert(kUtf16, Utf16(u"A\u00E9\U0001F600")), ToBytes("A\u00E9\U0001F600"));
}

// LMBCS: the object's lmbcsGroup picks the optimisation group, on both sides.
// A character of the group's code page takes one byte (two for a double-byte
// group); any other character is prefixed with its own group's byte.
struct LmbcsCase {
    uint32_t group;
    const char *utf8;
    Bytes lmbcs;
};

TEST(ConvertString, LmbcsFollowsTheObjectsGroup)
{
    const LmbcsCase cases[] = {
        {28, "\u00E9", {0x82}},             // group 1, cp850
        {6, "\u00E9", {0x01, 0x82}},         // group 5 (cp1251) has no é: group 1's byte
        {6, "\u0416", {0xC6}},               // Ж is cp1251 0xC6
        {28, "\u0416", {0x05, 0xC6}},
        {1, "\u65E5", {0x93, 0xFA}},         // group 16, Shift-JIS
        {28, "\u65E5", {0x10, 0x93, 0xFA}},
        {51, "\u00E9", {0x82}},              // Unicode group: written as group 1
        {0, "\u00E9", {0x82}},               // no group yet: LMBCS's default group 1
    };
    for (const LmbcsCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " " << c.utf8);
        Services into, back;
        into.Select(kLmbcs, c.group);
        back.Select(kUtf8, c.group);
        EXPECT_EQ(into.Convert(kUtf8, ToBytes(c.utf8)), c.lmbcs);
        EXPECT_EQ(back.Convert(kLmbcs, c.lmbcs), ToBytes(c.utf8));
    }
}

// JIS X 0212 comes as two 7-bit bytes per character.
struct JisX0212Case {
    uint32_t target;
    Bytes input;
    int replacement;
    Bytes expected;
};

TEST(ConvertString, JisX0212IsReadAsTwoSevenBitBytes)
{
    const JisX0212Case cases[] = {
        {kUtf8, {0x30, 0x21, 0x22, 0x2F}, '?', ToBytes("\u4E02\u02D8")},
        {kEucJp, {0x30, 0x21}, '?', {0x8F, 0xB0, 0xA1}},
        {kShiftJis, {0x30, 0x21}, '~', {'~'}},         // Shift-JIS lacks it
        {kShiftJis, {0x54, 0x63}, '~', {0xFA, 0x5C}},  // U+7E8A, an IBM extension kanji of Shift-JIS
        {kUtf8, {0x7F, 0x21, 0x30, 0x21}, '?', ToBytes("?\u4E02")},
        {kUtf8, {0x30, 0x21, 0x30}, '?', ToBytes("\u4E02?")},
    };
    for (const JisX0212Case &c : cases) {
        Services services;
        services.Select(c.target);
        int status = 0;
        EXPECT_EQ(services.Convert(kJisX0212, c.input, &status, 0, nullptr, c.replacement), c.expected);
        EXPECT_NE(status, 0);
    }
}

} // namespace
} // namespace services_test

namespace services_test {
namespace {

// LMBCS: ICU's encoder picks another, equally valid, group once its output
// room fills, so a small buffer used to give another length than a large
// one. The whole length must be what a large buffer receives, whatever room
// the caller gives, and the bytes the same.
struct LmbcsRoomCase {
    const char *what;
    uint32_t source;
    uint32_t group;
    Bytes input;
};

TEST(ConvertString, LmbcsLengthDoesNotDependOnTheRoomGiven)
{
    const LmbcsRoomCase cases[] = {
        {"KS C into the Unicode group", 4, 51, {0xBA, 0xE1, 0xAC, 0xA7}},
        {"LMBCS group 2 text of Shift-JIS characters", kLmbcs, 29, {0x10, 0x83, 0x68, 0x10, 0x83, 0xA0}},
        {"UTF-8 Hangul and Latin", kUtf8, 28, ToBytes("\uD55C\uAE00 abc \u00E9\u65E5")},
    };
    for (const LmbcsRoomCase &c : cases) {
        SCOPED_TRACE(c.what);
        Services services;
        services.Select(kLmbcs, c.group);
        int status = 0;
        const Bytes whole = services.Convert(c.source, c.input, &status, 4096);
        ASSERT_NE(status, 0);
        ASSERT_FALSE(whole.empty());
        for (size_t capacity = 1; capacity <= whole.size() + 2; ++capacity) {
            bool own = false;
            EXPECT_EQ(services.Convert(c.source, c.input, &status, capacity, &own), whole) << "room " << capacity;
            EXPECT_EQ(own, capacity < whole.size()) << "room " << capacity;
        }
    }
}

// JIS X 0212 pairs with a row or cell outside 0x21-0x7E are one replacement
// each, and the next pair is read as usual: on the table path and on ICU's.
TEST(ConvertString, JisX0212PairsOutsideTheRangeAreOneReplacementEach)
{
    for (int icuOnly : {0, 1}) {
        Services services;
        services.Select(kUtf8);
        QlutilIcuOnlyOf(services.get())(services.get(), icuOnly);
        for (unsigned bad : {0x00u, 0x20u, 0x7Fu, 0x80u, 0xA1u, 0xFFu}) {
            for (bool inRow : {true, false}) {
                const Bytes input{static_cast<unsigned char>(inRow ? bad : 0x30),
                                  static_cast<unsigned char>(inRow ? 0x21 : bad), 0x30, 0x21};
                EXPECT_EQ(services.Convert(kJisX0212, input), ToBytes("?\u4E02"))
                    << std::hex << bad << (inRow ? " as row" : " as cell") << (icuOnly ? ", ICU" : ", tables");
            }
        }
    }
}

} // namespace
} // namespace services_test
