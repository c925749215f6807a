// The plug-in loaded as a host loads it, with the ten string functions found
// in its descriptor by key.
#ifndef QLCS_TESTS_MBSTRING_HOST_STRINGS_H
#define QLCS_TESTS_MBSTRING_HOST_STRINGS_H

#include <qlcs/host.hpp>

#include <dlfcn.h>

#include <string.h>

#include <string>
#include <vector>

namespace mbtest {

struct StringFunctions {
    QLCSStrncpyFn strncpy = nullptr;
    QLCSStrncatFn strncat = nullptr;
    QLCSStrchrFn strchr = nullptr;
    QLCSStrrchrFn strrchr = nullptr;
    QLCSNextCharFn nextchar = nullptr;
    QLCSCurrCharFn currchar = nullptr;
    QLCSCharlenFn charlen = nullptr;
    QLCSCharncpyFn charncpy = nullptr;
    QLCSCharncatFn charncat = nullptr;
    QLCSCharcatFn charcat = nullptr;

    bool Load(const qlcs_host::Plugin &plugin)
    {
        const _CSetDescValue *v;
        if ((v = plugin.Find("strncpy")) != nullptr) strncpy = v->strncpyFn;
        if ((v = plugin.Find("strncat")) != nullptr) strncat = v->strncatFn;
        if ((v = plugin.Find("strchr")) != nullptr) strchr = v->strchrFn;
        if ((v = plugin.Find("strrchr")) != nullptr) strrchr = v->strrchrFn;
        if ((v = plugin.Find("nextchar")) != nullptr) nextchar = v->nextChar;
        if ((v = plugin.Find("currchar")) != nullptr) currchar = v->currChar;
        if ((v = plugin.Find("charlen")) != nullptr) charlen = v->charlen;
        if ((v = plugin.Find("charncpy")) != nullptr) charncpy = v->charncpy;
        if ((v = plugin.Find("charncat")) != nullptr) charncat = v->charncat;
        if ((v = plugin.Find("charcat")) != nullptr) charcat = v->charcat;
        return strncpy && strncat && strchr && strrchr && nextchar && currchar && charlen && charncpy && charncat &&
               charcat;
    }
};

// One loaded plug-in for the whole test program.
struct Host {
    qlcs_host::Plugin plugin;
    qlcs_host::Functions functions;
    StringFunctions strings;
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
        loaded = plugin.Open(QLCS_PLUGIN_PATH) && functions.Load(plugin) && strings.Load(plugin);
    }

    void *heldServices_ = nullptr;
};

} // namespace mbtest

#endif
