// The JIS X 0213 converters compiled into the engine (EUC-JIS-2004 and
// Shift_JIS-2004, built from Python's codecs with ICU's makeconv), opened
// as ICU opens its own, and ISO-2022-JP-2004, converted by a state machine
// of our own over their tables behind the same calls (Codec).
#ifndef QLCS_ENGINE_JISX0213_JISX0213_H
#define QLCS_ENGINE_JISX0213_JISX0213_H

#include <unicode/ucnv.h>

#include <memory>

namespace qlcs_engine {
namespace jisx0213 {

// ICU's converter `name`, or the compiled-in one when `name` is one of
// theirs ("qlcs-euc-jis-2004", "qlcs-shift-jis-2004"). As ucnv_open: null
// with *status set when it cannot be opened.
UConverter *OpenConverter(const char *name, UErrorCode *status);

class Iso2022JpReader;
class Iso2022JpWriter;

// An ICU converter, or ISO-2022-JP-2004's reader and writer
// ("qlcs-iso-2022-jp-2004"), each call as ICU's of the same name.
class Codec {
public:
    // Null with *status set when `name` cannot be opened.
    static Codec *Open(const char *name, UErrorCode *status);
    ~Codec();
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;

    // ICU's converter, or null for one of ours (whose faults always stop a
    // call, as ICU's do with UCNV_TO_U_CALLBACK_STOP).
    UConverter *icu() const { return icu_; }
    // ISO-2022-JP-2004's reader, or null.
    Iso2022JpReader *reader() const { return reader_.get(); }

    void ToUnicode(UChar **target, const UChar *targetLimit, const char **source, const char *sourceLimit,
                   int32_t *offsets, UBool flush, UErrorCode *status);
    // `offsets` must be null for ours.
    void FromUnicode(char **target, const char *targetLimit, const UChar **source, const UChar *sourceLimit,
                     int32_t *offsets, UBool flush, UErrorCode *status);
    int32_t ToUCountPending(UErrorCode *status) const;
    int32_t FromUCountPending(UErrorCode *status) const;
    void GetInvalidChars(char *bytes, int8_t *length, UErrorCode *status) const;
    void GetInvalidUChars(UChar *units, int8_t *length, UErrorCode *status) const;
    int8_t GetMaxCharSize() const;
    void Reset();
    // Whole texts, from the initial state, the converter reset after.
    int32_t ToUChars(UChar *dest, int32_t capacity, const char *src, int32_t length, UErrorCode *status);
    int32_t FromUChars(char *dest, int32_t capacity, const UChar *src, int32_t length, UErrorCode *status);

private:
    Codec() = default;
    UConverter *icu_ = nullptr;
    std::unique_ptr<Iso2022JpReader> reader_;
    std::unique_ptr<Iso2022JpWriter> writer_;
};

} // namespace jisx0213
} // namespace qlcs_engine

#endif // QLCS_ENGINE_JISX0213_JISX0213_H
