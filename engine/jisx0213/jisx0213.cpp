/*
 * Opens converters by name and gives ICU's converters and the ISO-2022-JP-2004 state machine one
 * set of calls. A name is either that machine's, one from the package compiled into the engine, or
 * one left to ICU's own lookup. Codec::Open settles the choice once: a codec it returns holds
 * either an ICU converter or a reader and writer pair, and the other methods branch on whether
 * `icu_` is null. Conversion state lives in whichever was opened, so a text fed in pieces must
 * stay with one codec until Reset.
 */
#include "jisx0213.h"

#include "iso2022jp2004.h"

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
    // A function-local static is initialized once even when threads race here. A failure is kept
    // as well, so later calls return it without trying again.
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
    // The -1 leaves out the terminating NUL, so just the five characters "qlcs-" are compared and
    // whatever follows them still matches.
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

namespace {

const char kIso2022Jp2004[] = "qlcs-iso-2022-jp-2004";

} // namespace

Codec *Codec::Open(const char *name, UErrorCode *status)
{
    if (U_FAILURE(*status)) {
        return nullptr;
    }
    // Owned here so that the early returns free it; the caller owns what release() hands over. The
    // private constructor rules out std::make_unique.
    std::unique_ptr<Codec> codec(new Codec);
    if (strcmp(name, kIso2022Jp2004) == 0) {
        const Iso2022Tables *tables = Iso2022JpTables();
        if (tables == nullptr) {
            *status = U_MISSING_RESOURCE_ERROR;
            return nullptr;
        }
        codec->reader_ = std::make_unique<Iso2022JpReader>(*tables);
        codec->writer_ = std::make_unique<Iso2022JpWriter>(*tables);
        return codec.release();
    }
    codec->icu_ = OpenConverter(name, status);
    return U_SUCCESS(*status) ? codec.release() : nullptr;
}

// Defined here, not in the header, because destroying the unique_ptrs needs the complete reader
// and writer types, which the header only declares.
Codec::~Codec()
{
    if (icu_ != nullptr) {
        ucnv_close(icu_);
    }
}

void Codec::ToUnicode(UChar **target, const UChar *targetLimit, const char **source, const char *sourceLimit,
                      int32_t *offsets, UBool flush, UErrorCode *status)
{
    if (icu_ != nullptr) {
        ucnv_toUnicode(icu_, target, targetLimit, source, sourceLimit, offsets, flush, status);
    } else {
        reader_->ToUnicode(target, targetLimit, source, sourceLimit, offsets, flush, status);
    }
}

void Codec::FromUnicode(char **target, const char *targetLimit, const UChar **source, const UChar *sourceLimit,
                        int32_t *offsets, UBool flush, UErrorCode *status)
{
    // The writer has no way to report offsets, so asking it for them fails before any input is
    // taken.
    if (icu_ != nullptr) {
        ucnv_fromUnicode(icu_, target, targetLimit, source, sourceLimit, offsets, flush, status);
    } else if (offsets != nullptr) {
        *status = U_UNSUPPORTED_ERROR;
    } else {
        writer_->FromUnicode(target, targetLimit, source, sourceLimit, flush, status);
    }
}

int32_t Codec::ToUCountPending(UErrorCode *status) const
{
    return icu_ != nullptr ? ucnv_toUCountPending(icu_, status) : reader_->Pending();
}

int32_t Codec::FromUCountPending(UErrorCode *status) const
{
    return icu_ != nullptr ? ucnv_fromUCountPending(icu_, status) : writer_->Pending();
}

void Codec::GetInvalidChars(char *bytes, int8_t *length, UErrorCode *status) const
{
    if (icu_ != nullptr) {
        ucnv_getInvalidChars(icu_, bytes, length, status);
    } else {
        reader_->InvalidBytes(bytes, length);
    }
}

void Codec::GetInvalidUChars(UChar *units, int8_t *length, UErrorCode *status) const
{
    if (icu_ != nullptr) {
        ucnv_getInvalidUChars(icu_, units, length, status);
    } else {
        writer_->InvalidUnits(units, length);
    }
}

int8_t Codec::GetMaxCharSize() const
{
    // Six is a four-byte escape and a two-byte cell: ESC $ ( Q, then the cell.
    return icu_ != nullptr ? ucnv_getMaxCharSize(icu_) : Iso2022JpWriter::kMostBytes;
}

void Codec::Reset()
{
    if (icu_ != nullptr) {
        ucnv_reset(icu_);
    } else {
        reader_->Reset();
        writer_->Reset();
    }
}

int32_t Codec::ToUChars(UChar *dest, int32_t capacity, const char *src, int32_t length, UErrorCode *status)
{
    if (icu_ != nullptr) {
        return ucnv_toUChars(icu_, dest, capacity, src, length, status);
    }
    if (U_FAILURE(*status)) {
        return 0;
    }
    // Drops whatever set or held bytes an earlier piecewise call left; the second reset does the
    // same after a fault.
    reader_->Reset();
    UChar *out = dest;
    // `src` is this function's own copy, so advancing it does not reach the caller. With flush
    // true, a character cut off at the end is an error, not held.
    reader_->ToUnicode(&out, dest + capacity, &src, src + length, nullptr, true, status);
    reader_->Reset();
    return int32_t(out - dest);
}

int32_t Codec::FromUChars(char *dest, int32_t capacity, const UChar *src, int32_t length, UErrorCode *status)
{
    if (icu_ != nullptr) {
        return ucnv_fromUChars(icu_, dest, capacity, src, length, status);
    }
    if (U_FAILURE(*status)) {
        return 0;
    }
    writer_->Reset();
    char *out = dest;
    // Flushing writes a code point still held for a possible pair and returns the text to ASCII.
    writer_->FromUnicode(&out, dest + capacity, &src, src + length, true, status);
    writer_->Reset();
    return int32_t(out - dest);
}

} // namespace jisx0213
} // namespace qlcs_engine
