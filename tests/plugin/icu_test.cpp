// MapString with our real ICU services library, checked against iconv(3).
#include <qlcs/host.hpp>

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// The text in `to`, converted from `from` by the C library; empty on failure.
std::string Iconv(const std::string &text, const char *from, const char *to)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return {};
    }
    std::string input = text;
    std::vector<char> output(text.size() * 8 + 16);
    char *in = input.data();
    size_t inLeft = input.size();
    char *out = output.data();
    size_t outLeft = output.size();
    const size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    EXPECT_NE(done, size_t(-1)) << from << " to " << to;
    return std::string(output.data(), output.size() - outLeft);
}

// ICU keeps its converter cache in globals that nothing frees when the last
// user unloads it; each load-and-unload of the services would leave that cache
// behind as a leak of its own. The test keeps one reference to the services
// library for the whole run so that what it checks is the plug-in alone.
void *const heldServices = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);

class IcuMappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(heldServices, nullptr) << dlerror();
        ASSERT_TRUE(plugin.Open(QLCS_PLUGIN_PATH)) << plugin.error();
        ASSERT_TRUE(functions.Load(plugin));
    }

    // Maps text from source to target through the plug-in, with a buffer as
    // large as the expansion factor asks for.
    std::string Map(const char *source, const char *target, const std::string &text)
    {
        qlcs_host::CharSet charSet(functions, source, baseDir.c_str());
        EXPECT_TRUE(charSet.ok()) << source;
        qlcs_host::Mapping mapping(functions, charSet, target);
        EXPECT_TRUE(mapping.ok()) << target;
        if (!charSet.ok() || !mapping.ok()) {
            return {};
        }
        std::vector<unsigned char> buffer(text.size() * mapping.ExpansionFactor() + 1);
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        const short status = mapping.Map(reinterpret_cast<const unsigned char *>(text.data()),
                                         uint32_t(text.size()), buffer.data(), uint32_t(buffer.size()), result);
        EXPECT_EQ(status, 0) << source << " to " << target;
        EXPECT_EQ(result.excess, 0);
        EXPECT_LE(result.length, buffer.size());
        return std::string(reinterpret_cast<const char *>(buffer.data()), result.length);
    }

    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    // As a host beside the build tree: the services are at <baseDir>../filters/.
    std::string baseDir = std::string(QLCS_BUILD_DIR) + "/lib/";
};

TEST_F(IcuMappingTest, AgreesWithIconv)
{
    const std::string japanese = "Tokyo \xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xa8\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a";
    const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87\xe6\xb8\xac\xe8\xa9\xa6 Big5";
    const std::string russian = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80";
    const std::string western = "caf\xc3\xa9 \xe2\x82\xac 5 \xe2\x80\x9cquoted\xe2\x80\x9d";
    struct Case {
        const char *source;     // plug-in name
        const char *target;
        const char *sourceIconv; // the same sets as iconv names them
        const char *targetIconv;
        const std::string &utf8Text;
    } cases[] = {
        {"cp1252", "utf8", "CP1252", "UTF-8", western},
        {"sjis", "utf8", "CP932", "UTF-8", japanese},
        {"utf8", "big5", "UTF-8", "BIG5", chinese},
        {"koi8-r", "utf8", "KOI8-R", "UTF-8", russian},
        {"utf8", "koi8-r", "UTF-8", "KOI8-R", russian},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        const std::string input = Iconv(c.utf8Text, "UTF-8", c.sourceIconv);
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(Map(c.source, c.target, input), Iconv(input, c.sourceIconv, c.targetIconv));
    }
}

TEST_F(IcuMappingTest, LmbcsRoundTrips)
{
    // Latin text (group 1, cp850) and Japanese (group 16, Shift-JIS).
    struct Case {
        const char *lmbcs;
        std::string text;
    } cases[] = {
        {"lmbcs_1", "Stra\xc3\x9f" "e, gar\xc3\xa7on, \xc3\x85ngstr\xc3\xb6m"},
        {"lmbcs_16", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e ABC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lmbcs);
        const std::string encoded = Map("utf8", c.lmbcs, c.text);
        EXPECT_FALSE(encoded.empty());
        EXPECT_NE(encoded, c.text);
        EXPECT_EQ(Map(c.lmbcs, "utf8", encoded), c.text);
    }
}

TEST_F(IcuMappingTest, CutShortOutputReportsTheWholeLength)
{
    const std::string input = Iconv("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "UTF-8", "KOI8-R");
    qlcs_host::CharSet charSet(functions, "koi8-r", baseDir.c_str());
    ASSERT_TRUE(charSet.ok());
    qlcs_host::Mapping mapping(functions, charSet, "utf8");
    ASSERT_TRUE(mapping.ok());
    unsigned char buffer[5];
    _CSetMapOut result;
    memset(&result, 0, sizeof result);
    EXPECT_EQ(mapping.Map(reinterpret_cast<const unsigned char *>(input.data()), uint32_t(input.size()), buffer,
                          sizeof buffer, result),
              1);
    EXPECT_EQ(result.length, 12u);
    EXPECT_EQ(result.excess, 12 + 1 - 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer), 5), std::string("\xd0\x9f\xd1\x80\xd0", 5));
}

} // namespace
