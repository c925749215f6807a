// MapString and MapStringFree against the recording services double.
#include "frame_host.h"

#include <services/qlutil_ext.h>

#include <array>
#include <string_view>

// Sends requests through mapString and checks both sides of the call: what the services double was
// given, and what the host finds in its target and result. Prepare opens a source set, makes the
// mapping and empties the logs; a test then builds a request, sets the double's answer and calls;
// Finish destroys the mapping before the instance. The mapping is shared through the fixture,
// since Request reads it and SayFrame changes its object. Targets are filled with 0xEE beforehand,
// so copied, cleared and untouched bytes can be told apart.
extern "C" void *yos_malloc(size_t size); // the recording one of frame_host.cpp

namespace {

// Differs from each excess the tests expect to be computed, so finding it afterwards means that
// the call did not write the field.
constexpr int32_t kHostExcess = 0x4444; // what the host left in `excess`
constexpr uintptr_t kBothFlags = QLUTIL_FRAME_READS_INPUT_AS_GIVEN | QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET;

class MapStringTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tree.Place("filters", QLSA_DOUBLE_PATH);
    }

    // Opens source and makes its mapping to target.
    void Prepare(HostHandle &h, const char *target)
    {
        // A failed ASSERT here returns from Prepare only, not from the test that called it.
        ASSERT_EQ(Open(h), 0);
        ASSERT_EQ(f.mappingNew(&h.handle, target, &mapping), 0);
        // Making the instance and the mapping also calls the services and allocates. Dropping
        // those records lets the tests expect exact call counts and allocation sizes for mapString
        // alone.
        qlsa_double_reset(services);
        ClearOsLog();
    }
    void Finish(HostHandle &h)
    {
        // The mapping goes first, while the handle still has its instance.
        EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
        EXPECT_EQ(Close(h), 0);
    }
    // input must outlive the request: a literal or a named string.
    _CSetMapIn Request(std::string_view input, unsigned char *target, uint32_t targetSize, uint32_t flags = 0) const
    {
        _CSetMapIn request;
        // Zeroes whatever is not set below, so that whole requests can be compared with memcmp.
        memset(&request, 0, sizeof request);
        request.mapping = mapping;
        request.reserved1 = 0xDEAD;
        request.source = reinterpret_cast<const unsigned char *>(input.data());
        request.flags = flags;
        request.target = target;
        request.targetSize = targetSize;
        // The length leaves out any terminator, so the plug-in can't count on a NUL after the
        // input.
        request.sourceLength = uint32_t(input.size());
        return request;
    }
    static _CSetMapOut FreshResult()
    {
        _CSetMapOut result;
        // Zeroed as a whole for the same reason: failed requests are checked with memcmp over the
        // entire result.
        memset(&result, 0, sizeof result);
        result.length = 0x3333;
        result.excess = kHostExcess;
        return result;
    }
    // Words 3 and 4 of the mapping's object: what it says the frame may skip.
    void SayFrame(uintptr_t magic, uintptr_t flags)
    {
        mapping->services->words0to31[QLUTIL_WORD_MAGIC] = reinterpret_cast<void *>(magic);
        mapping->services->words0to31[QLUTIL_WORD_FRAME_FLAGS] = reinterpret_cast<void *>(flags);
    }
    void SetOutput(int mode, const std::string &bytes, uint32_t reported)
    {
        // The reported length is separate from the bytes supplied, so a test can make the services
        // claim more than they produced. Nothing here checks the size of bytes, which must fit the
        // double's output array.
        services->convertMode = mode;
        memcpy(services->output, bytes.data(), bytes.size());
        services->reportedLength = reported;
    }

    // Set by Prepare and no longer valid after Finish. Request copies it, so a request must be
    // built between the two.
    _CSetMapping *mapping = nullptr;
};

