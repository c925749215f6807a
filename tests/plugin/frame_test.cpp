// What our services library says "MapString" may skip, shown route by
// route: with the host's input passed as it is (its last byte the last
// readable byte of the process, a page no one may touch after it) and a
// target that starts out full of a pattern, the frame that skips the copy and
// the clearing gives every byte, status, length and excess of the frame that
// copies and clears, between every pair of sets (each LMBCS group too), on
// whole texts, cut-off ones and malformed ones, with the host's buffer and
// with the plug-in's. A services library that read past `length`, relied on
// a NUL after the input, or on a cleared target, fails here.
#include "services_frame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <ctype.h>

namespace {

using services_frame::Bytes;
using services_frame::ExpectSame;
using services_frame::Hex;
using services_frame::Outcome;
using services_frame::SetFrameWords;
using services_frame::ToHex;
using services_frame::kBothFlags;

// One name for every CharSetId, and every LMBCS group.
const char *const kEverySet[] = {
    "sjis",    "gbk",     "big5",    "ksc",     "1250",     "1251",     "1252",     "1253",     "1254",     "1255",
    "1256",    "1257",    "1258",    "8859_1",  "8859_2",   "8859_3",   "8859_4",   "8859_5",   "8859_6",   "8859_7",
    "8859_8",  "8859_9",  "437",     "737",     "775",      "850",      "851",      "852",      "855",      "857",
    "860",     "861",     "862",     "863",     "864",      "865",      "866",      "869",      "874",      "cp037",
    "cp1026",  "cp500",   "cp875",   "unicode", "utf8",     "eucjp",    "koi8-r",   "lmbcs_1",  "lmbcs_2",  "lmbcs_3",
    "lmbcs_4", "lmbcs_5", "lmbcs_6", "lmbcs_8", "lmbcs_11", "lmbcs_16", "lmbcs_17", "lmbcs_18", "lmbcs_19", "lmbcs_20",
};

constexpr unsigned char kPattern = 0xA5;

// Input bytes placed so that the last one ends the readable memory: the page
// after it can be neither read nor written.
class EdgeOfMemory {
public:
    static constexpr size_t kReadable = 64 * 1024;

    EdgeOfMemory()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *area = mmap(nullptr, kReadable + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            return;
        }
        area_ = static_cast<unsigned char *>(area);
        if (mprotect(area_ + kReadable, page_, PROT_NONE) != 0) {
            munmap(area_, kReadable + page_);
            area_ = nullptr;
        }
    }
    ~EdgeOfMemory()
    {
        if (area_ != nullptr) {
            munmap(area_, kReadable + page_);
        }
    }
    bool ok() const { return area_ != nullptr; }
    // The bytes, ending where the readable memory ends.
    const unsigned char *Place(const Bytes &bytes)
    {
        unsigned char *at = area_ + kReadable - bytes.size();
        std::copy(bytes.begin(), bytes.end(), at);
        return at;
    }

private:
    unsigned char *area_ = nullptr;
    size_t page_ = 0;
};

class FrameTest : public services_frame::ServicesFrameTest {
protected:
    // One call of `input`, which ends at the edge of memory, into a target of
    // targetSize bytes that starts out as `fill` (or into the plug-in's
    // buffer), with the frame that the mapping's words say.
    Outcome Map(const qlcs_host::Mapping &mapping, const Bytes &input, uint32_t targetSize, bool pluginBuffer,
                unsigned char fill)
    {
        Outcome o;
        o.target.assign(pluginBuffer ? 0 : targetSize, fill);
        memset(&o.result, 0, sizeof o.result);
        o.result.excess = services_frame::kHostExcess;
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping.get();
        request.source = edge.Place(input);
        request.sourceLength = static_cast<uint32_t>(input.size());
        request.flags = pluginBuffer ? QLCS_MAP_PLUGIN_BUFFER : 0;
        request.target = pluginBuffer ? nullptr : o.target.data();
        request.targetSize = targetSize;
        o.status = functions.mapString(mapping.handle(), &request, &o.result);
        EXPECT_TRUE(std::equal(input.begin(), input.end(), request.source)) << "the input is never written";
        if (pluginBuffer) {
            EXPECT_EQ(o.result.buffer, nullptr);
        }
        o.result.buffer = nullptr; // where the output went is not what is compared
        return o;
    }

    EdgeOfMemory edge;
};

// The texts of TextsIn, each also cut short at its last few bytes and taken
// only by its first few, so that characters cut off by the end of the input
// come in every form the set has.
std::vector<Bytes> CutTexts(const std::vector<Bytes> &texts)
{
    std::vector<Bytes> cut;
    for (const Bytes &text : texts) {
        for (size_t drop = 0; drop <= 6 && drop <= text.size(); ++drop) {
            cut.emplace_back(text.begin(), text.end() - static_cast<ptrdiff_t>(drop));
        }
        for (size_t keep = 1; keep <= 3 && keep < text.size(); ++keep) {
            cut.emplace_back(text.begin(), text.begin() + static_cast<ptrdiff_t>(keep));
        }
    }
    cut.emplace_back();
    return cut;
}

// One case a source set, so that the routes spread over the test run's
// processes; each case maps from its set into every set.
class FrameFromEachSet : public FrameTest, public testing::WithParamInterface<const char *> {};

TEST_P(FrameFromEachSet, SkippingTheCopyAndTheClearingChangesNothingTheHostSees)
{
    ASSERT_TRUE(edge.ok());
    const char *const source = GetParam();
    const std::vector<Bytes> texts = CutTexts(TextsIn(source));
    for (const char *target : kEverySet) {
        SCOPED_TRACE(std::string(source) + " to " + target);
        qlcs_host::CharSet charSet(functions, source, baseDir.c_str());
        ASSERT_TRUE(charSet.ok());
        qlcs_host::Mapping mapping(functions, charSet, target);
        ASSERT_TRUE(mapping.ok());
        for (const Bytes &text : texts) {
            for (const uint32_t targetSize : {static_cast<uint32_t>(text.size() * mapping.ExpansionFactor() + 2),
                                              static_cast<uint32_t>(text.size() / 2 + 1)}) {
                for (const bool pluginBuffer : {false, true}) {
                    SCOPED_TRACE(ToHex(text) + ", targetSize " + std::to_string(targetSize) +
                                 (pluginBuffer ? ", the plug-in's buffer" : ""));
                    SetFrameWords(mapping, 0, 0);
                    const Outcome copied = Map(mapping, text, targetSize, pluginBuffer, 0);
                    SetFrameWords(mapping, QLUTIL_MAGIC, kBothFlags);
                    const Outcome passed = Map(mapping, text, targetSize, pluginBuffer, kPattern);
                    ExpectSame(passed, copied);
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EverySet, FrameFromEachSet, testing::ValuesIn(kEverySet),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Not digits alone, which ctest would take for an index.
                             std::string name = std::string("from_") + info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// Our services library says so of every object it makes.
TEST_F(FrameTest, OurServicesSayWhatTheFrameMaySkip)
{
    qlcs_host::CharSet charSet(functions, "1252", baseDir.c_str());
    qlcs_host::Mapping mapping(functions, charSet, "utf8");
    ASSERT_TRUE(charSet.ok() && mapping.ok());
    const tag_TPYAPIServices *services = mapping.get()->services;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(services->words0to31[QLUTIL_WORD_MAGIC]), QLUTIL_MAGIC);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(services->words0to31[QLUTIL_WORD_FRAME_FLAGS]), kBothFlags);
}

} // namespace
