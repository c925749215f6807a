// A services library for qlconv's error tests: it converts by copying the
// input, except that it fails on any input that holds a '!', as a services
// library that cannot convert something would.
#include <qlcs/services.h>

#include <stdlib.h>
#include <string.h>

namespace {

void Destroy(tag_TPYAPIServices *object) { free(object); }

int Convert(tag_TPYAPIServices *, uint32_t, ServicesBytes *input, ServicesBytes *output, int)
{
    if (memchr(input->bytes, '!', input->length) != nullptr || input->length > output->length) {
        return 0;
    }
    memcpy(output->bytes, input->bytes, input->length);
    output->length = input->length;
    return 1;
}

int IsLead(tag_TPYAPIServices *, uintptr_t, uint32_t) { return 0; }
int Select(tag_TPYAPIServices *, uint32_t) { return 1; }

} // namespace

extern "C" __attribute__((visibility("default"))) tag_TPYAPIServices *
QLSACreateYAPIServicesEx(uintptr_t, uintptr_t, const char *, uintptr_t, uintptr_t)
{
    auto *object = static_cast<tag_TPYAPIServices *>(calloc(1, sizeof(tag_TPYAPIServices)));
    if (object != nullptr) {
        object->ServicesDestroy = Destroy;
        object->ConvertString = Convert;
        object->IsLeadByte = IsLead;
        object->SetCharSet = Select;
    }
    return object;
}
