// A stand-in for the conversion-services library, loaded by the plug-in from
// its usual place relative to a test base directory. IsLeadByte follows the
// lead bytes of Shift-JIS (id 1) and EUC-JP (id 66), calls no byte of any other
// set a lead byte, and records every call, so that a test can count the calls
// that the string functions make through the descriptor.
#include <qlcs/services.h>

#include <stdlib.h>
#include <string.h>

namespace {

constexpr unsigned kRecordedCalls = 4096;

unsigned gCalls;
unsigned gBytes[kRecordedCalls];

int IsLeadByte(tag_TPYAPIServices *, uintptr_t byte, uint32_t charSetId)
{
    if (gCalls < kRecordedCalls) {
        gBytes[gCalls] = static_cast<unsigned>(byte);
    }
    ++gCalls;
    const unsigned b = static_cast<unsigned>(byte);
    switch (charSetId) {
    case 1: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 66: return b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE);
    default: return 0;
    }
}

int SetCharSet(tag_TPYAPIServices *, uint32_t) { return 1; }

int ConvertString(tag_TPYAPIServices *, uint32_t, ServicesBytes *, ServicesBytes *, int) { return 0; }

void ServicesDestroy(tag_TPYAPIServices *object) { free(object); }

} // namespace

extern "C" {

__attribute__((visibility("default"))) tag_TPYAPIServices *QLSACreateYAPIServicesEx(uintptr_t, uintptr_t,
                                                                                     const char *, uintptr_t,
                                                                                     uintptr_t)
{
    auto *object = static_cast<tag_TPYAPIServices *>(calloc(1, sizeof(tag_TPYAPIServices)));
    if (object != nullptr) {
        object->ServicesDestroy = ServicesDestroy;
        object->ConvertString = ConvertString;
        object->IsLeadByte = IsLeadByte;
        object->SetCharSet = SetCharSet;
    }
    return object;
}

// The bytes asked about since the last RecordingForget, up to `capacity`;
// returns the number of calls.
__attribute__((visibility("default"))) unsigned RecordingCalls(unsigned *bytes, unsigned capacity)
{
    for (unsigned i = 0; i < gCalls && i < capacity && i < kRecordedCalls; ++i) {
        bytes[i] = gBytes[i];
    }
    return gCalls;
}

__attribute__((visibility("default"))) void RecordingForget(void)
{
    gCalls = 0;
    memset(gBytes, 0, sizeof gBytes);
}

} // extern "C"