TEST_F(MapStringTest, GeneralPathPassesACopyAndTheHostsBuffer)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    const std::string input = "abc";
    std::array<unsigned char, 10> target;
    target.fill(0xEE);
    _CSetMapIn request = Request(input, target.data(), 10);
    // Taken before the call, to prove afterwards that the request was only read.
    const _CSetMapIn before = request;
    _CSetMapOut result = FreshResult();

    EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
    const auto calls = Calls(QlsaCallConvertString);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->object, mapping->services);
    // 7 is the source set's id, the same one that an instance opened as cp1252 carries.
    EXPECT_EQ(calls[0]->args[0], 7u);
    EXPECT_EQ(calls[0]->args[3], 63u);
    EXPECT_EQ(calls[0]->inputLength, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(calls[0]->text), calls[0]->textLength), "abc");
    // The services write straight into the host's buffer, with the host's own size as their
    // capacity.
    EXPECT_EQ(calls[0]->outputAddress, target.data());
    EXPECT_EQ(calls[0]->outputCapacity, 10u);
    // A private copy of sourceLength + 1 bytes, not the host's input.
    EXPECT_EQ(Os().allocationSizes, std::vector<size_t>{4});

    EXPECT_EQ(result.buffer, target.data());
    EXPECT_EQ(result.length, 3u);
    // 0 replaces the value left by the host, so this path writes excess even when everything fits.
    EXPECT_EQ(result.excess, 0);
    // Four bytes are compared, so the zero after the text is checked too.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(target.data()), 4), std::string("abc\0", 4));
    EXPECT_EQ(target[9], 0) << "the buffer is cleared first";
    EXPECT_EQ(memcmp(&request, &before, sizeof request), 0) << "the request is never written";
    Finish(h);
}

TEST_F(MapStringTest, AnswersAreCopiedWithinTheHostsLimits)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    const std::string produced(200, 'x');
    // copied is what reaches the target, length is what the services reported. They part when the
    // answer is cut: a claim of 50 into 10 bytes copies 10 and reports 50 with status 1. In the
    // cut cases excess is the reported length less 2 (50 gives 48, 2 gives 0), not the 40 bytes
    // that were left out. An answer that fills the target exactly counts as a success, although no
    // terminator fits.
    struct Case {
        const char *what;
        int mode;
        uint32_t reported;
        uint32_t targetSize;
        uint32_t copied;
        uint32_t length;
        int32_t excess;
        short status;
    } cases[] = {
        {"fits", QlsaConvertIntoCaller, 3, 10, 3, 3, 0, 0},
        {"fills exactly", QlsaConvertIntoCaller, 10, 10, 10, 10, 0, 0},
        {"cut short", QlsaConvertIntoOwn, 3, 2, 2, 3, 1, 1},
        {"shorter than the input but cut", QlsaConvertIntoOwn, 2, 1, 1, 2, 0, 1},
        {"claims more than the buffer", QlsaConvertIntoCaller, 50, 10, 10, 50, 48, 1},
        {"own buffer, long claim", QlsaConvertIntoOwn, 4000, 8, 8, 4000, 3998, 1},
        {"nothing", QlsaConvertIntoCaller, 0, 10, 0, 0, 0, 0},
    };
    // The same bytes whether the frame clears the target before the call or
    // what the services did not write after it.
    for (const uintptr_t flags : {uintptr_t{0}, kBothFlags}) {
        SayFrame(QLUTIL_MAGIC, flags);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flags != 0 ? ", target not cleared first" : ""));
            // produced holds 200 bytes, so the claim of 4000 goes far beyond them; the copy has to
            // be bounded by the target, not by the claim.
            SetOutput(c.mode, produced, c.reported);
            std::array<unsigned char, 16> target;
            target.fill(0xEE);
            _CSetMapIn request = Request("abc", target.data(), c.targetSize);
            _CSetMapOut result = FreshResult();
            EXPECT_EQ(f.mapString(&h.handle, &request, &result), c.status);
            EXPECT_EQ(result.length, c.length);
            EXPECT_EQ(result.excess, c.excess);
            for (uint32_t i = 0; i < target.size(); ++i) {
                // Three zones: the answer, zeros up to targetSize, then bytes that must not be
                // touched. For the case cut at 2, index 1 is 'x' and index 2 is already 0xEE.
                const unsigned char expected = i < c.copied ? 'x' : i < c.targetSize ? 0 : 0xEE;
                EXPECT_EQ(target[i], expected) << i;
            }
        }
    }
    Finish(h);
}

