// Character-set instances: the plug-in's state behind one host handle.
#include "frame.h"
#include "name_table.h"

#include <qlcs/yose.h>

#include <qlcs/mbstring.h>

#include <pthread.h>
#include <stdint.h>
#include <string.h>

namespace {

// Every instance that CharSetInit handed out and CharSetDestroy has not yet
// released, so that an instance word of a host record can be recognised
// before anything is read through it: a record the host never cleared, or
// one that still holds an instance released since, names no live instance
// and is refused. Looking an address up compares it with the live
// instances' own addresses and never reads through it.
//
// The instances are chained through their nextLive word in buckets chosen by
// address; nothing is allocated, so registering never fails. The lock is
// held only for a few pointer steps in CharSetInit and CharSetDestroy, which
// different handles may call on different threads at once; the string and
// mapping functions never take it.
constexpr unsigned kLiveBucketBits = 10;
_CSetInstance *gLiveBuckets[1u << kLiveBucketBits];
pthread_mutex_t gLiveLock = PTHREAD_MUTEX_INITIALIZER;

_CSetInstance **LiveBucketOf(const void *address)
{
    // Blocks are at least 8-byte aligned: the low bits carry nothing.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address) >> 3);
    return &gLiveBuckets[(key * 0x9E3779B97F4A7C15ull) >> (64 - kLiveBucketBits)];
}

void RegisterLive(_CSetInstance *instance)
{
    pthread_mutex_lock(&gLiveLock);
    _CSetInstance **bucket = LiveBucketOf(instance);
    instance->nextLive = *bucket;
    *bucket = instance;
    pthread_mutex_unlock(&gLiveLock);
}

void UnregisterLive(_CSetInstance *instance)
{
    pthread_mutex_lock(&gLiveLock);
    for (_CSetInstance **link = LiveBucketOf(instance); *link != nullptr; link = &(*link)->nextLive) {
        if (*link == instance) {
            *link = instance->nextLive;
            break;
        }
    }
    pthread_mutex_unlock(&gLiveLock);
}

bool IsLive(const void *address)
{
    pthread_mutex_lock(&gLiveLock);
    const _CSetInstance *entry = *LiveBucketOf(address);
    while (entry != nullptr && entry != address) {
        entry = entry->nextLive;
    }
    pthread_mutex_unlock(&gLiveLock);
    return entry != nullptr;
}

} // namespace

short CharSetInit(_CharSet *handle, _CSetInstance **instanceOut)
{
    // Without a host record the instance could not be handed to any later
    // call, nor destroyed: nothing is created.
    if (handle == nullptr || handle->hostRecord == nullptr) {
        return QLCS_FAILED;
    }
    if (_CSetInstance *existing = HandleInstance(handle)) {
        // Another user of the same instance: the name is not looked at. A
        // word that is no live instance (never cleared, or left over from
        // one destroyed since) is neither read nor written: the host must
        // clear it before the handle can be opened.
        if (!IsLive(existing) || existing->instanceRefs == kMaxRefs) {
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
    RegisterLive(instance);
    *instanceOut = instance;
    return QLCS_OK;
}

short CharSetDestroy(_CharSet *handle, _CSetInstance *instance)
{
    _CSetInstance *current = HandleInstance(handle);
    if (current == nullptr || !IsLive(current)) {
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
    UnregisterLive(current);
    yos_free(current);
    handle->hostRecord->pluginInstance = nullptr;
    return QLCS_OK;
}
