/*
 * qlcs: multibyte string functions and width tables exported by the plug-in.
 *
 * The string functions are also reached through the descriptor ("strncpy",
 * "charlen", ...). Their exported symbols have C++ linkage, so that the symbol
 * names carry the argument types; C hosts reach them through the descriptor.
 * The width tables are plain data with C linkage: 256 entries each, the byte
 * count of a character by its first byte, 0 where no character begins.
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

/* Copy/append, limits in bytes cut back to whole characters. */
QLCS_EXPORT short QLCSStrncpy(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
QLCS_EXPORT short QLCSStrncat(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
/* Copy/append, limits in characters. QLCSCharncpy returns the bytes copied. */
QLCS_EXPORT short QLCSCharncpy(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
QLCS_EXPORT short QLCSCharncat(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
/* Appends one character given by its code; reached only through "charcat". */
short QLCSCharcat(_CharSet *handle, unsigned char *s, uint32_t code);
/* Searches by character code; *found is null when there is no match. */
QLCS_EXPORT short QLCSStrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
QLCS_EXPORT short QLCSStrrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
/* Number of characters. */
QLCS_EXPORT short QLCSCharlen(_CharSet *handle, unsigned char *s, unsigned int *count);
/* Iteration: width of the character at it->position, 0 at the end, -2 cut short. */
QLCS_EXPORT short QLCSNextChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
QLCS_EXPORT short QLCSCurrChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
#endif /* __cplusplus */

#endif /* QLCS_MBSTRING_H */
