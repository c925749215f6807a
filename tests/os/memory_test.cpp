// Allocation and the dynamic loader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <qlcs/yose.h>

// Checks the allocation and loader wrappers by what a caller can observe: contents, alignment,
// resolved symbols and error text.
TEST(Memory, CallocZeroesAndReallocKeepsTheContents)
{
    auto *block = static_cast<unsigned char *>(yos_calloc(1024, 4));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
    memcpy(block, "qlcs", 4);
    // Growing from 4096 bytes to 1048576 may move the block, so only the returned pointer is used
    // from here on.
    block = static_cast<unsigned char *>(yos_realloc(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memcmp(block, "qlcs", 4), 0);
    yos_free(block);
    yos_free(nullptr);
}

TEST(Memory, VallocBlocksBeginOnAPageBoundary)
{
    const long pageSize = yos_getpagesize();
    ASSERT_GT(pageSize, 0);
    // The sizes lie below a page, on it and just over three; with 4096-byte pages the last is
    // 12289.
    for (size_t size : {size_t{1}, size_t{100}, size_t(pageSize), size_t(3 * pageSize + 1)}) {
        void *block = yos_valloc(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % uintptr_t(pageSize), 0u) << size;
        memset(block, 0xA5, size);
        yos_free(block);
    }
}

TEST(Loader, OpensResolvesAndReportsFailures)
{
    void *library = yos_dlopen(QLCS_PLUGIN_PATH, RTLD_LAZY);
    ASSERT_NE(library, nullptr) << yos_dlerror();
    EXPECT_NE(yos_dlsym(library, "qlcs"), nullptr);
    EXPECT_NE(yos_dlsym(library, "yos_vmemstats"), nullptr);
    EXPECT_EQ(yos_dlsym(library, "no_such_symbol_here"), nullptr);
    // Reading the message also clears it, which is why the call after yos_dlclose can expect null.
    EXPECT_NE(yos_dlerror(), nullptr);
    EXPECT_EQ(yos_dlclose(library), 0);
    EXPECT_EQ(yos_dlerror(), nullptr) << "nothing left to report";

    EXPECT_EQ(yos_dlopen(QLCS_BUILD_DIR "/no/such/library.so", RTLD_LAZY), nullptr);
    const char *reason = yos_dlerror();
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(strstr(reason, "library.so"), nullptr) << reason;
}
