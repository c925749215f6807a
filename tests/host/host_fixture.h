// The plug-in as host.hpp loads it, for the tests of host.hpp.
#ifndef QLCS_TESTS_HOST_HOST_FIXTURE_H
#define QLCS_TESTS_HOST_HOST_FIXTURE_H

#include <qlcs/host.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace hosttest {

// ICU keeps its converter cache in globals that unloading the services
// leaves behind; holding the services library for the whole program keeps
// that out of the leak checks, which are then about host.hpp and the plug-in.
inline void HoldServices()
{
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    (void)held;
}

// The directory of the plug-in in the build tree, with a trailing "/".
inline std::string PluginDirectory()
{
    const std::string path = QLCS_PLUGIN_PATH;
    return path.substr(0, path.rfind('/') + 1);
}

// A test with the plug-in loaded.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HoldServices();
        ASSERT_TRUE(plugin.Open(QLCS_PLUGIN_PATH)) << plugin.error();
    }

    qlcs_host::Plugin plugin;
};

// Bytes from a literal that may hold NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

} // namespace hosttest

#endif
