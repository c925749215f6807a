// Host-level test support for the plug-in frame: the plug-in loaded through
// dlopen, a recording OS layer that the plug-in's calls reach, host handles,
// and temporary directory trees that hold the services double.
#ifndef QLCS_TESTS_PLUGIN_FRAME_HOST_H
#define QLCS_TESTS_PLUGIN_FRAME_HOST_H

#include "double/double.h"

#include <plugin/instance.h>
#include <qlcs/host.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the plug-in asked of the OS layer. The test executable defines
// yos_malloc, yos_free, yos_open, yos_close, yos_dlopen and yos_dlclose and
// exports them, so the plug-in's calls land here (see interposed.list).
struct OsRecord {
    long allocations = 0;  // blocks handed out
    long releases = 0;     // non-null blocks given back
    long failAt = 0;       // the failAt-th allocation from now fails; 0: none fails
    long attempted = 0;    // allocations asked for since the last reset
    std::vector<size_t> allocationSizes;
    std::vector<std::string> probed;   // paths given to yos_open
    long openDescriptors = 0;          // opened by yos_open and not yet closed
    std::vector<std::string> loaded;   // paths given to yos_dlopen
    std::vector<int> loadModes;
    long openLibraries = 0;            // successful yos_dlopen minus yos_dlclose

    long LiveBlocks() const { return allocations - releases; }
};
OsRecord &Os();
void ResetOs();
// Forgets what was logged (paths, sizes, attempts), keeping the balances.
void ClearOsLog();

// A host handle with its record; hostWord17 starts as a recognisable value.
struct HostHandle {
    static constexpr uintptr_t kHostWord = 0x5117;
    HostHandle(const std::string &name, const std::string &base);
    HostHandle(const HostHandle &) = delete;
    HostHandle &operator=(const HostHandle &) = delete;

    _CSetInstance *instance() const { return record.pluginInstance; }

    std::string name;
    std::string base;
    _CharSet handle;
    _CSetHostRecord record;
};

// A directory tree under /tmp: root/base/ is the base directory; the double
// goes to root/_dive26/filters/ (first candidate) or root/filters/ (second).
class ServicesTree {
public:
    ServicesTree();
    ~ServicesTree();
    const std::string &root() const { return root_; }
    std::string base() const { return root_ + "/base/"; }
    std::string FirstDirectory() const { return base() + "../_dive26/filters/"; }
    std::string SecondDirectory() const { return base() + "../filters/"; }
    // Links library as <directory>/qlutil.so (directory relative to root).
    void Place(const std::string &directory, const char *library) const;

private:
    std::string root_;
};

// Base class of the host-level tests: the plug-in, the double held open by
// the test, a fresh tree; checks at the end that nothing leaked.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // CharSetInit on the handle; on success the instance is placed in the record.
    short Open(HostHandle &h);
    short Close(HostHandle &h) { return f.charSetDestroy(&h.handle, h.instance()); }
    // The calls of one kind in the double's log, in order.
    std::vector<const QlsaDoubleCall *> Calls(int kind) const;

    qlcs_host::Plugin plugin;
    qlcs_host::Functions f; // all 19, from the plug-in's descriptor
    void *doubleLibrary = nullptr;
    QlsaDouble *services = nullptr;
    ServicesTree tree;
};

#endif
