/*
 * qlcs: Japanese conversion and detection functions exported by the plug-in
 * (C linkage). "MapString" calls the two converters for the EUC-JP and
 * Shift-JIS pair; a host may also call them itself. They keep no state; the
 * services object they are given is used for JIS X 0212 characters only and
 * must not be used by another thread meanwhile.
 */
#ifndef QLCS_JAPANESE_H
#define QLCS_JAPANESE_H

#include <qlcs/charset.h>
#include <qlcs/services.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Widens half-width katakana (0x8E k) of a NUL-terminated EUC-JP string to
 * full width in place, merging a following sound mark into the kana; returns
 * the new length. A kana that begins in the last three bytes of the string
 * stays as it is. */
QLCS_EXPORT uint32_t euc_han2zen(unsigned char *string);

/* EUC-JP to Shift-JIS into result->buffer, capacity result->length on entry.
 * input must be writable and NUL-terminated (it is widened in place, and the
 * conversion ends at its first NUL whatever inputLength says). On return
 * length is the bytes written, without the terminator that follows them;
 * excess is 0, or nonzero when the output was cut short. Two bytes of the
 * capacity must stay free (the terminator and one more). Returns 0, 1 (cut
 * short) or -2 (the services failed on a JIS X 0212 character). */
QLCS_EXPORT short _euc2shift(tag_TPYAPIServices *services, _CSetMapOut *result, unsigned char *input,
                             uint32_t inputLength, const unsigned char *widthTable);

/* Shift-JIS to EUC-JP into result->buffer, capacity result->length on entry;
 * input[inputLength] must be readable (a NUL). Half-width katakana are
 * widened. On return length counts the bytes written and the terminator,
 * which is always written when it fits; excess is untouched unless the
 * output was cut short. Returns 0, or 1 when the capacity was too small. */
QLCS_EXPORT short _shift2euc(tag_TPYAPIServices *services, _CSetMapOut *result, unsigned char *input,
                             uint32_t inputLength, const unsigned char *widthTable);

/* Results of detectKanjiCode. */
enum {
    KanjiCodeNone = 1,
    KanjiCodeJis = 2,
    KanjiCodeEuc = 3,
    KanjiCodeSjis = 4,
    KanjiCodeUndecided = 8
};

/* Guesses the encoding of a NUL-terminated Japanese text: one of the
 * KanjiCode values above (KanjiCodeNone for text without Japanese bytes).
 * Reads nothing past the terminator. */
QLCS_EXPORT int32_t detectKanjiCode(const unsigned char *text);

#ifdef __cplusplus
}
#endif

#endif /* QLCS_JAPANESE_H */
