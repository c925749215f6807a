// Support for the tests of "MapString" with our services library: the
// plug-in loaded as a host loads it, texts in every set, a call with
// separate buffers as the reference, and the words of a mapping's services
// object that say what the frame may skip.
#ifndef QLCS_TESTS_PLUGIN_SERVICES_FRAME_H
#define QLCS_TESTS_PLUGIN_SERVICES_FRAME_H

#include "hex_bytes.h"

#include <plugin/instance.h>
#include <qlcs/host.hpp>
#include <services/qlutil_ext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace services_frame {

using hex_bytes::Bytes;
using hex_bytes::Hex;
using hex_bytes::ToHex;

constexpr int32_t kHostExcess = 0x4444; // what the host left in `excess`

// What a host sees after one call: the status, the result record and every
// byte of its target.
struct Outcome {
    short status;
    _CSetMapOut result;
    Bytes target;
};

inline void ExpectSame(const Outcome &got, const Outcome &expected)
{
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.result.length, expected.result.length);
    EXPECT_EQ(got.result.excess, expected.result.excess);
    EXPECT_EQ(ToHex(got.target), ToHex(expected.target));
}

// The call with an input of its own (a block of exactly its size) and a
// target that starts out as `initialTarget`.
inline Outcome MapSeparate(const qlcs_host::Mapping &mapping, const Bytes &input, const Bytes &initialTarget)
{
    Outcome o;
    o.target = initialTarget;
    memset(&o.result, 0, sizeof o.result);
    o.result.excess = kHostExcess;
    std::vector<unsigned char> own(input);
    o.status =
        mapping.Map(own.empty() ? nullptr : own.data(), static_cast<uint32_t>(own.size()),
                    o.target.empty() ? nullptr : o.target.data(), static_cast<uint32_t>(o.target.size()), o.result);
    EXPECT_EQ(own, input) << "the input is never written";
    return o;
}

constexpr uintptr_t kBothFlags = QLUTIL_FRAME_READS_INPUT_AS_GIVEN | QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET;

// Words 3 and 4 of the mapping's services object: what it says "MapString"
// may skip. Tests write them to compare the frame with and without.
inline void SetFrameWords(const qlcs_host::Mapping &mapping, uintptr_t magic, uintptr_t flags)
{
    tag_TPYAPIServices *services = mapping.get()->services;
    services->words0to31[QLUTIL_WORD_MAGIC] = reinterpret_cast<void *>(magic);
    services->words0to31[QLUTIL_WORD_FRAME_FLAGS] = reinterpret_cast<void *>(flags);
}

// Text with something of every script the sets hold: ASCII, Latin, Cyrillic,
// Greek, Hebrew, kanji and kana, half-width katakana with sound marks, a JIS
// X 0212 kanji, Chinese, Hangul, symbols.
constexpr const char *kSampleUtf8 =
    "Plain ASCII 0123, caf\u00e9 na\u00efve Stra\u00dfe, \u041f\u0440\u0438\u0432\u0435\u0442 "
    "\u043c\u0438\u0440, \u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1, \u05e9\u05dc\u05d5\u05dd, "
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \uff76\uff9e\uff77\uff9e \uff8a\uff9f\uff71 \u4e02, "
    "\u4e2d\u6587\u6e2c\u8a66 \ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8 \u20ac \u2018quoted\u2019 \u2014 end.\n";

class ServicesFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ICU's converter cache outlives an unload of the services: holding
        // the library for the whole run keeps it out of the leak checks.
        static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
        ASSERT_NE(held, nullptr) << dlerror();
        ASSERT_TRUE(plugin.Open(QLCS_PLUGIN_PATH)) << plugin.error();
        ASSERT_TRUE(functions.Load(plugin));
    }

    // The sample in `set` (what the set cannot hold replaced), the same with
    // malformed and cut-off bytes after it; for Shift-JIS a row of half-width
    // katakana, for EUC-JP text without them (which the converter reads
    // where it stands) with a JIS X 0212 kanji.
    std::vector<Bytes> TextsIn(const char *set)
    {
        qlcs_host::CharSet utf8(functions, "utf8", baseDir.c_str());
        qlcs_host::Mapping toSet(functions, utf8, set);
        EXPECT_TRUE(utf8.ok() && toSet.ok()) << set;
        const std::string sample = kSampleUtf8;
        Bytes text(sample.size() * 6 + 2);
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        EXPECT_EQ(toSet.Map(reinterpret_cast<const unsigned char *>(sample.data()), uint32_t(sample.size()),
                            text.data(), uint32_t(text.size()), result),
                  0)
            << set;
        text.resize(std::min<size_t>(result.length, text.size()));
        Bytes malformed = text;
        for (unsigned char b : Hex("80 ff 00 41 81 8e 8f")) {
            malformed.push_back(b);
        }
        std::vector<Bytes> texts = {text, malformed};
        if (std::string(set) == "sjis") {
            texts.push_back(Hex("b1 b2 b3 b4 b5 20 61 62 63 20 82 a0 82 a2 b6 de ca df"));
        }
        if (std::string(set) == "eucjp") {
            texts.push_back(Hex("41 42 b0 a1 a4 a2 a4 a4 a4 a6 a4 a8 a4 aa 20 20 8f b0 a1 43 b0 a1 b0 a2 b0 a3 b0 a4 "
                                "b0 a5 b0 a6 b0 a7 b0 a8 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 8f b0 a2 0a"));
            texts.push_back(Hex("a6 c1 a6 c1 a6 c1 a6 c1 8f a1 a1"));
        }
        return texts;
    }

    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    std::string baseDir = std::string(QLCS_BUILD_DIR) + "/lib/";
};

} // namespace services_frame

#endif