TEST_F(MapStringTest, FailedConversionsAreFilledWithTildes)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    // There is one tilde for each input byte, but one byte of the target is kept for a zero. Three
    // input bytes give 3 tildes in a target of 10 or 4, and 2 in a target of 3. A target of 0 gets
    // none, so taking one off the size must not wrap.
    struct Case {
        const char *what;
        bool fail; // ConvertString returns 0; otherwise a null address with a length
        uint32_t targetSize;
        uint32_t tildes;
    } cases[] = {
        {"room for all", true, 10, 3},        {"room for all and a terminator", true, 4, 3},
        {"as long as the input", true, 3, 2}, {"no room", true, 0, 0},
        {"null address", false, 10, 3},
    };
    for (const uintptr_t flags : {uintptr_t{0}, kBothFlags}) {
        SayFrame(QLUTIL_MAGIC, flags);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flags != 0 ? ", target not cleared first" : ""));
            // Assigned for each case, because the null address case needs a conversion that
            // succeeds and the second round of flags starts with failures again.
            services->failConvert = c.fail;
            SetOutput(c.fail ? QlsaConvertEcho : QlsaConvertNullAddress, "", 3);
            std::array<unsigned char, 12> target;
            target.fill(0xEE);
            _CSetMapIn request = Request("abc", target.data(), c.targetSize);
            _CSetMapOut result = FreshResult();
            EXPECT_EQ(f.mapString(&h.handle, &request, &result), 1);
            // The length counts the tildes written, not the 3 bytes the services reported.
            EXPECT_EQ(result.length, c.tildes);
            EXPECT_EQ(result.excess, 0);
            for (uint32_t i = 0; i < target.size(); ++i) {
                const unsigned char expected = i < c.tildes ? '~' : i < c.targetSize ? 0 : 0xEE;
                EXPECT_EQ(target[i], expected) << i;
            }
        }
    }
    Finish(h);
}

TEST_F(MapStringTest, PluginBufferIsOutOfReachAfterTheCall)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    // Bit 0 of flags selects the plug-in's own buffer, sized (sourceLength + 1) * 6: three input
    // bytes give 24. The services get that capacity whatever targetSize says, while targetSize
    // still limits what counts as delivered: an answer of 3 against a size of 2 is reported as
    // cut.
    struct Case {
        uint32_t flags;
        uint32_t targetSize;
        int mode;
        uint32_t reported;
        uint32_t length;
        int32_t excess;
        short status;
    } cases[] = {
        {1, 100, QlsaConvertEcho, 0, 3, 0, 0},
        {0xFFFFFFFFu, 100, QlsaConvertEcho, 0, 3, 0, 0}, // other bits are not read
        {1, 2, QlsaConvertEcho, 0, 3, 1, 1},             // targetSize still bounds the copy
        // An answer longer than the plug-in's 24 bytes is cut there, and said so.
        {1, 1000, QlsaConvertIntoOwn, 500, 500, 498, 1},
    };
    // Only the first case may allocate; the later ones have inputs of the same length and must
    // reuse its blocks.
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        ClearOsLog();
        qlsa_double_reset(services);
        // 600 bytes are more than the buffer holds, so an answer copied without a bound would run
        // past its 24 bytes.
        SetOutput(c.mode, std::string(600, 'y'), c.reported);
        _CSetMapIn request = Request("abc", nullptr, c.targetSize, c.flags);
        _CSetMapOut result = FreshResult();
        EXPECT_EQ(f.mapString(&h.handle, &request, &result), c.status);
        // The copy and the buffer are taken once and kept with the mapping.
        EXPECT_EQ(Os().allocationSizes, (first ? std::vector<size_t>{4, 24} : std::vector<size_t>{}));
        first = false;
        const auto calls = Calls(QlsaCallConvertString);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0]->outputAddress, nullptr);
        EXPECT_EQ(calls[0]->outputCapacity, 24u);
        EXPECT_EQ(result.buffer, nullptr) << "no pointer to the plug-in's block";
        EXPECT_EQ(result.length, c.length);
        EXPECT_EQ(result.excess, c.excess);
    }
    // A longer input takes larger blocks; the smaller ones go at once.
    ClearOsLog();
    qlsa_double_reset(services);
    // Read before the longer request. Two new blocks replace two old ones, so the number must be
    // the same afterwards; a larger one would mean that the old blocks were kept.
    const long liveBlocks = Os().LiveBlocks();
    _CSetMapIn request = Request("abcdefgh", nullptr, 100, 1);
    _CSetMapOut result = FreshResult();
    EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
    // Eight input bytes need 8 + 1 = 9 for the copy and 9 * 6 = 54 for the buffer.
    EXPECT_EQ(Os().allocationSizes, (std::vector<size_t>{9, 54}));
    EXPECT_EQ(Os().LiveBlocks(), liveBlocks);
    // Destroying the mapping releases them (the fixture checks the balance).
    Finish(h);
}

