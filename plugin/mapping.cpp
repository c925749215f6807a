// Mappings: the handle's one shared conversion into a target character set.
#include "frame.h"
#include "name_table.h"

#include <qlcs/yose.h>
#include <services/qlutil_ext.h>

namespace {

// Handed out by MapInit; the plug-in never reads or writes it. Not const, so
// that a host writing through the slot is not stopped by read-only memory.
uint32_t sharedZeroWord = 0;

// An LMBCS target writes the group its name selects ("lmbcs_16" Japanese,
// ...). The contract's one lmbcsGroup word names the source's group, so our
// services take the target's group through a word of their own; false when
// they cannot write that group, so that the mapping is refused rather than
// writing another group. Anyone else's services get today's single word.
bool SelectLmbcsTargetGroup(tag_TPYAPIServices *services, const char *targetName)
{
    if (!IsOurServices(services)) {
        return true;
    }
    uint32_t group = LmbcsGroupOf(targetName);
    // "lmbcs_20" (the Unicode group) has no converter of its own and is read
    // as the default group, lmbcs_1's; it writes that group too, so that what
    // it writes reads back as the same text.
    if (group == QLCS_CHARSET_UTF16) {
        group = QLCS_CHARSET_IBM_850;
    }
    return QlutilLmbcsTargetGroupOf(services)(services, group) != 0;
}

} // namespace

bool IsOurServices(const tag_TPYAPIServices *services)
{
    return reinterpret_cast<uintptr_t>(services->words0to31[QLUTIL_WORD_MAGIC]) == QLUTIL_MAGIC;
}

short MappingNew(_CharSet *handle, const char *targetName, _CSetMapping **mappingOut)
{
    // Both paths hand the mapping out through the slot.
    if (mappingOut == nullptr) {
        return QLCS_FAILED;
    }
    uint16_t minBytes = 0;
    uint16_t maxBytes = 0;
    const uint32_t charSetId = LookupCharSet(targetName, &minBytes, &maxBytes);

    _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr) {
        return QLCS_FAILED;
    }
    if (instance->currentMapping != nullptr) {
        // Every later request shares the existing mapping, whatever it names.
        if (instance->mappingRefs == kMaxRefs) {
            return QLCS_FAILED;
        }
        *mappingOut = instance->currentMapping;
        ++instance->mappingRefs;
        return QLCS_OK;
    }
    if (charSetId == 0) {
        return QLCS_FAILED;
    }

    auto *mapping = static_cast<_CSetMapping *>(yos_malloc(sizeof(_CSetMapping)));
    if (mapping == nullptr) {
        return QLCS_FAILED;
    }
    // A UTF-8 instance loads the services for its first mapping; the library
    // then stays with the instance until it is destroyed.
    if (instance->factory == nullptr && LoadServices(handle, instance) != QLCS_OK) {
        yos_free(mapping);
        return QLCS_FAILED;
    }
    mapping->services = CreateServices(instance);
    if (mapping->services == nullptr) {
        yos_free(mapping);
        return QLCS_FAILED;
    }
    mapping->services->SetCharSet(mapping->services, charSetId);
    if (charSetId == QLCS_CHARSET_LMBCS && !SelectLmbcsTargetGroup(mapping->services, targetName)) {
        mapping->services->ServicesDestroy(mapping->services);
        yos_free(mapping);
        return QLCS_FAILED;
    }
    mapping->charSetId = charSetId;
    mapping->minBytes = minBytes;
    mapping->maxBytes = maxBytes;
    mapping->instance = instance;
    mapping->copy = ScratchBlock{nullptr, 0};
    mapping->output = ScratchBlock{nullptr, 0};

    *mappingOut = mapping;
    instance->currentMapping = mapping;
    instance->mappingRefs = 0;
    return QLCS_OK;
}

short MappingDestroy(_CharSet *handle, _CSetMapping *mapping)
{
    _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr) {
        return QLCS_FAILED;
    }
    if (instance->mappingRefs != 0) {
        --instance->mappingRefs;
        return QLCS_OK;
    }
    if (mapping == nullptr) {
        return QLCS_OK; // nothing to destroy
    }
    // Only the instance's own mapping is ever read or released: a pointer
    // destroyed before, or one from another handle, is refused untouched.
    if (mapping != instance->currentMapping) {
        return QLCS_FAILED;
    }
    ReleaseMapping(instance);
    return QLCS_OK;
}

void ReleaseMapping(_CSetInstance *instance)
{
    _CSetMapping *mapping = instance->currentMapping;
    if (mapping == nullptr) {
        return;
    }
    if (mapping->services != nullptr && mapping->services->ServicesDestroy != nullptr) {
        mapping->services->ServicesDestroy(mapping->services);
    }
    yos_free(mapping->copy.bytes);
    yos_free(mapping->output.bytes);
    yos_free(mapping);
    instance->currentMapping = nullptr;
    instance->mappingRefs = 0;
}

unsigned char *ScratchOf(ScratchBlock *block, size_t bytes)
{
    if (block->capacity >= bytes && block->bytes != nullptr) {
        return block->bytes;
    }
    // Taken before the old one goes, so that a failure leaves it in place.
    auto *fresh = static_cast<unsigned char *>(yos_malloc(bytes != 0 ? bytes : 1));
    if (fresh == nullptr) {
        return nullptr;
    }
    yos_free(block->bytes);
    block->bytes = fresh;
    block->capacity = bytes;
    return fresh;
}

short MapExpFactor(_CharSet *handle, _CSetMapping *mapping, uint16_t *factorOut)
{
    // Only the handle's own current mapping is ever read: one destroyed
    // since, one of a handle destroyed since, or another handle's is refused
    // untouched, as "MapString" refuses it.
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || mapping == nullptr || factorOut == nullptr || mapping != instance->currentMapping) {
        return QLCS_FAILED;
    }
    const int16_t targetMost = int16_t(mapping->maxBytes);
    const int16_t sourceFewest = int16_t(mapping->instance->minBytes);
    uint16_t factor = 1;
    if (targetMost > sourceFewest) {
        // Rounded up, unless the fraction is below one tenth.
        const double quotient = double(targetMost) / double(sourceFewest);
        const int whole = int(quotient);
        const int tenths = int(quotient * 10.0);
        factor = uint16_t(tenths > 10 * whole ? whole + 1 : whole);
    }
    *factorOut = factor;
    return QLCS_OK;
}

short MapInit(_CharSet *, _CSetMapping *, void **slot)
{
    if (slot == nullptr) {
        return QLCS_FAILED;
    }
    *slot = &sharedZeroWord;
    return QLCS_OK;
}

short MapFree(_CharSet *, void *)
{
    return QLCS_OK;
}
