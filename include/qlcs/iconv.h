/* iconv(3) through the qlcs engine: include this header instead of, or
 * after, <iconv.h>, link libqlcs_engine (pkg-config qlcs-engine), and
 * iconv_open, iconv, iconv_close and iconv_t become qlcs_iconv_open,
 * qlcs_iconv, qlcs_iconv_close and qlcs_iconv_t, with iconv's contract:
 *
 *   qlcs_iconv_open(to, from): the names as the engine takes them (IANA,
 *     iconv or the plug-in's own; "" for the locale's character set), `to`
 *     with "//IGNORE" to leave out what does not convert. "//TRANSLIT" is
 *     refused (EINVAL) until the engine transliterates. (qlcs_iconv_t)-1
 *     with errno EINVAL for a name or pair it does not know (or a plug-in
 *     that does not load), ENOMEM without memory.
 *   qlcs_iconv(cd, &in, &in_left, &out, &out_left): converts, moving the
 *     pointers and lowering the counts; (size_t)-1 with errno E2BIG (the
 *     room is full), EILSEQ (*in at a character that is malformed or that
 *     the target cannot hold; with //IGNORE, such characters were left out
 *     and all the input was taken), EINVAL (*in at a character cut off by
 *     the end of the input, left for the next call) or EBADF; else the
 *     number of characters converted irreversibly (0: the engine neither
 *     replaces nor transliterates here). A null `in` (or *in) ends the
 *     input: what the state still owes is written, and the state returns
 *     to the initial one (with a null `out` too, it returns at once).
 *   qlcs_iconv_close(cd): 0, or -1 with EBADF.
 *
 * What differs from glibc's iconv on purpose: the engine's tables
 * (Shift_JIS is code page 932, whose 5C and 7E are ASCII's and which has
 * the NEC and IBM rows; EUC-JP reads the NEC row 13; windows-1252's five
 * unassigned bytes read as the C1 controls of their value), and a
 * byte-order mark at the start of UTF-8, UTF-16LE or UTF-16BE input is
 * dropped, not converted. Sources and targets with a state that spans
 * calls (ISO-2022-JP, UTF-16 with a byte-order mark) are converted as one
 * stream: the engine holds a cut-off character itself rather than giving
 * EINVAL, and E2BIG may leave output owed to the next call; after EILSEQ
 * such a conversion starts again in the initial state. */
#ifndef QLCS_ICONV_H
#define QLCS_ICONV_H

#include <qlcs/engine.h>

#include <iconv.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *qlcs_iconv_t;

QLCS_ENGINE_API qlcs_iconv_t qlcs_iconv_open(const char *tocode, const char *fromcode);
QLCS_ENGINE_API size_t qlcs_iconv(qlcs_iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                  size_t *outbytesleft);
QLCS_ENGINE_API int qlcs_iconv_close(qlcs_iconv_t cd);

#ifdef __cplusplus
}
#endif

#ifndef QLCS_ICONV_NO_MACROS
#define iconv_t qlcs_iconv_t
#define iconv_open qlcs_iconv_open
#define iconv qlcs_iconv
#define iconv_close qlcs_iconv_close
#endif

#endif /* QLCS_ICONV_H */