// The services find the output cleared and a NUL-terminated copy on every
// call, also when the blocks are reused after a longer call.
TEST_F(MapStringTest, ReusedBlocksAreClearedAndTerminatedForTheServices)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    // The order matters. The first input takes blocks large enough for the second, so "xy" is
    // copied over "abcdefghij"; without a new terminator the services would read on into the old
    // "cdefghij".
    for (const char *input : {"abcdefghij", "xy"}) {
        SCOPED_TRACE(input);
        qlsa_double_reset(services);
        SetOutput(QlsaConvertIntoCaller, "z", 1);
        _CSetMapIn request = Request(input, nullptr, 100, 1);
        _CSetMapOut result = FreshResult();
        EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
        const auto calls = Calls(QlsaCallConvertString);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]->inputLength, strlen(input));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(calls[0]->text), calls[0]->textLength), input);
        EXPECT_TRUE(calls[0]->inputTerminated);
        EXPECT_TRUE(calls[0]->outputCleared);
    }
    Finish(h);
}

// The frame skips the private copy and the clearing only as far as the
// object says it may (its mark in word 3, its flags in word 4), and never the
// copy where the host's target overlaps its input.
TEST_F(MapStringTest, FrameSkipsOnlyWhatTheServicesSay)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    // The flags count only together with the mark: the first row sets both flags under another
    // mark and still expects the copy and the clearing. In place, only the copy comes back,
    // because writing the output would overwrite input not yet read; the clearing stays skipped.
    struct Case {
        const char *what;
        uintptr_t magic;
        uintptr_t flags;
        bool inPlace; // the input stands at the start of the target
        bool pluginBuffer;
        bool copied;       // the services read a private NUL-terminated copy
        bool clearedFirst; // the services find the output cleared
    } cases[] = {
        {"another library's object", 0x1234, kBothFlags, false, false, true, true},
        {"our mark, no flags", QLUTIL_MAGIC, 0, false, false, true, true},
        {"input as given", QLUTIL_MAGIC, QLUTIL_FRAME_READS_INPUT_AS_GIVEN, false, false, false, true},
        {"no cleared target", QLUTIL_MAGIC, QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET, false, false, true, false},
        {"both", QLUTIL_MAGIC, kBothFlags, false, false, false, false},
        {"both, in place", QLUTIL_MAGIC, kBothFlags, true, false, true, false},
        {"both, the plug-in's buffer", QLUTIL_MAGIC, kBothFlags, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pluginBuffer) {
            // The plug-in's buffer as an earlier call left it (its input
            // echoed), so that the services find it written, not cleared.
            SayFrame(QLUTIL_MAGIC, 0);
            // Four bytes, as many as in the request checked below, so that request reuses this
            // buffer instead of taking a new one.
            _CSetMapIn earlier = Request("abcd", nullptr, 16, 1);
            _CSetMapOut earlierResult = FreshResult();
            EXPECT_EQ(f.mapString(&h.handle, &earlier, &earlierResult), 0);
        }
        SayFrame(c.magic, c.flags);
        // Comes after the earlier call, which would otherwise be counted as a second conversion.
        qlsa_double_reset(services);
        SetOutput(QlsaConvertIntoCaller, "xyz", 3);
        std::array<unsigned char, 16> target;
        target.fill(0xEE);
        const std::string separate = "abcd";
        if (c.inPlace) {
            memcpy(target.data(), separate.data(), separate.size());
        }
        // In place, the view points into the target itself, so source and target of the request
        // start at the same address.
        const std::string_view input(c.inPlace ? reinterpret_cast<const char *>(target.data()) : separate.data(), 4);
        // The host's target is declared as 12 of its 16 bytes; the last four show any write past
        // the stated size.
        _CSetMapIn request = c.pluginBuffer ? Request(input, nullptr, 16, 1) : Request(input, target.data(), 12);
        _CSetMapOut result = FreshResult();
        EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
        const auto calls = Calls(QlsaCallConvertString);
        ASSERT_EQ(calls.size(), 1u);
        // Seeing the host's own address means that no copy was made, so this must be the opposite
        // of copied.
        EXPECT_EQ(calls[0]->inputAddress == request.source, !c.copied);
        EXPECT_EQ(calls[0]->inputLength, 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(calls[0]->text), calls[0]->textLength), "abcd");
        // Termination is promised for the private copy only; input passed as given ends wherever
        // the host's bytes end.
        if (c.copied) {
            EXPECT_TRUE(calls[0]->inputTerminated);
        }
        EXPECT_EQ(calls[0]->outputCleared != 0, c.clearedFirst);
        EXPECT_EQ(result.length, 3u);
        EXPECT_EQ(result.excess, 0);
        if (!c.pluginBuffer) {
            // Exactly what a target cleared first shows: the output, zeros
            // up to targetSize, and nothing touched after it.
            for (size_t i = 0; i < target.size(); ++i) {
                const unsigned char expected = i < 3 ? "xyz"[i] : i < 12 ? 0 : 0xEE;
                EXPECT_EQ(target[i], expected) << i;
            }
        }
    }
    Finish(h);
}

