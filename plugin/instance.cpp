// Character-set instances: the plug-in's state behind one host handle.
#include "frame.h"
#include "name_table.h"

#include <qlcs/yose.h>

#include <qlcs/mbstring.h>

#include <string.h>

namespace {

// The largest value a 16-bit reference count may reach; one more use fails
// instead of wrapping the count to a negative number.
constexpr int16_t kMaxRefs = 32767;

// A new services object for the instance's library, or null.
tag_TPYAPIServices *CreateServices(const _CSetInstance *instance)
{
    return instance->factory(0, 0, instance->directory, 0, QLSA_FACTORY_FLAGS);
}

} // namespace

short CharSetInit(_CharSet *handle, _CSetInstance **instanceOut)
{
    if (handle == nullptr) {
        return -2;
    }
    if (_CSetInstance *existing = HandleInstance(handle)) {
        // Another user of the same instance: the name is not looked at.
        if (existing->instanceRefs == kMaxRefs) {
            return -2;
        }
        ++existing->instanceRefs;
        return 0;
    }

    uint16_t minBytes = 0;
    uint16_t maxBytes = 0;
    const uint32_t charSetId = LookupCharSet(handle->charSetName, &minBytes, &maxBytes);
    if (charSetId == 0) {
        return -2;
    }
    const uint32_t lmbcsGroup = charSetId == kCharSetLmbcs ? LmbcsGroupOf(handle->charSetName) : 0;

    auto *instance = static_cast<_CSetInstance *>(yos_malloc(sizeof(_CSetInstance)));
    if (instance == nullptr) {
        return -2;
    }
    memset(instance, 0, sizeof *instance);
    instance->minBytes = minBytes;
    instance->maxBytes = maxBytes;
    instance->charSetId = charSetId;

    if (charSetId == kCharSetUtf8) {
        // UTF-8 is measured by table; the services are loaded only for a mapping.
        instance->widthTable = UTF8CharLen;
    } else {
        if (LoadServices(handle, instance) != 0) {
            yos_free(instance);
            return -2;
        }
        instance->services = CreateServices(instance);
        if (instance->services == nullptr) {
            yos_dlclose(instance->library);
            yos_free(instance);
            return -2;
        }
        instance->services->SetCharSet(instance->services, charSetId);
        if (charSetId == kCharSetLmbcs) {
            instance->services->lmbcsGroup = lmbcsGroup;
        }
    }

    instance->savedHostWord = handle->hostWord17;
    handle->hostWord17 = 0;
    instance->currentMapping = nullptr;
    instance->instanceRefs = 0;
    *instanceOut = instance;
    return 0;
}

short CharSetDestroy(_CharSet *handle, _CSetInstance *instance)
{
    _CSetInstance *current = HandleInstance(handle);
    if (current == nullptr) {
        return -2;
    }
    if (current->instanceRefs != 0) {
        --current->instanceRefs;
        return 0;
    }
    // The saved word comes from the instance the host passed, as hosts have
    // always had it; a null argument falls back to the handle's own instance
    // rather than being dereferenced.
    handle->hostWord17 = (instance != nullptr ? instance : current)->savedHostWord;

    // Only an instance with a library can have a services object; a UTF-8
    // instance that loaded the library for a mapping has none of its own.
    if (current->library != nullptr) {
        if (current->services != nullptr && current->services->ServicesDestroy != nullptr) {
            current->services->ServicesDestroy(current->services);
        }
        yos_dlclose(current->library);
    }
    yos_free(current);
    handle->hostRecord->pluginInstance = nullptr;
    return 0;
}
