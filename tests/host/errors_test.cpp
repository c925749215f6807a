// Failures name the call and its status in one line; base directories
// default to the plug-in's own and always end in "/".
#include "host_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using hosttest::HostTest;

// Makes loading, set opening, mapping creation and conversion fail on purpose and compares the
// recorded Error with an expected call name, returned flag, status and phrase of the message.
// Failures are also followed down the chain from plug-in to set to mapping, where an object built
// on a failed one must report its own call, not the earlier one. The last test takes the success
// path instead and checks which base directory a handle ends up with.
bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

struct ExpectedError {
    const char *call;
    bool returned;
    int status;
    std::string mentions;
};

// Uses EXPECT throughout, so one wrong field does not hide the others, and the label tells which
// case it was. The message must hold the call's name as well as the phrase, so it can be
// understood without the other fields.
void ExpectError(const std::string &what, const qlcs_host::Error &e, const ExpectedError &x)
{
    EXPECT_FALSE(e.ok()) << what;
    EXPECT_STREQ(e.call, x.call) << what;
    EXPECT_EQ(e.returned, x.returned) << what;
    EXPECT_EQ(e.status, x.status) << what;
    EXPECT_TRUE(Contains(e.message, x.call)) << what << ": " << e.message;
    EXPECT_TRUE(Contains(e.message, x.mentions)) << what << ": " << e.message;
    EXPECT_EQ(e.message.find('\n'), std::string::npos) << what << ": one line";
}

// Three ways to miss a usable library: a path that does not exist, an empty path, and a real
// shared library without the entry point. The first two fail at dlopen, the third gets as far as
// dlsym.
TEST(HostErrors, PluginThatCannotBeLoadedSaysWhy)
{
    hosttest::HoldServices();
    const std::string services = QLCS_BUILD_DIR "/filters/qlutil.so";
    const struct {
        std::string path;
        ExpectedError error;
    } cases[] = {
        {"/nonexistent/libqlcs.so", {"dlopen", false, QLCS_FAILED, "/nonexistent/libqlcs.so"}},
        {"", {"dlopen", false, QLCS_FAILED, "no plug-in path"}},
        {services, {"dlsym", false, QLCS_FAILED, services + ": no entry point qlcs"}},
    };
    for (const auto &c : cases) {
        qlcs_host::Plugin plugin(c.path.c_str());
        EXPECT_FALSE(plugin.ok());
        EXPECT_EQ(plugin.descriptor(), nullptr);
        EXPECT_EQ(plugin.DefaultBaseDir(), "");
        ExpectError(c.path, plugin.failure(), c.error);
        EXPECT_EQ(plugin.error(), plugin.failure().message);

        // Nothing made from it opens, and it says so.
        qlcs_host::CharSet set(plugin, "utf8");
        EXPECT_FALSE(set.ok());
        // The failure has to be about the plug-in that is not loaded, not about the name utf8,
        // which is a valid one.
        ExpectError(c.path, set.failure(), {"CharSetInit", false, QLCS_FAILED, "not loaded"});
    }
}

class ServicesLess : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // mkdtemp writes the generated name over the X's, so this has to be a writable array, and
        // the copy into empty_ comes after the call.
        char pattern[] = "/tmp/qlcs-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        empty_ = pattern;
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failed deletion there instead of throwing out
        // of TearDown. GoogleTest runs TearDown even after a failed SetUp, when empty_ may name no
        // directory and nothing is removed.
        std::error_code ignored;
        std::filesystem::remove_all(empty_, ignored);
    }
    std::string empty_; // a base directory with no services near it
};

