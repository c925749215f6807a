/*
 * qlcs: multibyte string functions and width tables exported by the plug-in.
 *
 * The string functions are also reached through the descriptor ("strncpy",
 * "charlen", ...). Their exported symbols have C++ linkage, so that the symbol
 * names carry the argument types; C hosts reach them through the descriptor.
 * The width tables are plain data with C linkage: 256 entries each, the byte
 * count of a character by its first byte, 0 where no character begins.
 *
 * What every string function shares:
 *  - The handle must be open ("CharSetInit" done and the instance stored);
 *    on a handle without an instance, or given a null string, destination,
 *    iterator (or iterator string) or out parameter, each returns
 *    QLCS_FAILED and writes nothing. They keep no state and write only their destination, out
 *    parameter or iterator, so they follow the one-handle-per-thread rule
 *    of the descriptor functions and nothing more.
 *  - Strings are NUL-terminated; a character is never split. A pointer
 *    argument without const that is a source (src of "charncpy"/"charncat",
 *    the string of a search, "charlen" or an iterator) is only read: the
 *    signatures are fixed as they are.
 *  - A character code is the bytes of one character as an unsigned 32-bit
 *    number, first byte most significant: UTF-8 "テ" (E3 83 86) is 0xE38386,
 *    Shift-JIS "あ" (82 A0) is 0x82A0, "A" is 0x41. Searches compare codes
 *    formed this way, the iteration functions return them and "charcat"
 *    writes them back as the same bytes.
 *  - Character widths: UTF-8 by its lead byte; every other multibyte set by
 *    the conversion services' lead-byte test; sets of one byte per
 *    character byte by byte (then only the low 8 bits of a code count, and
 *    the character limits below are byte limits).
 */
#ifndef QLCS_MBSTRING_H
#define QLCS_MBSTRING_H

#include <qlcs/charset.h>

#ifdef __cplusplus
extern "C" {
#endif

QLCS_EXPORT extern unsigned char UTF8CharLen[256];
QLCS_EXPORT extern unsigned char EUCCharLen[256];
QLCS_EXPORT extern unsigned char SJISCharLen[256];
QLCS_EXPORT extern unsigned char KRCharLen[256];
QLCS_EXPORT extern unsigned char SCNCharLen[256];
QLCS_EXPORT extern unsigned char TdCNCharLen[256];

#ifdef __cplusplus
} /* extern "C" */

/* Copy/append, limits in bytes cut back to whole characters.
 * QLCSStrncpy: n is the size of dest. A source shorter than n arrives whole
 * and terminated, the rest of the n bytes zeroed; otherwise dest gets the
 * whole characters that fit in n bytes, unterminated, and its later bytes
 * stay as they were. QLCSStrncat: appends the whole characters within the
 * first n bytes of src and a NUL; dest needs strlen(dest) + n + 1 bytes.
 * Both return 0. */
QLCS_EXPORT short QLCSStrncpy(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
QLCS_EXPORT short QLCSStrncat(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
/* Copy/append, limits in characters. QLCSCharncpy copies the first m
 * characters without a terminator (a last character cut short by src's
 * terminator gets its missing bytes as zeros) and returns their byte count,
 * 32767 for any larger count. QLCSCharncat appends them and a NUL, and
 * returns 0. */
QLCS_EXPORT short QLCSCharncpy(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
QLCS_EXPORT short QLCSCharncat(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
/* Appends one character given by its code, and a NUL; reached only through
 * "charcat". Zero bytes of the code are skipped; at most 4 bytes (the set's
 * widest character, if narrower) are written, so s needs strlen(s) + 5 bytes. */
short QLCSCharcat(_CharSet *handle, unsigned char *s, uint32_t code);
/* Searches by character code; *found is the first (last) character with that
 * code, or null when there is none. Code 0 finds the terminator. A last
 * character cut short by the terminator never matches. Return 0. */
QLCS_EXPORT short QLCSStrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
QLCS_EXPORT short QLCSStrrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
/* Number of characters in *count; a last character cut short by the
 * terminator counts as one. Returns 0. */
QLCS_EXPORT short QLCSCharlen(_CharSet *handle, unsigned char *s, unsigned int *count);
/* Iteration: the code of the character at it->position in *code, and its
 * width (1 to 6) as the result; 0 at the terminator; QLCS_FAILED (-2) for a
 * character cut short by the terminator. QLCSNextChar then moves position
 * past it (onto the terminator when cut short, so that the next call
 * returns 0); QLCSCurrChar leaves position alone. Walking a string with
 * QLCSNextChar costs one step per character. */
QLCS_EXPORT short QLCSNextChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
QLCS_EXPORT short QLCSCurrChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
#endif /* __cplusplus */

#endif /* QLCS_MBSTRING_H */
