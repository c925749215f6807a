// The Japanese pair through the plug-in as a host loads it: "MapString" on
// an eucjp handle mapped to "sjis" and on a "sjis" handle mapped to eucjp,
// with the host's buffer and with the plug-in's, and the real services
// library for JIS X 0212.
#include "plugin/hex_bytes.h"

#include <qlcs/host.hpp>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using hex_bytes::Bytes;
using hex_bytes::Hex;
using hex_bytes::ToHex;

const std::string kBaseDir = std::string(QLCS_BUILD_DIR) + "/lib/";

// ICU's converter cache lives in globals that unloading the services leaves
// behind; holding the services library for the whole run keeps that out of
// the leak check, which is then about the plug-in alone.
void *const heldServices = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
constexpr unsigned char kUntouched = 0xEE;
constexpr size_t kGuard = 16;

class JapaneseMapString : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(heldServices, nullptr) << dlerror();
        ASSERT_TRUE(plugin_.Open(QLCS_PLUGIN_PATH)) << plugin_.error();
        ASSERT_TRUE(functions_.Load(plugin_));
    }

    struct Outcome {
        short status;
        _CSetMapOut result;
        Bytes buffer; // targetSize + kGuard bytes (host buffer mode)
    };

    // One mapping of `input` from `source` to `target`, into a host buffer of
    // targetSize bytes followed by a guard, or (pluginBuffer) into the
    // plug-in's own.
    Outcome Map(const char *source, const char *target, const Bytes &input, uint32_t targetSize,
                bool pluginBuffer = false)
    {
        Outcome o;
        o.status = -99;
        memset(&o.result, 0, sizeof o.result);
        o.result.excess = 777;
        o.buffer.assign(targetSize + kGuard, kUntouched);
        qlcs_host::CharSet charSet(functions_, source, kBaseDir.c_str());
        EXPECT_TRUE(charSet.ok()) << source;
        qlcs_host::Mapping mapping(functions_, charSet, target);
        EXPECT_TRUE(mapping.ok()) << target;
        if (!charSet.ok() || !mapping.ok()) {
            return o;
        }
        const Bytes hostInput = input;
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping.get();
        request.source = input.data();
        request.sourceLength = static_cast<uint32_t>(input.size());
        request.flags = pluginBuffer ? QLCS_MAP_PLUGIN_BUFFER : 0;
        request.target = pluginBuffer ? nullptr : o.buffer.data();
        request.targetSize = targetSize;
        o.status = functions_.mapString(charSet.handle(), &request, &o.result);
        EXPECT_EQ(input, hostInput) << "the host's input is never written";
        return o;
    }

    qlcs_host::Plugin plugin_;
    qlcs_host::Functions functions_;
};

// Half-width GA, a kanji, ASCII, half-width A left at the very end.
const Bytes kEuc = Hex("8e b6 8e de b0 a1 41 42 8e b1");
const Bytes kSjisOfEuc = Hex("83 4b 88 9f 41 42 b1");

TEST_F(JapaneseMapString, EucJpToSjisInTheHostBuffer)
{
    const Outcome o = Map("eucjp", "sjis", kEuc, 20);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.result.length, kSjisOfEuc.size());
    EXPECT_EQ(o.result.excess, 0);
    EXPECT_EQ(ToHex(o.buffer.data(), o.result.length + 1), ToHex(kSjisOfEuc.data(), kSjisOfEuc.size()) + " 00");
    for (size_t i = 20; i < o.buffer.size(); ++i) {
        ASSERT_EQ(o.buffer[i], kUntouched);
    }
}

TEST_F(JapaneseMapString, EucJpToSjisCutShort)
{
    // Room for GA only: the kanji does not fit, 6 widened bytes are left.
    const Outcome o = Map("eucjp", "sjis", kEuc, 3);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.result.excess, 7);
    EXPECT_EQ(o.result.length, 2u + 7u);
    EXPECT_EQ(ToHex(o.buffer.data(), 3), "83 4b 00") << "the rest of the buffer is cleared";
    for (size_t i = 3; i < o.buffer.size(); ++i) {
        ASSERT_EQ(o.buffer[i], kUntouched);
    }
}

