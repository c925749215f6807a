// The recording services double: see double.h.
#include "double.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Stands in for the services library: the factory hands out objects whose function pointers lead
// to the functions here, and each call is recorded before it acts. One `state` is shared by all
// objects; a test reaches it through qlsa_double_control to choose failures and outputs beforehand
// and to read the log afterwards. Nothing locks it, so calls must not overlap.
QlsaDouble state;

// `words` has to stay the first member: the plug-in holds a pointer to it, and the functions below
// cast that pointer back to the whole object.
struct DoubleObject {
    tag_TPYAPIServices words; // the layout the plug-in reads
    unsigned char own[QLSA_DOUBLE_OWN_BUFFER];
    uint32_t selected;
};

// Counts go on rising after the log is full, but then the result is null, so callers check it
// before filling in details.
QlsaDoubleCall *Record(int kind, const void *object)
{
    ++state.counts[kind];
    const int index = state.callCount++;
    if (index >= QLSA_DOUBLE_MAX_CALLS) {
        return nullptr;
    }
    QlsaDoubleCall *call = &state.calls[index];
    memset(call, 0, sizeof *call);
    call->kind = kind;
    call->object = object;
    if (object != nullptr) {
        call->lmbcsGroup = static_cast<const tag_TPYAPIServices *>(object)->lmbcsGroup;
    }
    return call;
}

// Text beyond QLSA_DOUBLE_TEXT bytes is cut off and no terminator is added, so readers go by
// textLength. Null bytes leave the length at 0.
void Keep(QlsaDoubleCall *call, const void *bytes, size_t length)
{
    if (bytes == nullptr) {
        return;
    }
    const size_t kept = length < QLSA_DOUBLE_TEXT ? length : QLSA_DOUBLE_TEXT;
    memcpy(call->text, bytes, kept);
    call->textLength = uint32_t(kept);
}

void Destroy(tag_TPYAPIServices *object)
{
    // Recording comes before the free because it reads lmbcsGroup from the object.
    Record(QlsaCallServicesDestroy, object);
    --state.liveObjects;
    free(object);
}

int Convert(tag_TPYAPIServices *object, uint32_t sourceCharSetId, ServicesBytes *input, ServicesBytes *output,
            int replacement)
{
    if (QlsaDoubleCall *call = Record(QlsaCallConvertString, object)) {
        call->args[0] = sourceCharSetId;
        call->args[1] = uintptr_t(input);
        call->args[2] = uintptr_t(output);
        call->args[3] = uintptr_t(replacement);
        // Lengths and addresses are noted now, because the conversion below overwrites the
        // output's fields.
        call->inputLength = input->length;
        call->inputAddress = input->bytes;
        call->outputAddress = output->bytes;
        call->outputCapacity = output->length;
        Keep(call, input->bytes, input->length);
        // This reads one byte past the stated length, so the input must have that byte readable.
        call->inputTerminated = input->bytes != nullptr && input->bytes[input->length] == 0;
        // Starts true for any buffer and turns false at the first byte that is not zero; an empty
        // buffer counts as cleared.
        call->outputCleared = output->bytes != nullptr;
        for (uint32_t i = 0; call->outputCleared && i < output->length; ++i) {
            call->outputCleared = output->bytes[i] == 0;
        }
    }
    if (state.failConvert) {
        return 0;
    }
    auto *self = reinterpret_cast<DoubleObject *>(object);
    switch (state.convertMode) {
    case QlsaConvertIntoCaller: {
        const uint32_t room = output->length < QLSA_DOUBLE_OWN_BUFFER ? output->length : QLSA_DOUBLE_OWN_BUFFER;
        // The reported length may exceed what is copied: with room for 8 and a reported length of
        // 20, 8 bytes are written and 20 is returned.
        const uint32_t written = state.reportedLength < room ? state.reportedLength : room;
        memcpy(output->bytes, state.output, written);
        output->length = state.reportedLength;
        return 1;
    }
    case QlsaConvertIntoOwn:
        memcpy(self->own, state.output, sizeof self->own);
        output->bytes = self->own;
        output->length = state.reportedLength;
        return 1;
    case QlsaConvertNullAddress:
        output->bytes = nullptr;
        output->length = state.reportedLength;
        return 1;
    default:
        // By default the text comes back unchanged, in the caller's buffer if it fits. If not,
        // output->bytes is pointed at the object's own buffer, which lives only as long as the
        // object.
        if (input->length <= output->length && output->bytes != nullptr) {
            memcpy(output->bytes, input->bytes, input->length);
        } else {
            const uint32_t kept = input->length < sizeof self->own ? input->length : uint32_t(sizeof self->own);
            memcpy(self->own, input->bytes, kept);
            output->bytes = self->own;
        }
        output->length = input->length;
        return 1;
    }
}

int IsLeadByte(tag_TPYAPIServices *object, uintptr_t byte, uint32_t charSetId)
{
    if (QlsaDoubleCall *call = Record(QlsaCallIsLeadByte, object)) {
        call->args[0] = byte;
        call->args[1] = charSetId;
    }
    // The mask keeps the index within 256 entries, while the log above keeps the argument as it
    // was passed.
    return state.leadBytes[byte & 0xFF];
}

int SetCharSet(tag_TPYAPIServices *object, uint32_t charSetId)
{
    if (QlsaDoubleCall *call = Record(QlsaCallSetCharSet, object)) {
        call->args[0] = charSetId;
    }
    reinterpret_cast<DoubleObject *>(object)->selected = charSetId;
    return 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) QlsaDouble *qlsa_double_control(void)
{
    return &state;
}

// The variant without the factory exports the same function under another
// name, so that the plug-in's lookup of the factory finds nothing.
#ifdef QLSA_DOUBLE_WITHOUT_FACTORY
#define QLSA_DOUBLE_FACTORY qlsa_double_not_the_factory
#else
#define QLSA_DOUBLE_FACTORY QLSACreateYAPIServicesEx
#endif

__attribute__((visibility("default"))) tag_TPYAPIServices *QLSA_DOUBLE_FACTORY(uintptr_t a, uintptr_t b,
                                                                             const char *directory, uintptr_t d,
                                                                             uintptr_t flags)
{
    QlsaDoubleCall *call = Record(QlsaCallFactory, nullptr);
    if (call != nullptr) {
        call->args[0] = a;
        call->args[1] = b;
        call->args[2] = uintptr_t(directory);
        call->args[3] = d;
        call->args[4] = flags;
        // The extra 1 keeps the terminator in the log, so an empty directory, length 1, differs
        // from a null one, length 0.
        Keep(call, directory, directory != nullptr ? strlen(directory) + 1 : 0);
    }
    if (state.failFactory) {
        return nullptr;
    }
    auto *self = static_cast<DoubleObject *>(calloc(1, sizeof(DoubleObject)));
    if (self == nullptr) {
        return nullptr;
    }
    self->words.ServicesDestroy = Destroy;
    self->words.ConvertString = Convert;
    self->words.IsLeadByte = IsLeadByte;
    self->words.SetCharSet = SetCharSet;
    ++state.liveObjects;
    // The object exists only now, so its address is added to the record late; after a failed
    // factory call it stays null.
    if (call != nullptr) {
        call->object = self;
    }
    return &self->words;
}

} // extern "C"
