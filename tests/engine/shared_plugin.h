// The plug-in of the build tree, loaded once for the engine's tests.
#ifndef QLCS_TESTS_ENGINE_SHARED_PLUGIN_H
#define QLCS_TESTS_ENGINE_SHARED_PLUGIN_H

#include <qlcs/host.hpp>

inline qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

#endif
