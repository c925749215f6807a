#include "jisx0213.h"

#include <unicode/udata.h>

#include <stddef.h>
#include <string.h>

namespace qlcs_engine {
namespace jisx0213 {

extern const unsigned char kPackage[];
extern const size_t kPackageSize;

namespace {

// The package's name as ICU knows it: its items are "qlcs_jisx0213/NAME.cnv".
const char kPackageName[] = "qlcs_jisx0213";
const char kPrefix[] = "qlcs-";

// Hands the compiled-in package to ICU once per process; ICU reads it in
// place (it stays for the life of the program).
UErrorCode RegisterPackage()
{
    static const UErrorCode registered = [] {
        UErrorCode status = U_ZERO_ERROR;
        udata_setAppData(kPackageName, kPackage, &status);
        // A package of this name set before (another copy of the engine in
        // the process) holds the same converters.
        return status == U_USING_DEFAULT_WARNING ? U_ZERO_ERROR : status;
    }();
    return registered;
}

} // namespace

UConverter *OpenConverter(const char *name, UErrorCode *status)
{
    if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) {
        return ucnv_open(name, status);
    }
    const UErrorCode registered = RegisterPackage();
    if (U_FAILURE(registered)) {
        *status = registered;
        return nullptr;
    }
    return ucnv_openPackage(kPackageName, name, status);
}

} // namespace jisx0213
} // namespace qlcs_engine