TEST_F(MapStringTest, OtherFlagBitsAreIgnoredWithTheHostsBuffer)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    std::array<unsigned char, 8> target{};
    // Every bit except bit 0 is set, so the host's buffer must still be used and only the 4-byte
    // copy allocated.
    _CSetMapIn request = Request("abc", target.data(), 8, 0xFFFFFFFEu);
    _CSetMapOut result = FreshResult();
    EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
    EXPECT_EQ(result.buffer, target.data());
    EXPECT_EQ(Os().allocationSizes, std::vector<size_t>{4});
    // The fourth byte compared is the zero after the text.
    EXPECT_EQ(memcmp(target.data(), "abc", 4), 0);
    Finish(h);
}

TEST_F(MapStringTest, LmbcsSourceGroupIsCopiedBeforeConverting)
{
    HostHandle h("lmbcs_5", tree.base());
    Prepare(h, "utf8");
    // The mapping's object starts without a group, so the 6 seen during the conversion can only
    // have been put there by the call. It is the group that a source opened as lmbcs_5 has on its
    // instance's object.
    ASSERT_EQ(mapping->services->lmbcsGroup, 0u);
    std::array<unsigned char, 8> target{};
    _CSetMapIn request = Request("abc", target.data(), 8);
    _CSetMapOut result = FreshResult();
    EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
    const auto calls = Calls(QlsaCallConvertString);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->args[0], 50u);
    EXPECT_EQ(calls[0]->lmbcsGroup, 6u);
    Finish(h);
}

