// The entry point and the constant interface descriptor.
#include "frame.h"

#include <qlcs/mbstring.h>

namespace {

// constinit: the descriptor is laid down by the compiler; the library runs no
// start-up code to build it.
constinit const _CSetDescriptor kDescriptor = {
    "CharSet",
    {
        {"Multithreading", {.integer = 2}},
        {"MajorVersion", {.integer = 1}},
        {"MinorVersion", {.integer = 0}},
        {"Name", {.string = "QuorlinCharset"}},
        {"Copyright", {.string = "Copyright (c) 2026 The qlcs authors"}},
        {"APIVersion", {.integer = 17}},
        {"CharSetInit", {.charSetInit = CharSetInit}},
        {"CharSetDestroy", {.charSetDestroy = CharSetDestroy}},
        {"MappingNew", {.mappingNew = MappingNew}},
        {"MapExpFactor", {.mapExpFactor = MapExpFactor}},
        {"MapInit", {.mapInit = MapInit}},
        {"MapString", {.mapString = MapString}},
        {"MapStringFree", {.mapStringFree = MapStringFree}},
        {"MapFree", {.mapFree = MapFree}},
        {"MappingDestroy", {.mappingDestroy = MappingDestroy}},
        {"strncpy", {.strncpyFn = QLCSStrncpy}},
        {"strncat", {.strncatFn = QLCSStrncat}},
        {"strchr", {.strchrFn = QLCSStrchr}},
        {"strrchr", {.strrchrFn = QLCSStrrchr}},
        {"nextchar", {.nextChar = QLCSNextChar}},
        {"currchar", {.currChar = QLCSCurrChar}},
        {"charlen", {.charlen = QLCSCharlen}},
        {"charncpy", {.charncpy = QLCSCharncpy}},
        {"charncat", {.charncat = QLCSCharncat}},
        {"charcat", {.charcat = QLCSCharcat}},
    },
    nullptr,
};

} // namespace

// Hands out the address of the one static descriptor, so repeated calls give the same pointer and
// the caller has nothing to release. The slot is written without a check and must not be null. C
// linkage keeps the symbol's name plain for lookup by name. Each entry's value is a union, so a
// reader picks the member by the entry's name: APIVersion is read as the integer 17, MapString as
// a function pointer.
extern "C" short qlcs(const _CSetDescriptor **slot)
{
    *slot = &kDescriptor;
    // Nothing before this can report an error, so a caller that gets a result also has the slot
    // filled.
    return QLCS_OK;
}
