/*
 * qlcs: Japanese conversion and detection functions exported by the plug-in
 * (C linkage).
 */
#ifndef QLCS_JAPANESE_H
#define QLCS_JAPANESE_H

#include <qlcs/charset.h>
#include <qlcs/services.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Widens half-width katakana of a NUL-terminated EUC-JP string in place;
 * returns the new length. */
QLCS_EXPORT uint32_t euc_han2zen(unsigned char *string);

/* EUC-JP to Shift-JIS into result->buffer, capacity result->length on entry.
 * input must be writable and NUL-terminated (it is widened in place).
 * Returns 0, 1 (cut short) or -2 (the services failed). */
QLCS_EXPORT short _euc2shift(tag_TPYAPIServices *services, _CSetMapOut *result, unsigned char *input,
                             uint32_t inputLength, const unsigned char *widthTable);

/* Shift-JIS to EUC-JP into result->buffer, capacity result->length on entry;
 * input[inputLength] must be readable (a NUL). Returns 0, or 1 when the
 * capacity was too small. */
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

/* Guesses the encoding of a NUL-terminated Japanese text. */
QLCS_EXPORT int32_t detectKanjiCode(const unsigned char *text);

#ifdef __cplusplus
}
#endif

#endif /* QLCS_JAPANESE_H */
