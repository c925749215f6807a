// Hosts that convert in place: "MapString" with the target over the input
// (the same buffer, or buffers that overlap either way) gives the bytes, the
// status, the length and the excess of a call with separate buffers, on
// every route: the two Japanese converters and the services between every
// pair of a set of each kind, with our services library.
#include "services_frame.h"

namespace {

using services_frame::Bytes;
using services_frame::ExpectSame;
using services_frame::Hex;
using services_frame::MapSeparate;
using services_frame::Outcome;
using services_frame::ToHex;

class InPlace : public services_frame::ServicesFrameTest {};

// The call with its input and its target at distance `shift` in one buffer
// (target = source + shift), whose bytes around both start out as a pattern.
// Nothing outside the target may change.
Outcome MapOverlapping(const qlcs_host::Mapping &mapping, const Bytes &input, uint32_t targetSize, ptrdiff_t shift,
                       Bytes *initialTarget)
{
    constexpr size_t kGuard = 16;
    const size_t sourceAt = kGuard + static_cast<size_t>(shift < 0 ? -shift : 0);
    const size_t targetAt = static_cast<size_t>(static_cast<ptrdiff_t>(sourceAt) + shift);
    Bytes area(std::max(sourceAt + input.size(), targetAt + targetSize) + kGuard, 0xC3);
    std::copy(input.begin(), input.end(), area.begin() + static_cast<ptrdiff_t>(sourceAt));
    const Bytes before = area;
    initialTarget->assign(area.begin() + static_cast<ptrdiff_t>(targetAt),
                          area.begin() + static_cast<ptrdiff_t>(targetAt + targetSize));

    Outcome o;
    memset(&o.result, 0, sizeof o.result);
    o.result.excess = services_frame::kHostExcess;
    o.status = mapping.Map(area.data() + sourceAt, static_cast<uint32_t>(input.size()), area.data() + targetAt,
                           targetSize, o.result);
    o.target.assign(area.begin() + static_cast<ptrdiff_t>(targetAt),
                    area.begin() + static_cast<ptrdiff_t>(targetAt + targetSize));
    for (size_t i = 0; i < area.size(); ++i) {
        if (i < targetAt || i >= targetAt + targetSize) {
            EXPECT_EQ(area[i], before[i]) << "byte " << i << " outside the target changed";
        }
    }
    return o;
}

// Every route, with the target at several distances from its input: over it
// exactly, starting before it, starting inside it; with room for all of the
// output and with room for part of it; with the frame that copies and clears
// and with the one our services allow (which must copy all the same here).
TEST_F(InPlace, OverlappingBuffersGiveTheBytesOfSeparateOnes)
{
    const char *const sets[] = {"sjis",   "eucjp",   "utf8",     "unicode",  "gbk",   "big5",
                                "ksc",    "1252",    "1251",     "koi8-r",   "cp037", "437",
                                "8859_7", "lmbcs_1", "lmbcs_16", "lmbcs_17", "cp1255"};
    for (const char *source : sets) {
        const std::vector<Bytes> texts = TextsIn(source);
        for (const char *target : sets) {
            SCOPED_TRACE(std::string(source) + " to " + target);
            qlcs_host::CharSet charSet(functions, source, baseDir.c_str());
            ASSERT_TRUE(charSet.ok());
            qlcs_host::Mapping mapping(functions, charSet, target);
            ASSERT_TRUE(mapping.ok());
            for (const bool skipping : {false, true}) {
                SCOPED_TRACE(skipping ? "the frame that skips" : "the frame that copies and clears");
                services_frame::SetFrameWords(mapping, skipping ? QLUTIL_MAGIC : 0,
                                              skipping ? services_frame::kBothFlags : 0);
                for (const Bytes &text : texts) {
                    const ptrdiff_t n = static_cast<ptrdiff_t>(text.size());
                    for (const uint32_t targetSize :
                         {static_cast<uint32_t>(text.size() * mapping.ExpansionFactor() + 2),
                          static_cast<uint32_t>(text.size() / 2 + 1)}) {
                        for (const ptrdiff_t shift :
                             {ptrdiff_t{0}, ptrdiff_t{-1}, ptrdiff_t{-5}, ptrdiff_t{1}, n / 2, n - 1}) {
                            SCOPED_TRACE("text of " + std::to_string(n) + " bytes, targetSize " +
                                         std::to_string(targetSize) + ", target at source + " + std::to_string(shift));
                            Bytes initial;
                            const Outcome inPlace = MapOverlapping(mapping, text, targetSize, shift, &initial);
                            const Outcome separate = MapSeparate(mapping, text, initial);
                            ExpectSame(inPlace, separate);
                        }
                    }
                }
            }
        }
    }
}

// The row that showed the fault: widened half-width katakana overtook the
// reading of a Shift-JIS input converted in place (27 bytes instead of 20).
TEST_F(InPlace, WidenedKatakanaDoNotOvertakeTheInput)
{
    qlcs_host::CharSet charSet(functions, "sjis", baseDir.c_str());
    qlcs_host::Mapping mapping(functions, charSet, "eucjp");
    ASSERT_TRUE(charSet.ok() && mapping.ok());
    const Bytes text = Hex("b1 b2 b3 b4 b5 20 61 62 63 20 82 a0 82 a2");
    const Bytes expected = Hex("a5 a2 a5 a4 a5 a6 a5 a8 a5 aa 20 61 62 63 20 a4 a2 a4 a4 00");
    Bytes initial;
    const Outcome inPlace = MapOverlapping(mapping, text, 32, 0, &initial);
    const Outcome separate = MapSeparate(mapping, text, initial);
    EXPECT_EQ(separate.result.length, 20u);
    EXPECT_EQ(Bytes(separate.target.begin(), separate.target.begin() + 20), expected);
    ExpectSame(inPlace, separate);
}

} // namespace
