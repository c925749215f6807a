// Host-level test support: the recording OS layer, handles, trees, fixture.
#include "frame_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace {

// The single record behind Os(), updated without locking, so calls into the OS layer must not
// overlap across threads.
OsRecord os;

} // namespace

OsRecord &Os() { return os; }
// Also zeroes the balances and failAt. A block taken before the reset and freed after it would
// leave LiveBlocks() at -1.
void ResetOs() { os = OsRecord(); }

void ClearOsLog()
{
    // Restarts the count that failAt is compared with, while failAt itself stays: with failAt 2,
    // the second allocation after this fails.
    os.attempted = 0;
    os.allocationSizes.clear();
    os.probed.clear();
    os.loaded.clear();
    os.loadModes.clear();
}

// The recording OS layer. Exported from the executable, these definitions
// take the place of the plug-in's own for every call it makes.
extern "C" {

void *yos_malloc(size_t size)
{
    ++os.attempted;
    os.allocationSizes.push_back(size);
    // Equality makes just one allocation fail: with failAt 2, attempts 1 and 3 still reach malloc.
    // The refused request stays in allocationSizes but not in allocations.
    if (os.failAt != 0 && os.attempted == os.failAt) {
        return nullptr;
    }
    void *block = malloc(size);
    if (block != nullptr) {
        ++os.allocations;
    }
    return block;
}

void yos_free(void *block)
{
    if (block != nullptr) {
        ++os.releases;
    }
    free(block);
}

int yos_open(const char *path, int flags, void *)
{
    // Logged before the attempt, so paths that fail to open show up too.
    os.probed.push_back(path);
    const int fd = open(path, flags, 0666);
    if (fd != -1) {
        ++os.openDescriptors;
    }
    return fd;
}

int yos_close(int fd)
{
    --os.openDescriptors;
    return close(fd);
}

void *yos_dlopen(const char *path, int mode)
{
    os.loaded.push_back(path);
    os.loadModes.push_back(mode);
    void *library = dlopen(path, mode);
    if (library != nullptr) {
        ++os.openLibraries;
    }
    return library;
}

int yos_dlclose(void *library)
{
    --os.openLibraries;
    return dlclose(library);
}

} // extern "C"

HostHandle::HostHandle(const std::string &name_, const std::string &base_) : name(name_), base(base_)
{
    memset(&handle, 0, sizeof handle);
    memset(&record, 0, sizeof record);
    // The handle points into this object's own strings and record, so it must not outlive them.
    handle.charSetName = name.c_str();
    handle.baseDir = base.c_str();
    handle.hostRecord = &record;
    handle.hostWord17 = kHostWord;
}

ServicesTree::ServicesTree()
{
    char pattern[] = "/tmp/qlcs-frame-XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    root_ = made != nullptr ? made : "/nonexistent";
    // Candidate paths run through "base/..", which resolves only if base exists.
    std::filesystem::create_directories(root_ + "/base");
}

ServicesTree::~ServicesTree()
{
    std::error_code ignored;
    // Removes the symlinks themselves, not the libraries they point to.
    std::filesystem::remove_all(root_, ignored);
}

void ServicesTree::Place(const std::string &directory, const char *library) const
{
    const std::filesystem::path where = std::filesystem::path(root_) / directory;
    std::filesystem::create_directories(where);
    // Throws if the link already exists, so each directory takes one library.
    std::filesystem::create_symlink(library, where / "qlutil.so");
}

void FrameTest::SetUp()
{
    ASSERT_TRUE(plugin.Open(QLCS_PLUGIN_PATH)) << plugin.error();
    f = plugin.functions();

    // Held open by the test, so that every symlink the plug-in loads is this
    // very copy and its log outlives the plug-in's dlclose.
    doubleLibrary = dlopen(QLSA_DOUBLE_PATH, RTLD_NOW);
    ASSERT_NE(doubleLibrary, nullptr) << dlerror();
    auto control = reinterpret_cast<QlsaDoubleControlFn>(dlsym(doubleLibrary, "qlsa_double_control"));
    ASSERT_NE(control, nullptr);
    services = control();
    qlsa_double_reset(services);
    // The reset keeps liveObjects, so objects left over from an earlier test are caught here.
    ASSERT_EQ(services->liveObjects, 0);
    ResetOs();
}

void FrameTest::TearDown()
{
    EXPECT_EQ(Os().LiveBlocks(), 0) << "blocks taken with yos_malloc and not released";
    EXPECT_EQ(Os().openDescriptors, 0) << "probe descriptors left open";
    EXPECT_EQ(Os().openLibraries, 0) << "services libraries left loaded";
    // Still null when SetUp stopped early, as TearDown runs even then. The block lies inside the
    // double, so it is read before the dlclose.
    if (services != nullptr) {
        EXPECT_EQ(services->liveObjects, 0) << "services objects not destroyed";
    }
    if (doubleLibrary != nullptr) {
        dlclose(doubleLibrary);
    }
}

short FrameTest::Open(HostHandle &h)
{
    _CSetInstance *instance = nullptr;
    const short status = f.charSetInit(&h.handle, &instance);
    if (status == 0) {
        h.record.pluginInstance = instance;
    }
    return status;
}

std::vector<const QlsaDoubleCall *> FrameTest::Calls(int kind) const
{
    std::vector<const QlsaDoubleCall *> found;
    // callCount runs on past the log: after 70 calls only the 64 stored entries are read.
    const int logged = services->callCount < QLSA_DOUBLE_MAX_CALLS ? services->callCount : QLSA_DOUBLE_MAX_CALLS;
    for (int i = 0; i < logged; ++i) {
        if (services->calls[i].kind == kind) {
            found.push_back(&services->calls[i]);
        }
    }
    return found;
}
