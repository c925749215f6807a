// qlutil: the factory and the object's other contract functions.
#include "tables/lead_bytes.h"
#include "qlutil_ext.h"
#include "services_object.h"
#include "tables/tables.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>

namespace qlutil {
namespace {

std::atomic<intptr_t> gLiveObjects{0};

intptr_t LiveObjects()
{
    return gLiveObjects.load(std::memory_order_relaxed);
}

void ServicesDestroy(tag_TPYAPIServices *services)
{
    if (!services) {
        return;
    }
    ServicesObject &object = Self(services);
    CloseConverters(object);
    free(object.ownBuffer);
    free(object.directory);
    free(&object);
    gLiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

// A set the library does not know, or JIS X 0212 (a source only), leaves the
// object without a target: conversions then fail until a known set is chosen.
int SetCharSet(tag_TPYAPIServices *services, uint32_t charSetId)
{
    if (!services) {
        return 0;
    }
    ServicesObject &object = Self(services);
    const bool known =
        charSetId != QLCS_CHARSET_JIS_X0212 && !IsLmbcsTargetId(charSetId) && SlotOf(charSetId, 0) >= 0;
    object.targetId = known ? charSetId : 0;
    return known;
}

int LmbcsTargetGroup(void *services, uint32_t group)
{
    if (!services) {
        return 0;
    }
    ServicesObject &object = Self(static_cast<tag_TPYAPIServices *>(services));
    if (object.targetId != QLCS_CHARSET_LMBCS && !IsLmbcsTargetId(object.targetId)) {
        return 0;
    }
    const int slot = LmbcsSlotOf(group);
    object.targetId = slot >= 0 ? LmbcsTargetId(slot) : 0;
    return slot >= 0;
}

int IsLeadByte(tag_TPYAPIServices *services, uintptr_t byte, uint32_t charSetId)
{
    if (byte > 0xFF) {
        return 0;
    }
    if (charSetId == QLCS_CHARSET_JIS_X0212) {
        return IsJisX0212LeadByte(static_cast<unsigned>(byte));
    }
    const uint32_t group = services ? services->lmbcsGroup : 0;
    const int slot = SlotOf(charSetId, group);
    return slot < 0 ? 0 : IsLeadByteOfSlot(slot, static_cast<unsigned>(byte));
}

void IcuOnly(void *services, int icuOnly)
{
    if (services) {
        Self(static_cast<tag_TPYAPIServices *>(services)).icuOnly = icuOnly != 0;
    }
}

int TableStats(uint32_t charSetId, size_t *bytes, uint64_t *buildNanoseconds)
{
    const int slot = charSetId == QLCS_CHARSET_JIS_X0212 ? -1 : SlotOf(charSetId, 0);
    const SetTables *tables = slot < 0 ? nullptr : TablesOf(slot);
    if (!tables) {
        return 0;
    }
    if (bytes) {
        *bytes = tables->bytes;
    }
    if (buildNanoseconds) {
        *buildNanoseconds = tables->buildNanoseconds;
    }
    return 1;
}

char *CopyDirectory(const char *directory)
{
    const size_t length = directory ? strlen(directory) : 0;
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy) {
        if (length) {
            memcpy(copy, directory, length);
        }
        copy[length] = '\0';
    }
    return copy;
}

} // namespace
} // namespace qlutil

// The other arguments carry nothing for this library. Every word of the
// object that is not one of the contract's functions starts as zero, so
// lmbcsGroup is 0 until the plug-in writes a group.
extern "C" __attribute__((visibility("default"))) tag_TPYAPIServices *
QLSACreateYAPIServicesEx(uintptr_t, uintptr_t, const char *directory, uintptr_t, uintptr_t)
{
    using namespace qlutil;
    ServicesObject *object = static_cast<ServicesObject *>(calloc(1, sizeof(ServicesObject)));
    if (!object) {
        return nullptr;
    }
    object->directory = CopyDirectory(directory);
    if (!object->directory) {
        free(object);
        return nullptr;
    }
    tag_TPYAPIServices &services = object->services;
    services.words0to31[QLUTIL_WORD_LIVE_OBJECTS] = reinterpret_cast<void *>(&LiveObjects);
    services.words0to31[QLUTIL_WORD_ICU_ONLY] = reinterpret_cast<void *>(&IcuOnly);
    services.words0to31[QLUTIL_WORD_TABLE_STATS] = reinterpret_cast<void *>(&TableStats);
    services.words0to31[QLUTIL_WORD_LMBCS_TARGET_GROUP] = reinterpret_cast<void *>(&LmbcsTargetGroup);
    services.words0to31[QLUTIL_WORD_PUBLISH_HOOK] = reinterpret_cast<void *>(&SetPublishHook);
    // Every route reads exactly `length` input bytes and writes its output
    // without relying on a cleared target (tests/plugin/frame_test.cpp shows
    // it route by route): "MapString" may skip its copy and its clearing.
    services.words0to31[QLUTIL_WORD_MAGIC] = reinterpret_cast<void *>(QLUTIL_MAGIC);
    services.words0to31[QLUTIL_WORD_FRAME_FLAGS] =
        reinterpret_cast<void *>(QLUTIL_FRAME_READS_INPUT_AS_GIVEN | QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET);
    services.ServicesDestroy = ServicesDestroy;
    services.ConvertString = ConvertString;
    services.IsLeadByte = IsLeadByte;
    services.SetCharSet = SetCharSet;
    gLiveObjects.fetch_add(1, std::memory_order_relaxed);
    return &services;
}