TEST_F(MapStringTest, RoutesByTheSourceAndTargetSets)
{
    // Only the two mixed pairs of eucjp and sjis go to the Japanese converters. Converting either
    // set to itself, or to or from utf8, takes the general path with the source's id. sourceId is
    // not compared where general is false.
    struct Case {
        const char *source;
        const char *target;
        bool general; // through ConvertString with the source's id
        uint32_t sourceId;
    } cases[] = {
        {"eucjp", "sjis", false, 0}, {"sjis", "eucjp", false, 0}, {"eucjp", "utf8", true, 66},
        {"sjis", "utf8", true, 1},   {"utf8", "sjis", true, 53},  {"eucjp", "eucjp", true, 66},
        {"sjis", "sjis", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        HostHandle h(c.source, tree.base());
        Prepare(h, c.target);
        std::array<unsigned char, 16> target{};
        _CSetMapIn request = Request("ab", target.data(), 16);
        _CSetMapOut result = FreshResult();
        const short status = f.mapString(&h.handle, &request, &result);
        // Only the route is under test, so each status that mapString may return here is accepted.
        EXPECT_TRUE(status == 0 || status == 1 || status == -2) << status;
        int general = 0;
        for (const QlsaDoubleCall *call : Calls(QlsaCallConvertString)) {
            // The Japanese converters call the services only for JIS X 0212 (65).
            if (call->args[0] != 65) {
                ++general;
                EXPECT_EQ(call->args[0], c.sourceId);
            }
        }
        // The input is plain ASCII, so the Japanese converters have no reason to call the services
        // and the count is exactly 0 or 1.
        EXPECT_EQ(general, c.general ? 1 : 0);
        if (!c.general && std::string(c.source) == "sjis") {
            EXPECT_EQ(result.excess, kHostExcess) << "Shift-JIS to EUC-JP leaves excess alone";
        }
        Finish(h);
    }
}

TEST_F(MapStringTest, JapaneseConvertersGetThePluginBufferAsTheirCapacity)
{
    // With targetSize 0 only the plug-in's 24-byte buffer leaves them room.
    for (const char *source : {"eucjp", "sjis"}) {
        SCOPED_TRACE(source);
        HostHandle h(source, tree.base());
        Prepare(h, std::string(source) == "sjis" ? "eucjp" : "sjis");
        // A null target is allowed here because bit 0 asks for the plug-in's buffer. Taking
        // targetSize as the capacity would leave the converters no room at all.
        _CSetMapIn request = Request("abc", nullptr, 0, 1);
        _CSetMapOut result = FreshResult();
        EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
        // Text the converters read in place needs no copy: only the buffer.
        EXPECT_EQ(Os().allocationSizes, (std::vector<size_t>{24}));
        EXPECT_GE(result.length, 3u);
        EXPECT_LE(result.length, 4u); // with or without the terminator, as each converter counts
        EXPECT_EQ(result.buffer, nullptr);
        Finish(h);
    }
}

// JIS X 0212 inside EUC-JP reaches the services as it always has: its two
// bytes as a NUL-terminated pair and an output cleared from the write
// position on, in the host's buffer and in the plug-in's, although the
// target is no longer cleared before converting.
TEST_F(MapStringTest, JisX0212ReachesTheServicesWithAClearedOutput)
{
    // Both rounds use this one mapping, first with the host's buffer and then with the plug-in's.
    HostHandle h("eucjp", tree.base());
    Prepare(h, "sjis");
    for (const uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        qlsa_double_reset(services);
        // Each JIS X 0212 character is answered with these same two bytes, whatever it was.
        SetOutput(QlsaConvertIntoCaller, "\x81\x40", 2);
        std::array<unsigned char, 24> target;
        target.fill(0xEE);
        // The literal is split before B because B is a hexadecimal digit and would be read as part
        // of the escape in front of it. The input is 8 bytes: two letters and two three-byte
        // characters.
        _CSetMapIn request = Request("A\x8f\xb0\xa1"
                                     "B\x8f\xb0\xa2",
                                     flags == 0 ? target.data() : nullptr, 16, flags);
        _CSetMapOut result = FreshResult();
        EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
        const auto calls = Calls(QlsaCallConvertString);
        ASSERT_EQ(calls.size(), 2u);
        for (const QlsaDoubleCall *call : calls) {
            EXPECT_EQ(call->args[0], 65u);
            EXPECT_EQ(call->inputLength, 2u);
            EXPECT_TRUE(call->inputTerminated);
            EXPECT_TRUE(call->outputCleared);
        }
        // The converter drops the 0x8F prefix and clears the high bit of the two bytes after it:
        // 0xB0 becomes 0x30, and 0xA2 in the second call becomes 0x22.
        EXPECT_EQ(calls[0]->text[0], 0x30);
        EXPECT_EQ(calls[1]->text[1], 0x22);
        // The letter A already takes one byte, so the first call has 16 - 1 = 15 left in the
        // host's buffer, or 54 - 1 = 53 in the plug-in's, where 54 is (8 + 1) * 6.
        EXPECT_EQ(calls[0]->outputCapacity, (flags == 0 ? 16u : 54u) - 1);
        // One byte for each letter and two for each converted character: 1 + 2 + 1 + 2.
        EXPECT_EQ(result.length, 6u);
        if (flags == 0) {
            EXPECT_EQ(memcmp(target.data(),
                             "A\x81\x40"
                             "B\x81\x40",
                             7),
                      0);
            // The rest up to targetSize must be zero even though the target started as 0xEE, and
            // the byte at 16 must keep its fill.
            for (size_t i = 6; i < 16; ++i) {
                EXPECT_EQ(target[i], 0) << i;
            }
            EXPECT_EQ(target[16], 0xEE);
        }
    }
    Finish(h);
}

TEST_F(MapStringTest, UnservableRequestsFailWithoutWritingAnything)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    std::array<unsigned char, 8> target;
    target.fill(0xEE);
    const std::string input = "abc";
    // The rows start as ordinary requests, and the assignments below spoil some of them by index,
    // so rows and indexes must be kept in step.
    struct Case {
        const char *what;
        _CSetMapIn request;
    } cases[] = {
        {"no mapping", Request(input, target.data(), 8)},
        {"null target with a size", Request(input, nullptr, 8)},
        {"copy size wraps", Request(input, target.data(), 8)},
        {"buffer size wraps", Request(input, nullptr, 8, 1)},
        {"null source with a length", Request(input, target.data(), 8)},
    };
    cases[0].request.mapping = nullptr;
    // Adding 1 for the terminator wraps this 32-bit length to 0. The real input has 3 bytes, so
    // the request has to be refused before anything is read.
    cases[2].request.sourceLength = 0xFFFFFFFFu;
    // 0x2AAAAAAB * 6 is 2^32 + 2, which in 32 bits would leave a buffer of 2 bytes.
    cases[3].request.sourceLength = 0x2AAAAAAAu; // (n + 1) * 6 passes 2^32
    cases[4].request.source = nullptr;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        _CSetMapOut result = FreshResult();
        // Compared as a whole afterwards: a refused request leaves length, excess and buffer as
        // the host had them.
        const _CSetMapOut before = result;
        EXPECT_EQ(f.mapString(&h.handle, &c.request, &result), -2);
        EXPECT_EQ(memcmp(&result, &before, sizeof result), 0);
    }
    // A valid mapping is not enough: the handle passed in must have an instance of its own, and
    // this one was never opened.
    HostHandle none("1252", tree.base());
    _CSetMapIn request = Request(input, target.data(), 8);
    _CSetMapOut result = FreshResult();
    EXPECT_EQ(f.mapString(&none.handle, &request, &result), -2);
    // The requests share this target, so one look at the end covers them all.
    for (unsigned char byte : target) {
        EXPECT_EQ(byte, 0xEE);
    }
    EXPECT_EQ(Os().attempted, 0);
    EXPECT_EQ(services->callCount, 0);
    Finish(h);
}