TEST_F(ServicesLess, CharSetAndMappingFailuresNameCallStatusAndSubject)
{
    qlcs_host::CharSet unknown(plugin, "no-such-set");
    ExpectError("unknown set", unknown.failure(), {"CharSetInit", true, QLCS_FAILED, "\"no-such-set\""});
    EXPECT_EQ(unknown.status(), QLCS_FAILED);
    EXPECT_EQ(unknown.handle(), nullptr);

    // The directory is passed without a trailing slash and the message must show it with one:
    // /tmp/qlcs-host-abc123 is reported as /tmp/qlcs-host-abc123/.
    qlcs_host::CharSet noServices(plugin, "sjis", empty_.c_str());
    ExpectError("no services", noServices.failure(),
                {"CharSetInit", true, QLCS_FAILED, "base directory \"" + empty_ + "/\""});

    qlcs_host::CharSet utf8(plugin, "utf8", empty_.c_str()); // needs no services until it maps
    ASSERT_TRUE(utf8.ok()) << utf8.error();
    // Opening the set succeeded, so the missing services only come to light here, and the error
    // names both ends of the mapping.
    qlcs_host::Mapping toSjis(utf8, "sjis");
    ExpectError("mapping without services", toSjis.failure(),
                {"MappingNew", true, QLCS_FAILED, "\"utf8\" to \"sjis\""});

    // No base directory is given here, so the services are found and only the target name is at
    // fault.
    qlcs_host::CharSet sjis(plugin, "sjis");
    qlcs_host::Mapping unknownTarget(sjis, "no-such-target");
    ExpectError("unknown target", unknownTarget.failure(),
                {"MappingNew", true, QLCS_FAILED, "\"sjis\" to \"no-such-target\""});
    EXPECT_EQ(unknownTarget.status(), QLCS_FAILED);

    // The source set never opened, so returned is false here, unlike the two MappingNew failures
    // above.
    qlcs_host::Mapping onFailedSet(unknown, "utf8");
    ExpectError("failed source", onFailedSet.failure(), {"MappingNew", false, QLCS_FAILED, "not open"});

    qlcs_host::Mapping none;
    std::string output = "stale";
    // A mapping that holds nothing must still empty the caller's string, so that old content is
    // not mistaken for a result.
    ExpectError("no mapping", none.Convert("abc", output), {"MapString", false, QLCS_FAILED, "no mapping"});
    EXPECT_EQ(output, "");
    _CSetMapOut result{};
    EXPECT_EQ(none.Map(reinterpret_cast<const unsigned char *>("a"), 1, nullptr, 0, result), QLCS_FAILED);
}

TEST_F(HostTest, BaseDirectoryIsThePluginsOwnWithATrailingSlash)
{
    // The default directory comes back in resolved form, so the expectation goes through realpath
    // too. Given a null buffer, realpath allocates its result, which is freed once copied.
    char *resolved = realpath(hosttest::PluginDirectory().c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string own = std::string(resolved) + "/";
    free(resolved);
    EXPECT_EQ(plugin.DefaultBaseDir(), own);

    const std::string given = hosttest::PluginDirectory();
    // PluginDirectory ends in a slash; dropping it gives the form that has to be completed. A
    // directory passed in is otherwise kept as spelled, not resolved as the default is.
    const std::string withoutSlash = given.substr(0, given.size() - 1);
    const struct {
        const char *baseDir;
        std::string used;
    } cases[] = {
        {nullptr, own},
        {"", own},
        {given.c_str(), given},
        {withoutSlash.c_str(), given},
    };
    for (const auto &c : cases) {
        // A std::string cannot be made from a null pointer, so that case gets a label of its own.
        const std::string what = c.baseDir != nullptr ? c.baseDir : "(null)";
        // sjis loads the services at once, utf8 when it maps: both find
        // them from the directory the handle holds.
        qlcs_host::CharSet sjis(plugin, "sjis", c.baseDir);
        EXPECT_TRUE(sjis.ok()) << what << ": " << sjis.error();
        EXPECT_EQ(sjis.baseDir(), c.used) << what;
        EXPECT_STREQ(sjis.handle()->baseDir, c.used.c_str()) << what;
        qlcs_host::CharSet utf8(plugin.functions(), "utf8", c.baseDir);
        EXPECT_EQ(utf8.baseDir(), c.used) << what << ": the directory of the object holding the functions";
        qlcs_host::Mapping mapping(utf8, "sjis");
        EXPECT_TRUE(mapping.ok()) << what << ": " << mapping.error();
    }
}

} // namespace
