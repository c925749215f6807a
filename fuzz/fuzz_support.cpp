/*
 * Looks up the plug-in's functions once and drives them as a host would, aborting through
 * FUZZ_CHECK when a step that must work does not. A handle goes through init, optional mapping,
 * then teardown in reverse, with its state kept in the object. Services objects come from a
 * separately loaded library and share one factory.
 */
#include "fuzz_support.h"

#include <dlfcn.h>

namespace fuzz {
namespace {

Functions LoadFunctions()
{
    const _CSetDescriptor *descriptor = nullptr;
    FUZZ_CHECK(qlcs(&descriptor) == 0 && descriptor != nullptr, "qlcs gave no descriptor");
    Functions f;
    const char *missing = nullptr;
    FUZZ_CHECK(f.Load(descriptor, &missing), "the descriptor has no \"%s\"", missing);
    return f;
}

} // namespace

const Functions &Plugin()
{
    // Built on the first call; later calls return the same object, so the reference stays valid.
    static const Functions functions = LoadFunctions();
    return functions;
}

const char *BaseDirectory()
{
    return QLCS_BUILD_DIR "/lib/";
}

bool Handle::Open(const char *name, const char *target)
{
    Close();
    const Functions &f = Plugin();
    name_ = name;
    memset(&handle_, 0, sizeof handle_);
    memset(&record_, 0, sizeof record_);
    // Points into name_, so name_ must not change while the handle is open.
    handle_.charSetName = name_.c_str();
    handle_.baseDir = BaseDirectory();
    handle_.hostRecord = &record_;
    _CSetInstance *instance = nullptr;
    if (f.charSetInit(&handle_, &instance) != 0) {
        return false;
    }
    record_.pluginInstance = instance;
    // Set before the mapping is tried, because Close() does nothing on a handle that is not open
    // and would leave the instance undestroyed.
    open_ = true;
    if (target != nullptr && f.mappingNew(&handle_, target, &mapping_) != 0) {
        // Keeps Close() from destroying a mapping that was never made.
        mapping_ = nullptr;
        Close();
        return false;
    }
    return true;
}

void Handle::Close()
{
    if (!open_) {
        return;
    }
    const Functions &f = Plugin();
    if (mapping_ != nullptr) {
        FUZZ_CHECK(f.mappingDestroy(&handle_, mapping_) == 0, "MappingDestroy failed");
        mapping_ = nullptr;
    }
    FUZZ_CHECK(f.charSetDestroy(&handle_, record_.pluginInstance) == 0, "CharSetDestroy failed");
    FUZZ_CHECK(record_.pluginInstance == nullptr, "CharSetDestroy left the instance in the record");
    open_ = false;
}

tag_TPYAPIServices *NewServices(uint32_t charSetId)
{
    static void *library = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW | RTLD_LOCAL);
    FUZZ_CHECK(library != nullptr, "cannot load the services: %s", dlerror());
    // Looked up once, while each call below asks the factory for an object.
    static const auto factory = reinterpret_cast<QLSAFactoryFn>(dlsym(library, QLSA_FACTORY_NAME));
    FUZZ_CHECK(factory != nullptr, "the services have no factory");
    tag_TPYAPIServices *services = factory(0, 0, QLCS_BUILD_DIR "/filters/", 0, QLSA_FACTORY_FLAGS);
    FUZZ_CHECK(services != nullptr, "the factory gave no object");
    services->SetCharSet(services, charSetId);
    return services;
}

} // namespace fuzz