TEST_F(MapStringTest, EmptyInputStillGetsATerminatedCopy)
{
    HostHandle h("1252", tree.base());
    Prepare(h, "utf8");
    // A null target is accepted when its size is 0; with a size of 8 the same null is refused.
    _CSetMapIn request = Request("", nullptr, 0);
    _CSetMapOut result = FreshResult();
    EXPECT_EQ(f.mapString(&h.handle, &request, &result), 0);
    EXPECT_EQ(result.length, 0u);
    // The copy still takes 0 + 1 bytes, so the services get a terminated string even for no input.
    EXPECT_EQ(Os().allocationSizes, std::vector<size_t>{1});
    Finish(h);
}

TEST_F(MapStringTest, MapStringFreeReleasesWhatItIsGiven)
{
    // The handle is never opened, so releasing a block must not depend on an instance.
    HostHandle h("1252", tree.base());
    EXPECT_EQ(f.mapStringFree(&h.handle, nullptr), 0);
    EXPECT_EQ(Os().releases, 0);
    // Taken from the recording allocator, so that the release through the plug-in is counted
    // against it.
    void *block = yos_malloc(16);
    EXPECT_EQ(f.mapStringFree(&h.handle, block), 0);
    EXPECT_EQ(Os().releases, 1);
}

} // namespace
