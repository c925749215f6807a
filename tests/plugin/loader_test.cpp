// Finding and loading the services library through CharSetInit and MappingNew.
#include "frame_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using LoaderTest = FrameTest;

TEST_F(LoaderTest, FirstCandidateIsPreferredOverTheSecond)
{
    // A second candidate without the factory would fail the call if it were used.
    tree.Place("_dive26/filters", QLSA_DOUBLE_PATH);
    tree.Place("filters", QLSA_DOUBLE_NOFACTORY_PATH);
    HostHandle h("sjis", tree.base());

    ASSERT_EQ(Open(h), 0);
    EXPECT_EQ(Os().probed, std::vector<std::string>{tree.FirstDirectory() + "qlutil.so"});
    EXPECT_EQ(Os().loaded, std::vector<std::string>{tree.FirstDirectory() + "qlutil.so"});
    EXPECT_EQ(Os().loadModes, std::vector<int>{RTLD_LAZY});
    EXPECT_STREQ(h.instance()->directory, tree.FirstDirectory().c_str());
    const auto factory = Calls(QlsaCallFactory);
    ASSERT_EQ(factory.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(factory[0]->text), tree.FirstDirectory().c_str());
    EXPECT_EQ(Close(h), 0);
}

TEST_F(LoaderTest, SecondCandidateWhenTheFirstIsAbsent)
{
    tree.Place("filters", QLSA_DOUBLE_PATH);
    HostHandle h("sjis", tree.base());

    ASSERT_EQ(Open(h), 0);
    const std::vector<std::string> probed = {tree.FirstDirectory() + "qlutil.so", tree.SecondDirectory() + "qlutil.so"};
    EXPECT_EQ(Os().probed, probed);
    EXPECT_EQ(Os().loaded, std::vector<std::string>{tree.SecondDirectory() + "qlutil.so"});
    EXPECT_STREQ(h.instance()->directory, tree.SecondDirectory().c_str());
    EXPECT_EQ(Close(h), 0);
}

TEST_F(LoaderTest, BaseDirectoryIsUsedWithoutAddingASlash)
{
    // "<root>/base" gives "<root>/base../filters/": a directory named "base..".
    tree.Place("base../filters", QLSA_DOUBLE_PATH);
    HostHandle h("sjis", tree.root() + "/base");

    ASSERT_EQ(Open(h), 0);
    EXPECT_EQ(Os().probed.front(), tree.root() + "/base../_dive26/filters/qlutil.so");
    EXPECT_STREQ(h.instance()->directory, (tree.root() + "/base../filters/").c_str());
    EXPECT_EQ(Close(h), 0);
}

TEST_F(LoaderTest, NothingFoundLeavesTheHandleAsItWas)
{
    HostHandle h("sjis", tree.base());
    _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x77));

    EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
    EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x77)));
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    EXPECT_EQ(h.instance(), nullptr);
    // Both candidates probed, then the bare name left to the loader's search.
    EXPECT_EQ(Os().probed.size(), 2u);
    EXPECT_EQ(Os().loaded, std::vector<std::string>{"qlutil.so"});
}

TEST_F(LoaderTest, LibraryWithoutTheFactoryIsClosedAgain)
{
    tree.Place("_dive26/filters", QLSA_DOUBLE_NOFACTORY_PATH);
    HostHandle sjis("sjis", tree.base());
    EXPECT_EQ(Open(sjis), -2);
    EXPECT_EQ(Os().loaded.size(), 1u);
    EXPECT_EQ(sjis.instance(), nullptr);

    // The same through the first mapping of a UTF-8 instance, whose fields stay visible.
    HostHandle utf8("utf8", tree.base());
    ASSERT_EQ(Open(utf8), 0);
    _CSetMapping *mapping = nullptr;
    EXPECT_EQ(f.mappingNew(&utf8.handle, "sjis", &mapping), -2);
    EXPECT_EQ(mapping, nullptr);
    EXPECT_EQ(utf8.instance()->library, nullptr);
    EXPECT_EQ(utf8.instance()->factory, nullptr);
    EXPECT_STREQ(utf8.instance()->directory, "");
    EXPECT_EQ(utf8.instance()->currentMapping, nullptr);
    EXPECT_EQ(Os().openLibraries, 0);
    EXPECT_EQ(Close(utf8), 0);
}