TEST_F(JapaneseMapString, EucJpToSjisInThePluginBuffer)
{
    const Outcome o = Map("eucjp", "sjis", kEuc, 0, true);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.result.length, kSjisOfEuc.size());
    EXPECT_EQ(o.result.excess, 0);
    EXPECT_EQ(o.result.buffer, nullptr) << "the plug-in's buffer is released before the call returns";
}

// JIS X 0212 has no Shift-JIS form: the services answer with the
// replacement '~' in place.
TEST_F(JapaneseMapString, EucJpJisX0212ThroughTheServices)
{
    const Outcome o = Map("eucjp", "sjis", Hex("41 8f b0 a1 42"), 20);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ToHex(o.buffer.data(), o.result.length + 1), "41 7e 42 00");
}

const Bytes kSjis = Hex("b6 de 88 9f 41 b1 81");
const Bytes kEucOfSjis = Hex("a5 ac b0 a1 41 a5 a2 00"); // the lone lead is dropped

TEST_F(JapaneseMapString, SjisToEucJpInTheHostBuffer)
{
    const Outcome o = Map("sjis", "eucjp", kSjis, 20);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.result.length, kEucOfSjis.size()) << "the terminator is counted";
    EXPECT_EQ(o.result.excess, 777) << "left as the host had it";
    EXPECT_EQ(ToHex(o.buffer.data(), o.result.length), ToHex(kEucOfSjis.data(), kEucOfSjis.size()));
}

// A host buffer smaller than the output: nothing beyond it is written.
TEST_F(JapaneseMapString, SjisToEucJpCutShort)
{
    const Outcome o = Map("sjis", "eucjp", kSjis, 5);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.result.excess, 3); // 0xB1 0x81 left, plus 1
    EXPECT_EQ(o.result.length, 5u);
    EXPECT_EQ(ToHex(o.buffer.data(), 5), "a5 ac b0 a1 41");
    for (size_t i = 5; i < o.buffer.size(); ++i) {
        ASSERT_EQ(o.buffer[i], kUntouched);
    }
}

TEST_F(JapaneseMapString, SjisToEucJpInThePluginBuffer)
{
    const Outcome o = Map("sjis", "eucjp", kSjis, 0, true);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.result.length, kEucOfSjis.size());
    EXPECT_EQ(o.result.excess, 777);
    EXPECT_EQ(o.result.buffer, nullptr);
}

// Every byte of the host's target that holds no output is zero after the
// call, whatever was there before, on both routes and with or without text
// that widening rewrites.
TEST_F(JapaneseMapString, TargetWithoutOutputIsZero)
{
    struct Case {
        const char *source;
        const char *target;
        const char *input;
        uint32_t written; // bytes of output, terminator included
    } cases[] = {
        {"eucjp", "sjis", "61 62 b0 a1", 5},         // read in place
        {"eucjp", "sjis", "8e b6 8e de 41 42 43", 6}, // through the widened copy
        {"eucjp", "sjis", "41 8f b0 a1 42", 4},       // JIS X 0212 through the services
        {"eucjp", "sjis", "61 00 62 63", 2},          // the text ends at its first NUL
        {"sjis", "eucjp", "b6 de 88 9f 41", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.input);
        const Outcome o = Map(c.source, c.target, Hex(c.input), 40);
        ASSERT_EQ(o.status, 0);
        for (size_t i = c.written; i < 40; ++i) {
            ASSERT_EQ(o.buffer[i], 0) << i;
        }
        for (size_t i = 40; i < o.buffer.size(); ++i) {
            ASSERT_EQ(o.buffer[i], kUntouched) << i;
        }
    }
}

