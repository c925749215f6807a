// The plug-in loaded as a host loads it, with its descriptor functions (the
// string functions among them) in host.hpp's one table.
#ifndef QLCS_TESTS_MBSTRING_HOST_STRINGS_H
#define QLCS_TESTS_MBSTRING_HOST_STRINGS_H

#include <qlcs/host.hpp>

#include <dlfcn.h>

namespace mbtest {

using StringFunctions = qlcs_host::Functions;

// One loaded plug-in for the whole test program.
struct Host {
    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    bool loaded = false;

    static Host &Get()
    {
        static Host host;
        return host;
    }

private:
    Host()
    {
        // ICU keeps its converter cache in globals that nothing frees when its
        // last user unloads it; holding the services library for the whole
        // program keeps that cache from counting as a leak of every test.
        heldServices_ = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
        loaded = plugin.Open(QLCS_PLUGIN_PATH) && functions.Load(plugin);
    }

    void *heldServices_ = nullptr;
};

} // namespace mbtest

#endif
