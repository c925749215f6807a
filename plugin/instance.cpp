// Character-set instances: the plug-in's state behind one host handle.
#include "frame.h"
#include "name_table.h"

#include <qlcs/yose.h>

#include <qlcs/mbstring.h>

#include <string.h>

short CharSetInit(_CharSet *handle, _CSetInstance **instanceOut)
{
    // Without a host record the instance could not be handed to any later
    // call, nor destroyed: nothing is created.
    if (handle == nullptr || handle->hostRecord == nullptr) {
        return QLCS_FAILED;
    }
    if (_CSetInstance *existing = HandleInstance(handle)) {
        // Another user of the same instance: the name is not looked at.
        if (existing->instanceRefs == kMaxRefs) {
            return QLCS_FAILED;
        }
        ++existing->instanceRefs;
        return QLCS_OK;
    }
    // Nor without a slot to receive it. (A further call on the handle, above,
    // never writes the slot, and takes a null one as it always has.)
    if (instanceOut == nullptr) {
        return QLCS_FAILED;
    }

    uint16_t minBytes = 0;
    uint16_t maxBytes = 0;
    const uint32_t charSetId = LookupCharSet(handle->charSetName, &minBytes, &maxBytes);
    if (charSetId == 0) {
        return QLCS_FAILED;
    }
    const uint32_t lmbcsGroup = charSetId == QLCS_CHARSET_LMBCS ? LmbcsGroupOf(handle->charSetName) : 0;

    auto *instance = static_cast<_CSetInstance *>(yos_malloc(sizeof(_CSetInstance)));
    if (instance == nullptr) {
        return QLCS_FAILED;
    }
    memset(instance, 0, sizeof *instance);
    instance->minBytes = minBytes;
    instance->maxBytes = maxBytes;
    instance->charSetId = charSetId;

    if (charSetId == QLCS_CHARSET_UTF8) {
        // UTF-8 is measured by table; the services are loaded only for a mapping.
        instance->widthTable = UTF8CharLen;
    } else {
        if (LoadServices(handle, instance) != QLCS_OK) {
            yos_free(instance);
            return QLCS_FAILED;
        }
        instance->services = CreateServices(instance);
        if (instance->services == nullptr) {
            yos_dlclose(instance->library);
            yos_free(instance);
            return QLCS_FAILED;
        }
        instance->services->SetCharSet(instance->services, charSetId);
        if (charSetId == QLCS_CHARSET_LMBCS) {
            instance->services->lmbcsGroup = lmbcsGroup;
        }
    }

    instance->savedHostWord = handle->hostWord17;
    handle->hostWord17 = 0;
    instance->currentMapping = nullptr;
    instance->instanceRefs = 0;
    *instanceOut = instance;
    return QLCS_OK;
}

short CharSetDestroy(_CharSet *handle, _CSetInstance *instance)
{
    _CSetInstance *current = HandleInstance(handle);
    if (current == nullptr) {
        return QLCS_FAILED;
    }
    // Only the handle's own instance is ever read: another handle's, live or
    // destroyed, is refused untouched (its saved word is not the handle's).
    // A null argument stands for the handle's own.
    if (instance != nullptr && instance != current) {
        return QLCS_FAILED;
    }
    if (current->instanceRefs != 0) {
        --current->instanceRefs;
        return QLCS_OK;
    }
    handle->hostWord17 = current->savedHostWord;

    // A mapping still open points into this instance and holds its own
    // services object: it goes first, whatever its count.
    ReleaseMapping(current);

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
    return QLCS_OK;
}
