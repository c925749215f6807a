// Internal records of the plug-in: the state behind one host handle and the
// handle's mapping. Never seen by hosts (they hold opaque pointers).
#ifndef QLCS_PLUGIN_INSTANCE_H
#define QLCS_PLUGIN_INSTANCE_H

#include <qlcs/charset.h>
#include <qlcs/services.h>

#include <stdint.h>

// Size of the instance's directory and of the loader's path buffers,
// terminator included.
constexpr unsigned kServicesPathCapacity = 1024;

struct _CSetInstance {
    uint16_t minBytes;                   // fewest bytes per character
    uint16_t maxBytes;                   // most bytes per character; 1 selects single-byte mode
    uint32_t charSetId;                  // CharSetId of the open set
    const unsigned char *widthTable;     // UTF8CharLen for UTF-8, otherwise null
    tag_TPYAPIServices *services;        // own services object; null for UTF-8
    char directory[kServicesPathCapacity]; // where the services library was found
    QLSAFactoryFn factory;               // services factory; null until loaded
    void *library;                       // services library handle; null until loaded
    uintptr_t savedHostWord;             // the handle's hostWord17 before CharSetInit
    _CSetMapping *currentMapping;        // the handle's one mapping, or null
    int16_t instanceRefs;                // CharSetInit calls beyond the first still open
    int16_t mappingRefs;                 // MappingNew calls beyond the first sharing currentMapping
    _CSetInstance *nextLive;             // next live instance in its registry bucket (instance.cpp)
};

// A block of the OS layer's memory kept between calls, with its size.
struct ScratchBlock {
    unsigned char *bytes;
    size_t capacity;
};

struct _CSetMapping {
    uint16_t minBytes;             // of the target set
    uint16_t maxBytes;             // of the target set
    uint32_t charSetId;            // the target's CharSetId
    tag_TPYAPIServices *services;  // own services object, selected to the target
    _CSetInstance *instance;       // the source instance
    // Blocks that MapString reuses from call to call instead of taking fresh
    // ones: the private copy of the input and the plug-in's own output
    // buffer. Each grows to what the largest call so far needed and goes
    // with the mapping.
    ScratchBlock copy;
    ScratchBlock output;
};

// The largest value a 16-bit reference count (of instances and of mappings)
// may reach; one more use fails instead of wrapping the count to a negative
// number.
constexpr int16_t kMaxRefs = 32767;

// A new services object from the instance's loaded library, or null.
inline tag_TPYAPIServices *CreateServices(const _CSetInstance *instance)
{
    return instance->factory(0, 0, instance->directory, 0, QLSA_FACTORY_FLAGS);
}

// The instance of a handle (word 15 of its host record), or null.
inline _CSetInstance *HandleInstance(const _CharSet *handle)
{
    if (handle == nullptr || handle->hostRecord == nullptr) {
        return nullptr;
    }
    return handle->hostRecord->pluginInstance;
}

#endif
