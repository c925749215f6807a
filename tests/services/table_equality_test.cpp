// The table path against the ICU path it is built from: every byte, byte
// pair and EUC-JP code set 3 triple of every set with tables decoded both
// ways, every code point encoded into every set both ways, UTF-8 and UTF-16
// input of every shape that matters, and JIS X 0212 pairs. Each comparison
// is one call per path on the same object pair; a difference names the set
// and the bytes.
#include "services/services_fixture.h"

#include "../services/qlutil_ext.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string.h>
#include <string>
#include <vector>

namespace services_test {
namespace {

constexpr uint32_t kShiftJis = 1, kGbk = 2, kBig5 = 3, kKsc = 4, kCp1252 = 7, kEbcdic037 = 46, kLmbcs = 50,
                   kUtf16 = 51, kUtf8 = 53, kJisX0212 = 65, kEucJp = 66, kKoi8R = 73;

// Every set with tables.
const uint32_t kTableSets[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                               25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 46, 47, 48, 49, 66,
                               73};
const uint32_t kDoubleByteSets[] = {kShiftJis, kGbk, kBig5, kKsc, kEucJp};

std::string Hex(const Bytes &bytes, size_t most = 48)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes.size() && i < most; ++i) {
        snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return bytes.size() > most ? text + "..." : text;
}

// One object on each path, both selected to the same target.
class PathPair {
public:
    explicit PathPair(uint32_t target, int replacement = '?') : replacement_(replacement)
    {
        tables_.Select(target);
        icu_.Select(target);
        QlutilIcuOnlyOf(icu_.get())(icu_.get(), 1);
    }
    // Empty when both paths give the same status and bytes, else both answers.
    std::string Difference(uint32_t source, const Bytes &input)
    {
        int tableStatus = 0, icuStatus = 0;
        const Bytes tableBytes = tables_.Convert(source, input, &tableStatus, 0, nullptr, replacement_);
        const Bytes icuBytes = icu_.Convert(source, input, &icuStatus, 0, nullptr, replacement_);
        if (tableStatus == icuStatus && tableBytes == icuBytes) {
            return "";
        }
        return "input " + Hex(input) + ": tables " + std::to_string(tableStatus) + " " + Hex(tableBytes) + ", ICU " +
               std::to_string(icuStatus) + " " + Hex(icuBytes);
    }

private:
    int replacement_;
    Services tables_, icu_;
};

// Collects differences; reports the first few and how many there were.
class Differences {
public:
    void Add(const std::string &what)
    {
        if (what.empty()) {
            return;
        }
        if (count_++ < 5) {
            first_ += "\n  " + what;
        }
    }
    std::string Report() const { return count_ ? std::to_string(count_) + " differences:" + first_ : ""; }

private:
    size_t count_ = 0;
    std::string first_;
};

Bytes Utf8Of(uint32_t c)
{
    if (c < 0x80) {
        return {static_cast<unsigned char>(c)};
    }
    if (c < 0x800) {
        return {static_cast<unsigned char>(0xC0 | c >> 6), static_cast<unsigned char>(0x80 | (c & 0x3F))};
    }
    if (c < 0x10000) {
        return {static_cast<unsigned char>(0xE0 | c >> 12), static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<unsigned char>(0x80 | (c & 0x3F))};
    }
    return {static_cast<unsigned char>(0xF0 | c >> 18), static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
}

// Every byte alone and every pair, into UTF-8 (whose every code point comes
// out as it is) and into UTF-16.
TEST(TablesAgreeWithIcu, EverySingleByteAndPairDecodes)
{
    for (uint32_t target : {kUtf8, kUtf16}) {
        PathPair paths(target);
        for (uint32_t set : kTableSets) {
            SCOPED_TRACE(testing::Message() << "set " << set << " into " << target);
            Differences differences;
            for (unsigned byte = 0; byte < 256; ++byte) {
                differences.Add(paths.Difference(set, {static_cast<unsigned char>(byte)}));
                differences.Add(paths.Difference(set, {static_cast<unsigned char>(byte), 'a'}));
            }
            EXPECT_EQ(differences.Report(), "");
        }
        for (uint32_t set : kDoubleByteSets) {
            SCOPED_TRACE(testing::Message() << "set " << set << " into " << target);
            Differences differences;
            for (unsigned first = 0x80; first < 256; ++first) {
                for (unsigned second = 0; second < 256; ++second) {
                    const unsigned char a = static_cast<unsigned char>(first), b = static_cast<unsigned char>(second);
                    differences.Add(paths.Difference(set, {a, b}));
                    differences.Add(paths.Difference(set, {a, b, 'z'}));
                }
            }
            EXPECT_EQ(differences.Report(), "");
        }
    }
}

// EUC-JP code set 3: 0x8F and every pair after it, whole and cut off; and
// JIS X 0212 as two 7-bit bytes, every pair.
TEST(TablesAgreeWithIcu, EveryEucJpTripleAndJisX0212Pair)
{
    for (uint32_t target : {kUtf8, kShiftJis, kEucJp}) {
        SCOPED_TRACE(testing::Message() << "into " << target);
        PathPair paths(target, target == kUtf8 ? '?' : '~');
        Differences triples, pairs;
        for (unsigned second = 0; second < 256; ++second) {
            for (unsigned third = 0; third < 256; ++third) {
                const unsigned char a = static_cast<unsigned char>(second), b = static_cast<unsigned char>(third);
                triples.Add(paths.Difference(kEucJp, {0x8F, a, b}));
                triples.Add(paths.Difference(kEucJp, {0x8F, a, b, 0xA4, 0xA2}));
                pairs.Add(paths.Difference(kJisX0212, {a, b}));
            }
            pairs.Add(paths.Difference(kJisX0212, {0x30, 0x21, static_cast<unsigned char>(second)}));
        }
        EXPECT_EQ(triples.Report(), "");
        EXPECT_EQ(pairs.Report(), "");
    }
}

// Every code point (a line each, so that any difference lines up) into every
// set, in blocks of 4096 code points; one case a set, so that none holds a
// core for long under the sanitizers.
class TablesAgreeWithIcuOnCodePoints : public testing::TestWithParam<uint32_t> {};

TEST_P(TablesAgreeWithIcuOnCodePoints, EveryCodePointEncodes)
{
    std::vector<Bytes> blocks;
    for (uint32_t start = 0; start < 0x110000; start += 4096) {
        Bytes text;
        for (uint32_t c = start; c < start + 4096; ++c) {
            if (c < 0xD800 || c > 0xDFFF) {
                const Bytes utf8 = Utf8Of(c);
                text.insert(text.end(), utf8.begin(), utf8.end());
                text.push_back('\n');
            }
        }
        blocks.push_back(text);
    }
    {
        const uint32_t set = GetParam();
        SCOPED_TRACE(testing::Message() << "into set " << set);
        PathPair paths(set);
        Differences differences;
        for (size_t block = 0; block < blocks.size(); ++block) {
            if (blocks[block].empty() || paths.Difference(kUtf8, blocks[block]).empty()) {
                continue;
            }
            // Name the code points.
            for (uint32_t c = uint32_t(block) * 4096; c < uint32_t(block + 1) * 4096; ++c) {
                if (c < 0xD800 || c > 0xDFFF) {
                    const std::string one = paths.Difference(kUtf8, Utf8Of(c));
                    differences.Add(one.empty() ? "" : "U+" + std::to_string(c) + " " + one);
                }
            }
        }
        EXPECT_EQ(differences.Report(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(EachSet, TablesAgreeWithIcuOnCodePoints, testing::ValuesIn(kTableSets),
                         [](const testing::TestParamInfo<uint32_t> &info) {
                             return "set_" + std::to_string(info.param);
                         });

// Runs of code points with nothing between them, so that sequences of the
// same length follow each other as in real text, and runs of three-byte
// sequences with one byte changed at every position.
TEST(TablesAgreeWithIcu, RunsOfCharactersEncode)
{
    std::vector<Bytes> runs;
    for (uint32_t start = 0x80; start < 0x10000; start += 512) {
        Bytes text;
        for (uint32_t c = start; c < start + 512; ++c) {
            if (c < 0xD800 || c > 0xDFFF) {
                const Bytes utf8 = Utf8Of(c);
                text.insert(text.end(), utf8.begin(), utf8.end());
            }
        }
        runs.push_back(text);
    }
    for (const char *base : {"\u65E5\u672C\u8A9E\u306E\u6587\u5B57\uD55C\uAE00 \u65E5\u672C\u8A9E\u306E",
                             "\u041F\u0440\u0438\u0432\u0435\u0442\u00E9\u00DF\u05D0\u05D1 \u0645\u0631"}) {
        for (size_t position = 0; position < 24; ++position) {
            for (unsigned char changed : {0x00, 0x41, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xFF}) {
                Bytes text = ToBytes(base);
                text[position] = changed;
                runs.push_back(text);
            }
        }
    }
    // A surrogate and an overlong form inside a run.
    Bytes mixed = ToBytes("\u65E5\u672C");
    mixed.insert(mixed.end(), {0xED, 0xA0, 0x80, 0xE0, 0x80, 0x80});
    const Bytes tail = ToBytes("\u8A9E\u306E\u65E5\u672C\u8A9E\u306E");
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    runs.push_back(mixed);
    for (uint32_t set : kTableSets) {
        PathPair paths(set);
        Differences differences;
        for (const Bytes &text : runs) {
            differences.Add(paths.Difference(kUtf8, text));
        }
        EXPECT_EQ(differences.Report(), "") << "set " << set;
    }
}

// Words of one to five characters between spaces, as in Korean and Russian
// text, so that every size of group a converter takes is followed by ASCII;
// with each byte changed in turn, into every set and, for the double-byte
// sets, read back from that set into UTF-8.
TEST(TablesAgreeWithIcu, ShortWordsBetweenSpaces)
{
    const char *const texts[] = {
        "\uD55C \uAD6D\uC5B4 \uBB38\uC790\uB294 \uAC00\uB098\uB2E4\uB77C "
        "\uB9C8\uBC14\uC0AC\uC544\uC790. \uD55C\uAE00 \uAE00",
        "\u65E5 \u672C\u8A9E \u306E\u6587\u5B57 \u6F22\u5B57\u304B\u306A \u30AB\u30BF\u30AB\u30CA\u3002",
        "\u0438 \u0434\u0430 \u043C\u0438\u0440 \u0434\u0435\u043D\u044C \u043C\u043E\u0440\u043E\u0437 "
        "\u0441\u043E\u043B\u043D\u0446\u0435, \u0434\u0440\u0443\u0433",
    };
    const unsigned char changes[] = {0x00, 0x20, 0x80, 0xA0, 0xBF, 0xC1, 0xC2, 0xE0, 0xED, 0xF0, 0xFF};
    std::vector<Bytes> inputs;
    for (const char *text : texts) {
        const Bytes base = ToBytes(text);
        inputs.push_back(base);
        for (size_t position = 0; position < base.size(); ++position) {
            for (unsigned char changed : changes) {
                Bytes input = base;
                input[position] = changed;
                inputs.push_back(input);
            }
        }
    }
    for (uint32_t set : kTableSets) {
        PathPair paths(set);
        Differences differences;
        for (const Bytes &input : inputs) {
            differences.Add(paths.Difference(kUtf8, input));
        }
        EXPECT_EQ(differences.Report(), "") << "set " << set;
    }
    for (uint32_t set : kDoubleByteSets) {
        Services icu;
        icu.Select(set);
        QlutilIcuOnlyOf(icu.get())(icu.get(), 1);
        PathPair paths(kUtf8);
        Differences differences;
        for (const char *text : texts) {
            const Bytes base = icu.Convert(kUtf8, ToBytes(text));
            for (size_t position = 0; position <= base.size(); ++position) {
                for (unsigned char changed : changes) {
                    Bytes input = base;
                    if (position < base.size()) {
                        input[position] = changed;
                    }
                    differences.Add(paths.Difference(set, input));
                }
            }
        }
        EXPECT_EQ(differences.Report(), "") << "set " << set;
    }
}

// What a character the target lacks becomes, for every replacement a caller
// can pass, and for a replacement that is no usable character.
TEST(TablesAgreeWithIcu, EveryReplacementOfAMissingCharacter)
{
    const Bytes text = {'a', 0xE6, 0x97, 0xA5, 0xF0, 0x9F, 0x98, 0x80, 0xFF, 'b'}; // a 日 😀 (bad) b
    for (uint32_t set : kTableSets) {
        Differences differences;
        for (int replacement : {0, 1, 0x1A, 0x1C, int{' '}, int{'?'}, int{'~'}, 0x7F, 0x80, 0xFF, 0x3F3F}) {
            PathPair paths(set, replacement);
            const std::string difference = paths.Difference(kUtf8, text);
            differences.Add(difference.empty() ? "" : "replacement " + std::to_string(replacement) + " " + difference);
        }
        EXPECT_EQ(differences.Report(), "") << "set " << set;
    }
}

// UTF-8: every sequence of up to three bytes and the four-byte ones around
// every boundary, each followed by ASCII, into targets that ICU reaches by
// different routes (UTF-16, UTF-8 itself, single-byte and double-byte sets):
// one case a target, so that the targets spread over the test run's
// processes.
struct Utf8Target {
    uint32_t id;
    const char *name;
};

void PrintTo(const Utf8Target &target, std::ostream *out)
{
    *out << target.name;
}

class TablesAgreeWithIcuOnUtf8 : public testing::TestWithParam<Utf8Target> {};

TEST_P(TablesAgreeWithIcuOnUtf8, EveryShapeOfUtf8Input)
{
    std::vector<Bytes> inputs;
    for (unsigned first = 0x80; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            Bytes text;
            for (unsigned third = 0; third < 256; ++third) {
                text.insert(text.end(), {static_cast<unsigned char>(first), static_cast<unsigned char>(second),
                                         static_cast<unsigned char>(third), 'x'});
            }
            inputs.push_back(text);
            inputs.push_back({static_cast<unsigned char>(first), static_cast<unsigned char>(second)});
        }
    }
    for (unsigned first = 0xF0; first <= 0xF7; ++first) {
        for (unsigned second : {0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0}) {
            for (unsigned third : {0x7F, 0x80, 0xBF, 0xC0}) {
                Bytes text;
                for (unsigned fourth = 0; fourth < 256; ++fourth) {
                    text.insert(text.end(), {static_cast<unsigned char>(first), static_cast<unsigned char>(second),
                                             static_cast<unsigned char>(third), static_cast<unsigned char>(fourth),
                                             'x'});
                }
                inputs.push_back(text);
                inputs.push_back({static_cast<unsigned char>(first), static_cast<unsigned char>(second),
                                  static_cast<unsigned char>(third)});
            }
        }
    }
    const uint32_t target = GetParam().id;
    SCOPED_TRACE(testing::Message() << "into " << target);
    PathPair paths(target);
    Differences differences;
    for (const Bytes &input : inputs) {
        differences.Add(paths.Difference(kUtf8, input));
    }
    EXPECT_EQ(differences.Report(), "");
}

INSTANTIATE_TEST_SUITE_P(Into, TablesAgreeWithIcuOnUtf8,
                         testing::Values(Utf8Target{kUtf16, "Utf16"}, Utf8Target{kUtf8, "Utf8"},
                                         Utf8Target{kCp1252, "Cp1252"}, Utf8Target{kShiftJis, "ShiftJis"},
                                         Utf8Target{kEbcdic037, "Ebcdic037"}),
                         [](const testing::TestParamInfo<Utf8Target> &info) { return std::string(info.param.name); });

// UTF-16: every unit alone, and every sequence of up to three units of the
// kinds that matter, whole and with an odd byte after them.
TEST(TablesAgreeWithIcu, EveryShapeOfUtf16Input)
{
    const uint16_t kinds[] = {0x0041, 0x00E9, 0x65E5, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFF};
    auto bytesOf = [](std::initializer_list<uint16_t> units) {
        Bytes bytes(units.size() * 2);
        memcpy(bytes.data(), units.begin(), bytes.size());
        return bytes;
    };
    for (uint32_t target : {kUtf8, kUtf16, kCp1252, kShiftJis}) {
        SCOPED_TRACE(testing::Message() << "into " << target);
        PathPair paths(target);
        Differences differences;
        for (uint32_t unit = 0; unit < 0x10000; ++unit) {
            differences.Add(paths.Difference(kUtf16, bytesOf({static_cast<uint16_t>(unit), 0x41})));
        }
        for (uint16_t a : kinds) {
            for (uint16_t b : kinds) {
                for (uint16_t c : kinds) {
                    Bytes text = bytesOf({a, b, c});
                    differences.Add(paths.Difference(kUtf16, text));
                    text.pop_back();
                    differences.Add(paths.Difference(kUtf16, text));
                    text.resize(3);
                    differences.Add(paths.Difference(kUtf16, text));
                }
            }
        }
        EXPECT_EQ(differences.Report(), "");
    }
}

// The own-buffer answer: for every capacity, the same bytes on both paths,
// in the caller's buffer exactly when they fit.
TEST(TablesAgreeWithIcu, EveryCapacityGivesTheSameAnswer)
{
    struct Case {
        uint32_t source, target;
        Bytes input;
    };
    const Case cases[] = {
        {kShiftJis, kUtf8, {0x93, 0xFA, 'a', 0x96, 0x7B, 0x82, 0xA0, 'b', 'c', 0x81}},
        {kUtf8, kShiftJis, ToBytes("\u65E5a\u672C\u8A9E\U0001F600z")},
        {kCp1252, kUtf16, {0x80, 'a', 0xE9, 0x81}},
        {kUtf8, kKoi8R, ToBytes("\u0416x\u00E9y")},
    };
    for (const Case &c : cases) {
        Services tables, icu;
        tables.Select(c.target);
        icu.Select(c.target);
        QlutilIcuOnlyOf(icu.get())(icu.get(), 1);
        int status = 0;
        const Bytes whole = icu.Convert(c.source, c.input, &status);
        for (size_t capacity = 1; capacity <= whole.size() + 2; ++capacity) {
            bool own = false;
            EXPECT_EQ(tables.Convert(c.source, c.input, &status, capacity, &own), whole) << capacity;
            EXPECT_EQ(own, capacity < whole.size()) << capacity;
        }
    }
}

// Every set with tables has them, and they are of a sensible size.
// One route's answer for an exact-size input (so that AddressSanitizer sees
// a read past it) into a target of the given capacity filled with a
// pattern; tailKept: every byte past the result (or, when the result moved
// into the object's buffer, past the capacity) still holds the pattern.
struct RouteAnswer {
    int status;
    Bytes bytes;
    bool tailKept;
};

RouteAnswer ConvertExactly(Services &services, uint32_t source, const Bytes &text, size_t length, size_t capacity,
                           unsigned char pattern)
{
    std::unique_ptr<unsigned char[]> input(new unsigned char[length > 0 ? length : 1]);
    memcpy(input.get(), text.data(), length);
    Bytes target(capacity + 16, pattern);
    ServicesBytes in = Descriptor(input.get(), length);
    ServicesBytes out = Descriptor(target.data(), capacity);
    RouteAnswer answer{services.get()->ConvertString(services.get(), source, &in, &out, '?'), {}, true};
    if (answer.status) {
        answer.bytes.assign(out.bytes, out.bytes + out.length);
    }
    const size_t written = answer.status && out.bytes == target.data() ? out.length : capacity;
    for (size_t i = written; i < target.size(); ++i) {
        answer.tailKept = answer.tailKept && target[i] == pattern;
    }
    return answer;
}

// Every route of the kernels on every prefix of a text (cut anywhere, so
// also inside a character), long enough to pass each bulk step's block
// sizes and its tail: the tables give what ICU gives, read no byte past
// the input and write none past the result.
TEST(TablesAgreeWithIcu, EveryRouteAtEveryLengthWritesNothingPastItsResult)
{
    const struct {
        uint32_t source, target;
        const char *utf8;
    } routes[] = {
        {kShiftJis, kUtf8, "吾輩は猫である。名前はまだ無い。ｶﾀｶﾅ and ASCII 123, 表示"},
        {kEucJp, kUtf8, "吾輩は猫である。名前はまだ無い。ｶﾀｶﾅ 丂乚 and ASCII 123"},
        {kGbk, kUtf8, "我们的会议定于下星期三上午十点举行，请准时参加。ASCII 2025"},
        {kKsc, kUtf8, "대한민국은 민주공화국이다. 모든 권력은 국민으로부터 나온다 (Room 3)"},
        {kCp1252, kUtf8, "Le cœur a ses raisons — naïve café, smörgåsbord 12 € plain ASCII text"},
        {kKoi8R, kUtf8, "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный"},
        {kUtf8, kShiftJis, "吾輩は猫である。名前はまだ無い。ｶﾀｶﾅ and ASCII 123, 〜 ∥ 😀"},
        {kUtf8, kBig5, "我們的會議定於下星期三上午十點舉行，請各位準時參加。 ASCII"},
        {kUtf8, kKsc, "대한민국은 민주공화국이다. 모든 권력은 국민으로부터 나온다 (Room 3)"},
        {kUtf8, kCp1252, "Le cœur a ses raisons — naïve café, smörgåsbord 12 € Мороз"},
        {kUtf8, kKoi8R, "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг café"},
        {kUtf8, kUtf16, "吾輩は猫である。Мороз café 😀 ASCII text of some length 123"},
        {kUtf16, kUtf8, "吾輩は猫である。Мороз café 😀 ASCII text of some length 123"},
        {kUtf16, kEucJp, "吾輩は猫である。名前はまだ無い。丂 ASCII 😀"},
        {kCp1252, kKoi8R, "Le cœur a ses raisons — naïve café, smörgåsbord 12 € ASCII"},
        {kEbcdic037, kUtf8, "Naïve café, smörgåsbord ÀÉÎÕÜ ß, plain ASCII text 12345 and more"},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(testing::Message() << "route " << route.source << " -> " << route.target);
        Services reference, tables, icu;
        reference.Select(route.source);
        QlutilIcuOnlyOf(reference.get())(reference.get(), 1);
        tables.Select(route.target);
        icu.Select(route.target);
        QlutilIcuOnlyOf(icu.get())(icu.get(), 1);
        int status = 0;
        Bytes text = reference.Convert(kUtf8, ToBytes(route.utf8), &status);
        ASSERT_NE(status, 0);
        const Bytes once = text;
        text.insert(text.end(), once.begin(), once.end()); // past every block size
        for (size_t length = 0; length <= text.size(); ++length) {
            for (const size_t capacity : {4 * length + 8, length / 2}) {
                const RouteAnswer ours = ConvertExactly(tables, route.source, text, length, capacity, 0xA5);
                const RouteAnswer theirs = ConvertExactly(icu, route.source, text, length, capacity, 0xA5);
                ASSERT_EQ(ours.status, theirs.status) << "length " << length;
                ASSERT_EQ(Hex(ours.bytes, 400), Hex(theirs.bytes, 400)) << "length " << length << " capacity "
                                                                        << capacity;
                ASSERT_TRUE(ours.tailKept) << "length " << length << " capacity " << capacity;
            }
        }
    }
}

// A zeroed target stays zero after the result: the stores of the table
// path that run past their character are always written over.
TEST(TablesAgreeWithIcu, NoStrayByteAfterTheResultInAZeroedTarget)
{
    const struct {
        uint32_t source, target;
        Bytes input;
    } rows[] = {
        {kEucJp, kUtf8, {0xA6, 0xC1, 0xA6, 0xC1, 0xA6, 0xC1, 0xA6, 0xC1, 0x8F, 0xA1, 0xA1}},
        {kEucJp, kUtf16, {0xA6, 0xC1, 0xA6, 0xC1, 0xA6, 0xC1, 0xA6, 0xC1, 0x8F, 0xA1, 0xA1}},
        {kShiftJis, kUtf8, {0x83, 0xBF, 0x83, 0xBF, 0x83, 0xBF, 0x83, 0xBF, 0x83, 0xBF, 0x41, 0x83, 0xBF, 0x41, 0x41,
                            0x83, 0xBF, 0x83, 0xBF, 0x83, 0xBF, 0x83, 0xBF, 0x83}},
        {kCp1252, kUtf8, Bytes(20, 0xE9)},
        // One accented letter at the start of each block of ASCII, whose
        // bytes are stored whole past the letter; and Cyrillic words.
        {kCp1252, kUtf8, []() {
             Bytes text;
             for (int word = 0; word < 4; ++word) {
                 text.push_back(0xE9);
                 text.insert(text.end(), 15 + 5 * word, 'a');
             }
             return text;
         }()},
        {kKoi8R, kUtf8, {0xC1, 0xC2, ' ', 0xD7, 0xC7, 0xC1, ' ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k',
                         'l', 'm', 'n', 'o', 0xD7, 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '1', '2',
                         '3', '4', '5', '6', '7', '8'}},
    };
    for (const auto &row : rows) {
        for (size_t length = 1; length <= row.input.size(); ++length) {
            Services services;
            services.Select(row.target);
            const Bytes prefix(row.input.begin(), row.input.begin() + length);
            const RouteAnswer answer = ConvertExactly(services, row.source, prefix, length, 64, 0);
            ASSERT_NE(answer.status, 0);
            EXPECT_TRUE(answer.tailKept) << "set " << row.source << " into " << row.target << ", " << length
                                         << " bytes: " << Hex(answer.bytes);
        }
    }
}

// Bytes the set does not define, among letters that are looked up sixteen
// at a time and among runs of ASCII, at every length: each becomes one
// replacement, as on the ICU path, and nothing is written past the result.
TEST(TablesAgreeWithIcu, UndefinedSingleBytesAmongLettersAndAscii)
{
    // windows-1253 leaves 0xD2 and 0xFF undefined; 0xE1-0xF9 are Greek letters.
    constexpr uint32_t kWindows1253 = 8;
    const struct {
        uint32_t source;
        Bytes input;
    } rows[] = {
        {kWindows1253, {0xE1, 0xE2, 0xE3, 0xD2, 0xE4, 0xE5, 'a', 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xFF, 0xEB, 0xEC, 0xED,
                        0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xD2, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 'b', 0xFF,
                        'c', 'a', 'f', 0xE1, ' ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
                        'o', 'p', 0xD2, 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 0xE1, 0xFF, 0xFF, 0xE1}},
    };
    for (const auto &row : rows) {
        Services tables, icu;
        tables.Select(kUtf8);
        icu.Select(kUtf8);
        QlutilIcuOnlyOf(icu.get())(icu.get(), 1);
        for (size_t length = 0; length <= row.input.size(); ++length) {
            for (const size_t capacity : {4 * length + 8, length / 2}) {
                const RouteAnswer ours = ConvertExactly(tables, row.source, row.input, length, capacity, 0xA5);
                const RouteAnswer theirs = ConvertExactly(icu, row.source, row.input, length, capacity, 0xA5);
                ASSERT_EQ(ours.status, theirs.status) << "length " << length;
                ASSERT_EQ(Hex(ours.bytes), Hex(theirs.bytes)) << "length " << length << " capacity " << capacity;
                ASSERT_TRUE(ours.tailKept) << "length " << length << " capacity " << capacity;
            }
        }
    }
}

TEST(TablesAgreeWithIcu, EveryStatelessSetHasTables)
{
    Services services;
    QlutilTableStatsFn stats = QlutilTableStatsOf(services.get());
    for (uint32_t set : kTableSets) {
        size_t bytes = 0;
        uint64_t nanoseconds = 0;
        EXPECT_EQ(stats(set, &bytes, &nanoseconds), 1) << set;
        EXPECT_GT(bytes, 1024u) << set;
        EXPECT_LT(bytes, size_t{4} << 20) << set;
    }
    for (uint32_t set : {kLmbcs, kUtf16, kUtf8, kJisX0212, 0u, 23u, 74u}) {
        EXPECT_EQ(stats(set, nullptr, nullptr), 0) << set;
    }
}

} // namespace
} // namespace services_test