TEST_F(LoaderTest, FactoryWithoutAnObjectFailsAndClosesTheLibrary)
{
    tree.Place("filters", QLSA_DOUBLE_PATH);
    services->failFactory = 1;
    HostHandle h("sjis", tree.base());

    EXPECT_EQ(Open(h), -2);
    EXPECT_EQ(services->counts[QlsaCallFactory], 1);
    EXPECT_EQ(h.instance(), nullptr);
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    // TearDown checks that the library was closed and the record released.
}

// A base directory of exactly `length` bytes (ending in '/') inside root.
std::string BaseOfLength(const std::string &root, size_t length)
{
    std::string base = root + "/";
    while (base.size() < length) {
        // Components stay under the platform's 255-byte limit, and a long
        // one never leaves a remainder of a single byte.
        const size_t remaining = length - base.size();
        base += std::string(remaining > 250 ? 200 : remaining - 1, 'd') + "/";
    }
    EXPECT_EQ(base.size(), length);
    std::filesystem::create_directories(base);
    return base;
}

TEST_F(LoaderTest, CandidatesThatDoNotFitAreNeverTruncated)
{
    // Buffers hold 1023 characters and a terminator. The first candidate's
    // path is the base plus 28 characters, the second's plus 20, the second's
    // directory plus 11.
    struct Case {
        size_t baseLength;
        size_t probes;      // candidates that fit and were probed
        bool loads;         // found through the second candidate
    } cases[] = {
        {995, 2, true},  // both fit; the first is absent
        {996, 1, true},  // the first no longer fits and is skipped
        {1003, 1, true}, // the second still just fits
        {1004, 0, false}, // neither path fits; the bare name is tried
        {1013, 0, false}, // not even the directory to record fits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.baseLength);
        ServicesTree local;
        const std::string base = BaseOfLength(local.root(), c.baseLength);
        if (c.loads) {
            std::filesystem::create_directories(base + "../filters");
            std::filesystem::create_symlink(QLSA_DOUBLE_PATH, base + "../filters/qlutil.so");
        }
        ClearOsLog();
        HostHandle h("sjis", base);
        const short status = Open(h);
        EXPECT_EQ(Os().probed.size(), c.probes);
        for (const std::string &path : Os().probed) {
            EXPECT_LT(path.size(), 1024u);
        }
        if (c.loads) {
            ASSERT_EQ(status, 0);
            EXPECT_STREQ(h.instance()->directory, (base + "../filters/").c_str());
            EXPECT_EQ(Close(h), 0);
        } else {
            EXPECT_EQ(status, -2);
            const bool directoryFits = c.baseLength + 11 < 1024;
            EXPECT_EQ(Os().loaded.size(), directoryFits ? 1u : 0u);
        }
    }
}

// Runs in a child with LD_LIBRARY_PATH pointing at a directory with the
// double: only the platform loader's search path can find it there.
TEST(LoaderChild, BareNameThroughTheLoaderSearchPath)
{
    const char *base = getenv("QLCS_FRAME_CHILD_BASE");
    if (base == nullptr) {
        GTEST_SKIP() << "run by LoaderTest.BareNameIsFoundThroughTheLoaderSearchPath";
    }
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    HostHandle h("sjis", base);
    _CSetInstance *instance = nullptr;
    ASSERT_EQ(plugin.Find("CharSetInit")->charSetInit(&h.handle, &instance), 0);
    h.record.pluginInstance = instance;
    EXPECT_EQ(Os().loaded, std::vector<std::string>{"qlutil.so"});
    EXPECT_STREQ(instance->directory, (std::string(base) + "../filters/").c_str());
    EXPECT_EQ(plugin.Find("CharSetDestroy")->charSetDestroy(&h.handle, instance), 0);
    EXPECT_EQ(Os().openLibraries, 0);
}

TEST_F(LoaderTest, BareNameIsFoundThroughTheLoaderSearchPath)
{
    tree.Place("lib", QLSA_DOUBLE_PATH);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string library = tree.root() + "/lib";
    const std::string base = tree.base();
    const std::string report = tree.root() + "/child.txt";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        setenv("LD_LIBRARY_PATH", library.c_str(), 1);
        setenv("QLCS_FRAME_CHILD_BASE", base.c_str(), 1);
        const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        execl(self.c_str(), self.c_str(), "--gtest_filter=LoaderChild.BareNameThroughTheLoaderSearchPath",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // It ran, rather than being skipped or filtered away.
    std::ifstream text(report);
    const std::string output((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(output.find("[       OK ] LoaderChild.BareNameThroughTheLoaderSearchPath"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

} // namespace
