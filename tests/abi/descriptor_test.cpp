// The descriptor as a host sees it: dlopen the plug-in, call qlcs, read words.
#include <gtest/gtest.h>
#include <qlcs/host.hpp>

#include <string>
#include <vector>

#include "support/words.h"

namespace {

// In descriptor order. Counting entries from 1, entry n has its key in word 2n - 1, its value in
// word 2n and its name here at kKeys[n - 1]: APIVersion is entry 6, so its key is word 11 and its
// value word 12.
const char *const kKeys[25] = {
    "Multithreading", "MajorVersion", "MinorVersion", "Name", "Copyright",
    "APIVersion", "CharSetInit", "CharSetDestroy", "MappingNew", "MapExpFactor",
    "MapInit", "MapString", "MapStringFree", "MapFree", "MappingDestroy",
    "strncpy", "strncat", "strchr", "strrchr", "nextchar",
    "currchar", "charlen", "charncpy", "charncat", "charcat",
};

class DescriptorTest : public ::testing::Test {
protected:
    // The ASSERTs leave SetUp early, and gtest then skips the test body but still runs TearDown,
    // which is why that one checks library_ for null.
    void SetUp() override
    {
        library_ = dlopen(QLCS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        // Called through the entry point's own type: a call through another
        // function type is undefined, whatever the words it passes.
        entry_ = reinterpret_cast<QLCSEntryFn>(dlsym(library_, "qlcs"));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    const void *Descriptor()
    {
        const _CSetDescriptor *slot = nullptr;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
        // call is reported here and the caller carries on with whatever slot holds.
        EXPECT_EQ(entry_(&slot), 0);
        return slot;
    }

    void *library_ = nullptr;
    QLCSEntryFn entry_ = nullptr;
};

TEST_F(DescriptorTest, EveryCallHandsOutTheSameConstantDescriptor)
{
    const void *first = Descriptor();
    const void *second = Descriptor();
    // Without this check two null answers would compare equal and pass.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

TEST_F(DescriptorTest, WordsAreLaidOutAsAHostReadsThem)
{
    const void *d = Descriptor();
    EXPECT_STREQ(StringWordAt(d, 0), "CharSet");
    EXPECT_STREQ(StringWordAt(d, 1), "Multithreading");
    EXPECT_EQ(WordAt(d, 2), 2u);
    // Entry 25 is the last: key in word 2 * 25 - 1 = 49, value in word 50, and a zero where the
    // next key would stand ends the list.
    EXPECT_STREQ(StringWordAt(d, 49), "charcat");
    EXPECT_NE(WordAt(d, 50), 0u);
    EXPECT_EQ(WordAt(d, 51), 0u);
}

TEST_F(DescriptorTest, WalkingTheEntriesYieldsTheKeysInOrder)
{
    const void *d = Descriptor();
    std::vector<std::string> keys;
    // Keys sit in the odd words, so the step is 2. The limit of 100 keys ends the walk when the
    // closing zero word is missing; the count check below then fails.
    for (unsigned word = 1; WordAt(d, word) != 0 && keys.size() < 100; word += 2) {
        keys.emplace_back(StringWordAt(d, word));
    }
    ASSERT_EQ(keys.size(), 25u);
    for (unsigned n = 0; n < 25; ++n) {
        EXPECT_EQ(keys[n], kKeys[n]) << "entry " << n + 1;
    }
}

TEST_F(DescriptorTest, ValuesAreIntegersStringsAndFunctions)
{
    const void *d = Descriptor();
    // Integers live in the value word itself.
    EXPECT_EQ(WordAt(d, 2 * 1), 2u);   // Multithreading
    EXPECT_EQ(WordAt(d, 2 * 2), 1u);   // MajorVersion
    EXPECT_EQ(WordAt(d, 2 * 3), 0u);   // MinorVersion
    EXPECT_EQ(WordAt(d, 2 * 6), 17u);  // APIVersion
    EXPECT_STREQ(StringWordAt(d, 2 * 4), "QuorlinCharset");
    EXPECT_NE(strstr(StringWordAt(d, 2 * 5), "Copyright"), nullptr);
    // Every function entry points into the loaded plug-in.
    for (unsigned n = 7; n <= 25; ++n) {
        void *function = reinterpret_cast<void *>(WordAt(d, 2 * n));
        ASSERT_NE(function, nullptr) << kKeys[n - 1];
        Dl_info info;
        // dladdr returns 0 when no loaded object contains the address; otherwise dli_fname names
        // the object that does.
        ASSERT_NE(dladdr(function, &info), 0) << kKeys[n - 1];
        EXPECT_NE(strstr(info.dli_fname, "libqlcs.so"), nullptr) << kKeys[n - 1];
    }
}

TEST_F(DescriptorTest, HostHelperFindsEntriesByExactKey)
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    ASSERT_NE(plugin.Find("APIVersion"), nullptr);
    EXPECT_EQ(plugin.Find("APIVersion")->integer, 17);
    EXPECT_EQ(plugin.Find("mapstring"), nullptr); // keys are case-sensitive
    // A prefix of MapInit and other keys, so a search that compared only the length of the name
    // asked for would wrongly find one.
    EXPECT_EQ(plugin.Find("Map"), nullptr);
    qlcs_host::Functions functions;
    EXPECT_TRUE(functions.Load(plugin));
}

} // namespace
