// A services library for what the real services never do, for the tests of
// hosts (host.hpp, qlconv): it copies the input but fails on any input that
// holds a '!', as services that cannot convert something would, and writes
// every '+' as 64 of them, more than any expansion factor allows for,
// answering in a buffer of its own when the result does not fit, as the
// services contract permits.
#include <qlcs/services.h>

#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kPlusWidth = 64;

struct Object {
    tag_TPYAPIServices words;
    unsigned char *own; // the buffer of the last result that did not fit
};

void Destroy(tag_TPYAPIServices *object)
{
    free(reinterpret_cast<Object *>(object)->own);
    free(object);
}

int Convert(tag_TPYAPIServices *services, uint32_t, ServicesBytes *input, ServicesBytes *output, int)
{
    if (input->length != 0 && memchr(input->bytes, '!', input->length) != nullptr) {
        return 0;
    }
    size_t length = 0;
    for (uint32_t i = 0; i < input->length; ++i) {
        length += input->bytes[i] == '+' ? kPlusWidth : 1;
    }
    unsigned char *into = output->bytes;
    if (length > output->length) {
        Object *object = reinterpret_cast<Object *>(services);
        free(object->own);
        object->own = static_cast<unsigned char *>(malloc(length == 0 ? 1 : length));
        if (object->own == nullptr) {
            return 0;
        }
        into = object->own;
    }
    size_t at = 0;
    for (uint32_t i = 0; i < input->length; ++i) {
        const size_t count = input->bytes[i] == '+' ? kPlusWidth : 1;
        memset(into + at, input->bytes[i], count);
        at += count;
    }
    output->bytes = into;
    output->length = uint32_t(length);
    return 1;
}

int IsLead(tag_TPYAPIServices *, uintptr_t, uint32_t) { return 0; }
int Select(tag_TPYAPIServices *, uint32_t) { return 1; }

} // namespace

extern "C" __attribute__((visibility("default"))) tag_TPYAPIServices *
QLSACreateYAPIServicesEx(uintptr_t, uintptr_t, const char *, uintptr_t, uintptr_t)
{
    auto *object = static_cast<Object *>(calloc(1, sizeof(Object)));
    if (object == nullptr) {
        return nullptr;
    }
    object->words.ServicesDestroy = Destroy;
    object->words.ConvertString = Convert;
    object->words.IsLeadByte = IsLead;
    object->words.SetCharSet = Select;
    return &object->words;
}