// Lines of everything the converters meet: ASCII, kanji, kana, half-width
// kana with and without sound marks, JIS X 0212, malformed pairs, stray
// bytes. Every line ends in four ASCII bytes, so that a call ending with it
// leaves no kana in the last three bytes and cuts no character.
Bytes MixedLines(bool euc, size_t size)
{
    const std::vector<Bytes> eucPieces = {
        Hex("41 42 43"), Hex("b0 a1 a4 a2"), Hex("8e b6 8e de"), Hex("8e ca 8e df"), Hex("8e b1"),
        Hex("8f b0 a1"), Hex("b0 41"), Hex("a0 a1"), Hex("80 8d"), Hex("fe fe"), Hex("8e 41"), Hex("b0 8f b0 a1"),
        Hex("20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"), Hex("a4 a2 a4 a4 a4 a6 a4 a8 a4 aa b0 a1 b0 a2"),
    };
    const std::vector<Bytes> sjisPieces = {
        Hex("41 42 43"), Hex("88 9f 82 a0"), Hex("b6 de"), Hex("ca df"), Hex("b1"), Hex("81 20"), Hex("f0 40"),
        Hex("80 a0"), Hex("ef fc"), Hex("81 7f"), Hex("20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"),
        Hex("82 a0 82 a2 82 a4 82 a6 82 a8 88 9f 88 a0"),
    };
    const std::vector<Bytes> &pieces = euc ? eucPieces : sjisPieces;
    std::mt19937 random(4242u);
    Bytes text;
    while (text.size() < size) {
        const size_t count = random() % 12;
        for (size_t i = 0; i < count; ++i) {
            const Bytes &piece = pieces[random() % pieces.size()];
            text.insert(text.end(), piece.begin(), piece.end());
        }
        const Bytes end = Hex("78 79 7a 0a");
        text.insert(text.end(), end.begin(), end.end());
    }
    return text;
}

// Cut at the ends of lines into calls of about `size` bytes, the text gives
// the same bytes as in one call, whatever the call size: the frame's paths
// for short and long calls (the copy or none, the tail of the target
// cleared, the block loops and their ends) all agree with each other.
TEST_F(JapaneseMapString, EveryCallSizeGivesTheBytesOfOneCall)
{
    for (const bool euc : {true, false}) {
        const char *source = euc ? "eucjp" : "sjis";
        const char *target = euc ? "sjis" : "eucjp";
        SCOPED_TRACE(source);
        qlcs_host::CharSet charSet(functions_, source, kBaseDir.c_str());
        qlcs_host::Mapping mapping(functions_, charSet, target);
        ASSERT_TRUE(charSet.ok() && mapping.ok());
        const auto mapOnce = [&](const unsigned char *input, size_t length) {
            Bytes out(2 * length + 2, kUntouched);
            _CSetMapOut result;
            memset(&result, 0, sizeof result);
            EXPECT_EQ(mapping.Map(input, static_cast<uint32_t>(length), out.data(), static_cast<uint32_t>(out.size()),
                                  result),
                      0);
            // Shift-JIS to EUC-JP counts its terminator; EUC-JP to Shift-JIS does not.
            out.resize(euc ? result.length : result.length - 1);
            return out;
        };
        const Bytes text = MixedLines(euc, 300000);
        const Bytes whole = mapOnce(text.data(), text.size());
        for (const size_t size : {1u, 5u, 15u, 16u, 17u, 31u, 64u, 255u, 4096u, 65537u}) {
            SCOPED_TRACE(size);
            Bytes joined;
            for (size_t start = 0; start < text.size();) {
                size_t end = std::min(text.size(), start + size);
                while (end < text.size() && text[end - 1] != '\n') {
                    ++end;
                }
                const Bytes piece = mapOnce(text.data() + start, end - start);
                joined.insert(joined.end(), piece.begin(), piece.end());
                start = end;
            }
            ASSERT_EQ(joined.size(), whole.size());
            ASSERT_TRUE(joined == whole);
        }
    }
}

} // namespace
