// Helpers of the Japanese tests: byte strings written as hex, the fixtures
// made by gen_fixtures.py, the EUC-JP width table, a fake services object
// and one call of each converter into a guarded buffer.
#ifndef QLCS_TESTS_JAPANESE_SUPPORT_H
#define QLCS_TESTS_JAPANESE_SUPPORT_H

#include "plugin/hex_bytes.h"

#include <qlcs/japanese.h>

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace jptest {

using hex_bytes::Bytes;
using hex_bytes::Hex;
using hex_bytes::ToHex;

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void Append(Bytes &a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
}

// Lines of a fixture in tests/japanese/data/, comments dropped, split at
// blanks.
inline std::vector<std::vector<std::string>> FixtureRows(const char *name)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(QLCS_SOURCE_DIR) + "/tests/japanese/data/" + name);
    EXPECT_TRUE(in.good()) << "fixture " << name << " is missing; run tests/japanese/gen_fixtures.py";
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string field;
        while (fields >> field) {
            row.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

struct KanaRow {
    unsigned kana;
    unsigned mark; // 0 for a kana alone
    Bytes euc;     // full-width EUC-JP bytes
    Bytes sjis;    // full-width Shift-JIS bytes
};

inline std::vector<KanaRow> KanaFixture()
{
    std::vector<KanaRow> rows;
    for (const auto &row : FixtureRows("kana.txt")) {
        if (row[0] == "single" && row.size() == 4) {
            rows.push_back({static_cast<unsigned>(std::stoul(row[1], nullptr, 16)), 0, Hex(row[2]), Hex(row[3])});
        } else if (row[0] == "pair" && row.size() == 5) {
            rows.push_back({static_cast<unsigned>(std::stoul(row[1], nullptr, 16)),
                            static_cast<unsigned>(std::stoul(row[2], nullptr, 16)), Hex(row[3]), Hex(row[4])});
        }
    }
    return rows;
}

struct JisRow {
    Bytes euc;
    Bytes sjis;
};

inline std::vector<JisRow> JisX0208Fixture()
{
    std::vector<JisRow> rows;
    for (const auto &row : FixtureRows("jisx0208.txt")) {
        if (row.size() == 2) {
            rows.push_back({Hex(row[0]), Hex(row[1])});
        }
    }
    return rows;
}

// EUC-JP widths by first byte: 3 for 0x8F, 2 for 0x8E and 0xA0-0xFF, 0 for
// NUL, 1 otherwise.
struct EucWidths {
    unsigned char width[256];
    EucWidths()
    {
        for (unsigned b = 0; b < 256; ++b) {
            width[b] = b == 0 ? 0 : b == 0x8F ? 3 : (b == 0x8E || b >= 0xA0) ? 2 : 1;
        }
    }
};

// The same widths except for a byte that the test texts never hold, so that
// the converter takes its per-character steps everywhere; results must not
// change.
struct EucWidthsUnusual : EucWidths {
    EucWidthsUnusual() { width[0x7F] = 2; }
};

// A services object whose ConvertString records its arguments and answers
// as told.
struct FakeServices {
    tag_TPYAPIServices object; // first, so the object pointer is ours
    int calls = 0;
    uint32_t sourceId = 0;
    Bytes input;
    unsigned char *outputAddress = nullptr;
    uint32_t outputCapacity = 0;
    int replacement = 0;

    int answer = 1;           // 0: fail
    Bytes writes = Hex("6a 6b"); // bytes written at the output address
    long lengthBeyondRoom = 0;   // reported length = room + this (when > 0)
    unsigned char *otherAddress = nullptr; // reported instead of the output address

    FakeServices()
    {
        memset(&object, 0, sizeof object);
        object.ConvertString = &Convert;
    }

    static int Convert(tag_TPYAPIServices *object, uint32_t sourceCharSetId, ServicesBytes *in, ServicesBytes *out,
                       int replacement)
    {
        FakeServices *self = reinterpret_cast<FakeServices *>(object);
        ++self->calls;
        self->sourceId = sourceCharSetId;
        self->input.assign(in->bytes, in->bytes + in->length);
        self->outputAddress = out->bytes;
        self->outputCapacity = out->length;
        self->replacement = replacement;
        if (self->answer == 0) {
            return 0;
        }
        if (self->lengthBeyondRoom > 0) {
            out->length += static_cast<uint32_t>(self->lengthBeyondRoom);
            return 1;
        }
        if (self->otherAddress != nullptr) {
            out->bytes = self->otherAddress;
            out->length = static_cast<uint32_t>(self->writes.size());
            return 1;
        }
        const size_t n = self->writes.size() < out->length ? self->writes.size() : out->length;
        memcpy(out->bytes, self->writes.data(), n);
        out->length = static_cast<uint32_t>(n);
        return 1;
    }
};

// One text in both encodings, with what each must convert to according to
// the fixtures: runs of ASCII, JIS X 0208 characters and half-width kana
// each followed by a sound mark (merged or not, as NFKC says), and some
// ASCII at the end so that no kana lies in the tail.
struct MixedText {
    Bytes euc, sjis;               // the inputs
    Bytes eucOfSjis, sjisOfEuc;    // the expected outputs
};

inline MixedText MakeMixedText(size_t size, uint32_t seed)
{
    const std::vector<JisRow> jis = JisX0208Fixture();
    std::vector<KanaRow> pairs;
    for (const KanaRow &row : KanaFixture()) {
        if (row.mark != 0) {
            pairs.push_back(row);
        }
    }
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    MixedText t;
    while (t.euc.size() < size && !jis.empty() && !pairs.empty()) {
        const uint32_t kind = next(8);
        if (kind < 2) {
            const uint32_t run = 1 + next(40);
            for (uint32_t i = 0; i < run; ++i) {
                const unsigned char c = static_cast<unsigned char>(0x20 + next(0x5F));
                for (Bytes *b : {&t.euc, &t.sjis, &t.eucOfSjis, &t.sjisOfEuc}) {
                    b->push_back(c);
                }
            }
        } else if (kind == 2) {
            const KanaRow &row = pairs[next(static_cast<uint32_t>(pairs.size()))];
            Append(t.euc, Bytes{0x8E, static_cast<unsigned char>(row.kana), 0x8E, static_cast<unsigned char>(row.mark)});
            Append(t.sjis, Bytes{static_cast<unsigned char>(row.kana), static_cast<unsigned char>(row.mark)});
            Append(t.eucOfSjis, row.euc);
            Append(t.sjisOfEuc, row.sjis);
        } else {
            const uint32_t run = 1 + next(30);
            for (uint32_t i = 0; i < run; ++i) {
                const JisRow &row = jis[next(static_cast<uint32_t>(jis.size()))];
                Append(t.euc, row.euc);
                Append(t.sjis, row.sjis);
                Append(t.eucOfSjis, row.euc);
                Append(t.sjisOfEuc, row.sjis);
            }
        }
    }
    for (Bytes *b : {&t.euc, &t.sjis, &t.eucOfSjis, &t.sjisOfEuc}) {
        Append(*b, Bytes{0x41, 0x41, 0x41});
    }
    return t;
}

// Index of the first difference, or -1.
inline long FirstDifference(const unsigned char *a, const Bytes &b)
{
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

constexpr unsigned char kUntouched = 0xEE; // fill of every buffer before a call
constexpr size_t kGuard = 16;              // bytes after the capacity that must stay untouched

struct Outcome {
    short status = 0;
    uint32_t length = 0;
    int32_t excess = 0;
    Bytes buffer;    // capacity + kGuard bytes as the call left them
    uint32_t capacity = 0;
    Bytes input;     // the input as the call left it (widened by _euc2shift)

    // The first n bytes of the buffer.
    Bytes Head(size_t n) const { return Bytes(buffer.begin(), buffer.begin() + static_cast<long>(n)); }
    // True when nothing was written from byte n on, guard included.
    bool UntouchedFrom(size_t n) const
    {
        for (size_t i = n; i < buffer.size(); ++i) {
            if (buffer[i] != kUntouched) {
                return false;
            }
        }
        return true;
    }
};

using Converter = short (*)(tag_TPYAPIServices *, _CSetMapOut *, unsigned char *, uint32_t, const unsigned char *);

// One call: the input is copied with a NUL after it (as string mapping does),
// the output buffer is filled with kUntouched, `excess` starts at
// excessBefore.
inline Outcome Convert(Converter convert, const Bytes &input, uint32_t capacity, const unsigned char *widths,
                   tag_TPYAPIServices *services = nullptr, int32_t excessBefore = 12345)
{
    Outcome o;
    o.capacity = capacity;
    o.input = input;
    o.input.push_back(0);
    o.buffer.assign(capacity + kGuard, kUntouched);
    _CSetMapOut result;
    memset(&result, 0, sizeof result);
    result.buffer = o.buffer.data();
    result.length = capacity;
    result.excess = excessBefore;
    o.status = convert(services, &result, o.input.data(), static_cast<uint32_t>(input.size()), widths);
    o.length = result.length;
    o.excess = result.excess;
    EXPECT_EQ(result.buffer, o.buffer.data()) << "buffer word changed";
    return o;
}

} // namespace jptest

#endif
