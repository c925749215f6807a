/*
 * qlcs: records shared between a host and the character-set plug-in.
 *
 * Every record here is an array of pointer-sized words: field k starts at
 * byte offset k * sizeof(void *). A field narrower than a word occupies the
 * first bytes of its word; the rest of that word is padding that neither side
 * reads or writes. The static assertions at the end hold this layout on the
 * 32-bit and the 64-bit target alike. Usable from C99 and C++.
 *
 * How a host uses the plug-in:
 *
 *  1. dlopen lib/libqlcs.so, call `qlcs` and look the functions up in the
 *     descriptor by key (exact, case-sensitive strings). C++ hosts can use
 *     <qlcs/host.hpp>, which does all of this.
 *  2. For each character set, fill a _CharSet handle (charSetName, baseDir,
 *     hostRecord; every other word zero), call "CharSetInit" and store the
 *     instance it hands out in hostRecord->pluginInstance before any other
 *     call on the handle. Until then pluginInstance must be null: a word
 *     that names no live instance is refused with QLCS_FAILED.
 *  3. "MappingNew" to a target name, "MapExpFactor" to size the output,
 *     "MapString" for each string; the string functions ("strchr",
 *     "nextchar", ...) at any time while the handle is open.
 *  4. "MappingDestroy" once for each successful "MappingNew", then
 *     "CharSetDestroy" once for each successful "CharSetInit".
 *
 * Statuses: every descriptor function returns QLCS_OK (0) or QLCS_FAILED
 * (-2); "MapString" and the Japanese converters may also return
 * QLCS_CUT_SHORT (1). A failing call leaves the handle as it was, writes no
 * out slot and gives back what it took. Nothing is printed or logged.
 *
 * Threads ("Multithreading" is 2): the plug-in takes no locks but one held
 * for a few steps in "CharSetInit" and "CharSetDestroy". Calls on
 * different handles may run at the same time on different threads; calls on
 * one handle (and on its mapping) must not overlap, so give each thread
 * handles of its own. The descriptor and `qlcs` may be used from any thread.
 */
#ifndef QLCS_CHARSET_H
#define QLCS_CHARSET_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QLCS_EXPORT __attribute__((visibility("default")))
#else
#define QLCS_EXPORT
#endif

/* The padding that follows a 32-bit field on targets with 64-bit words. */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define QLCS_WORD_PAD32(name) uint32_t name;
#else
#define QLCS_WORD_PAD32(name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to the host: the plug-in's state for one handle and its mapping. */
typedef struct _CSetInstance _CSetInstance;
typedef struct _CSetMapping _CSetMapping;

/* The host's record that a handle points at; the plug-in uses word 15 only.
 * Every later call finds the instance here, so the record must stay at the
 * address in hostRecord for as long as the handle is open. */
typedef struct _CSetHostRecord {
    void *hostWords0to14[15];      /* words 0-14: the host's own */
    _CSetInstance *pluginInstance; /* word 15: the instance CharSetInit handed out */
} _CSetHostRecord;

/* The host's handle for one open character set (at least 18 words). It
 * belongs to the host; the plug-in reads charSetName in "CharSetInit" only,
 * and baseDir whenever it loads the services: in "CharSetInit", and for a
 * UTF-8 handle again in its first "MappingNew". Keep both strings, the handle
 * and its record where they are until "CharSetDestroy". The services are
 * looked for at <baseDir>../_dive26/filters/qlutil.so, then
 * <baseDir>../filters/qlutil.so, then qlutil.so on the loader's search path;
 * baseDir must end in "/" (it is used as given). The directory of
 * libqlcs.so is the usual choice. */
typedef struct _CharSet {
    const char *charSetName;     /* word 0: NUL-terminated name, e.g. "sjis" */
    const char *baseDir;         /* word 1: directory ending in "/", start of the services search */
    void *hostWords2to7[6];      /* words 2-7: the host's own */
    _CSetHostRecord *hostRecord; /* word 8: record whose word 15 holds the instance */
    void *hostWords9to16[8];     /* words 9-16: the host's own */
    uintptr_t hostWord17;        /* word 17: saved and cleared by CharSetInit, restored by CharSetDestroy */
} _CharSet;

/* A mapping request, filled by the host and only read by the plug-in (7 words).
 *
 * Sizing the output: "MapExpFactor" gives the most output bytes one input
 * byte can need (the target's widest character over the source's narrowest:
 * 6 for "utf8", 3 for eucjp, 2 for "sjis", 1 for single-byte sets). Start
 * with a targetSize of sourceLength * factor + 2 (room for the terminator the
 * Japanese converters write); should "MapString" still report the output cut
 * short, convert again with more (see _CSetMapOut). sourceLength must be below
 * 0xFFFFFFFF, and with QLCS_MAP_PLUGIN_BUFFER (sourceLength + 1) * 6 must fit
 * in 32 bits; "MapString" returns QLCS_FAILED for anything else, for a null
 * mapping, and for a null target with a nonzero targetSize. */
typedef struct _CSetMapIn {
    _CSetMapping *mapping;      /* word 0: from "MappingNew" */
    uintptr_t reserved1;        /* word 1: never read */
    const unsigned char *source;/* word 2: the input; need not be NUL-terminated */
    uint32_t flags;             /* word 3: bit 0 set: the plug-in supplies the output buffer */
    QLCS_WORD_PAD32(flagsPad)
    unsigned char *target;      /* word 4: the host's output buffer (bit 0 clear) */
    uint32_t targetSize;        /* word 5: capacity of target; bounds the general path's copy */
    QLCS_WORD_PAD32(targetSizePad)
    uint32_t sourceLength;      /* word 6: number of input bytes */
    QLCS_WORD_PAD32(sourceLengthPad)
} _CSetMapIn;

/* Bit 0 of _CSetMapIn.flags: the plug-in takes the output buffer and releases
 * it before "MapString" returns. Only the status, length and excess come
 * back; buffer is null afterwards. No other bit of flags is read. */
#define QLCS_MAP_PLUGIN_BUFFER 0x1u

/* The result of a mapping (3 words). What "MapString" leaves in it depends on
 * the pair of sets:
 *
 *  - EUC-JP to Shift-JIS (the plug-in's own converter): length is the bytes
 *    written, without the terminator, which is written after them. The
 *    converter needs two bytes to spare; otherwise it returns QLCS_CUT_SHORT
 *    with excess nonzero (input bytes left + 1). It ends at the first NUL of
 *    the input: convert text with NUL bytes piece by piece.
 *  - Shift-JIS to EUC-JP (the plug-in's own converter): length counts the
 *    terminator, which is always written when it fits. excess is left as the
 *    host had it, unless the output was cut short (QLCS_CUT_SHORT, excess
 *    nonzero).
 *  - Every other pair (the conversion services): no terminator is written;
 *    as target is cleared first, a zero byte follows the output whenever it
 *    is shorter than targetSize. QLCS_OK: length bytes, excess 0.
 *    QLCS_CUT_SHORT with length > targetSize: the first targetSize bytes, the
 *    whole length in length, excess = length + 1 - sourceLength (signed).
 *    QLCS_CUT_SHORT with excess 0 and length <= targetSize: the services
 *    could not convert the input and the output is length bytes "~" in its
 *    place.
 *
 * So an output cut short is converted again whole with a larger target
 * (length + 1 bytes are enough on the services path). */
typedef struct _CSetMapOut {
    unsigned char *buffer; /* word 0: the output buffer (null after a bit-0 call) */
    uint32_t length;       /* word 1: capacity while a Japanese converter runs; output bytes on return */
    QLCS_WORD_PAD32(lengthPad)
    int32_t excess;        /* word 2: nonzero when the output was cut short */
    QLCS_WORD_PAD32(excessPad)
} _CSetMapOut;

/* A place in a string for "nextchar" and "currchar" (2 words). The host fills
 * both fields; "nextchar" advances position, nothing writes the string. */
typedef struct _CSetStrIteratorRec {
    unsigned char *string; /* word 0: NUL-terminated string */
    uint32_t position;     /* word 1: byte offset of the current character */
    QLCS_WORD_PAD32(positionPad)
} _CSetStrIteratorRec;

/* Statuses of the descriptor functions and the Japanese converters.
 * QLCS_CUT_SHORT comes from "MapString" and the converters only: the output
 * did not fit, or (services path, excess 0) stands in for a failed
 * conversion. */
#define QLCS_OK 0
#define QLCS_CUT_SHORT 1
#define QLCS_FAILED (-2)

/* The descriptor functions; each returns a signed 16-bit status. Their
 * contracts beyond the statuses:
 *  "CharSetInit": a second call on an open handle only counts one more user
 *    (the name is not read again, the out slot not written).
 *  "MappingNew": one mapping per handle. While it exists every further call
 *    hands out the same mapping, whatever the target name, and counts one
 *    more user; a mapping to another target needs another handle.
 *  "MapExpFactor": see _CSetMapIn. "MapInit" and "MapFree" do nothing a
 *    host needs. "MapStringFree" releases a block from yos_malloc.
 *  "MappingDestroy" before "CharSetDestroy": a mapping uses the services
 *    library that the handle's last "CharSetDestroy" unloads.
 * The string functions are described in <qlcs/mbstring.h>. */
typedef short (*QLCSCharSetInitFn)(_CharSet *handle, _CSetInstance **instanceOut);
typedef short (*QLCSCharSetDestroyFn)(_CharSet *handle, _CSetInstance *instance);
typedef short (*QLCSMappingNewFn)(_CharSet *handle, const char *targetName, _CSetMapping **mappingOut);
typedef short (*QLCSMapExpFactorFn)(_CharSet *handle, _CSetMapping *mapping, uint16_t *factorOut);
typedef short (*QLCSMapInitFn)(_CharSet *handle, _CSetMapping *mapping, void **slot);
typedef short (*QLCSMapStringFn)(_CharSet *handle, _CSetMapIn *request, _CSetMapOut *result);
typedef short (*QLCSMapStringFreeFn)(_CharSet *handle, void *block);
typedef short (*QLCSMapFreeFn)(_CharSet *handle, void *ignored);
typedef short (*QLCSMappingDestroyFn)(_CharSet *handle, _CSetMapping *mapping);
typedef short (*QLCSStrncpyFn)(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
typedef short (*QLCSStrncatFn)(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n);
typedef short (*QLCSStrchrFn)(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
typedef short (*QLCSStrrchrFn)(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found);
typedef short (*QLCSNextCharFn)(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
typedef short (*QLCSCurrCharFn)(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code);
typedef short (*QLCSCharlenFn)(_CharSet *handle, unsigned char *s, unsigned int *count);
typedef short (*QLCSCharncpyFn)(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
typedef short (*QLCSCharncatFn)(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m);
typedef short (*QLCSCharcatFn)(_CharSet *handle, unsigned char *s, uint32_t code);

/* One value word of the descriptor; the key says which member is meant. */
typedef union _CSetDescValue {
    intptr_t integer;      /* "Multithreading", "MajorVersion", "MinorVersion", "APIVersion" */
    const char *string;    /* "Name", "Copyright" */
    QLCSCharSetInitFn charSetInit;
    QLCSCharSetDestroyFn charSetDestroy;
    QLCSMappingNewFn mappingNew;
    QLCSMapExpFactorFn mapExpFactor;
    QLCSMapInitFn mapInit;
    QLCSMapStringFn mapString;
    QLCSMapStringFreeFn mapStringFree;
    QLCSMapFreeFn mapFree;
    QLCSMappingDestroyFn mappingDestroy;
    QLCSStrncpyFn strncpyFn;
    QLCSStrncatFn strncatFn;
    QLCSStrchrFn strchrFn;
    QLCSStrrchrFn strrchrFn;
    QLCSNextCharFn nextChar;
    QLCSCurrCharFn currChar;
    QLCSCharlenFn charlen;
    QLCSCharncpyFn charncpy;
    QLCSCharncatFn charncat;
    QLCSCharcatFn charcat;
} _CSetDescValue;

/* One entry: key word, then value word. */
typedef struct _CSetDescEntry {
    const char *key;
    _CSetDescValue value;
} _CSetDescEntry;

#define QLCS_DESCRIPTOR_ENTRIES 25

/* The interface descriptor: 52 words. */
typedef struct _CSetDescriptor {
    const char *kind;                                /* word 0: "CharSet" */
    _CSetDescEntry entries[QLCS_DESCRIPTOR_ENTRIES]; /* words 2n-1, 2n: entry n (1..25) */
    const char *terminator;                          /* word 51: null, in the place of a key */
} _CSetDescriptor;

/* The entry point: stores the descriptor's address in *slot and returns 0.
 * The descriptor is constant and valid while the library stays loaded:
 * entries 1-6 are values ("Multithreading" 2, "MajorVersion", "MinorVersion",
 * "Name", "Copyright", "APIVersion" 17), entries 7-25 the 19 functions, and a
 * null key ends them. Walk the entries up to the null key. */
QLCS_EXPORT short qlcs(const _CSetDescriptor **slot);
typedef short (*QLCSEntryFn)(const _CSetDescriptor **slot);

#ifdef __cplusplus
} /* extern "C" */
#define QLCS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QLCS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define QLCS_WORD(k) ((k) * sizeof(void *))
QLCS_STATIC_ASSERT(sizeof(_CSetHostRecord) == QLCS_WORD(16), "host record: 16 words");
QLCS_STATIC_ASSERT(offsetof(_CSetHostRecord, pluginInstance) == QLCS_WORD(15), "pluginInstance: word 15");
QLCS_STATIC_ASSERT(offsetof(_CharSet, charSetName) == QLCS_WORD(0), "charSetName: word 0");
QLCS_STATIC_ASSERT(offsetof(_CharSet, baseDir) == QLCS_WORD(1), "baseDir: word 1");
QLCS_STATIC_ASSERT(offsetof(_CharSet, hostRecord) == QLCS_WORD(8), "hostRecord: word 8");
QLCS_STATIC_ASSERT(offsetof(_CharSet, hostWord17) == QLCS_WORD(17), "hostWord17: word 17");
QLCS_STATIC_ASSERT(sizeof(_CharSet) == QLCS_WORD(18), "_CharSet: 18 words");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, mapping) == QLCS_WORD(0), "mapping: word 0");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, reserved1) == QLCS_WORD(1), "reserved1: word 1");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, source) == QLCS_WORD(2), "source: word 2");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, flags) == QLCS_WORD(3), "flags: word 3");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, target) == QLCS_WORD(4), "target: word 4");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, targetSize) == QLCS_WORD(5), "targetSize: word 5");
QLCS_STATIC_ASSERT(offsetof(_CSetMapIn, sourceLength) == QLCS_WORD(6), "sourceLength: word 6");
QLCS_STATIC_ASSERT(sizeof(_CSetMapIn) == QLCS_WORD(7), "_CSetMapIn: 7 words");
QLCS_STATIC_ASSERT(offsetof(_CSetMapOut, buffer) == QLCS_WORD(0), "buffer: word 0");
QLCS_STATIC_ASSERT(offsetof(_CSetMapOut, length) == QLCS_WORD(1), "length: word 1");
QLCS_STATIC_ASSERT(offsetof(_CSetMapOut, excess) == QLCS_WORD(2), "excess: word 2");
QLCS_STATIC_ASSERT(sizeof(_CSetMapOut) == QLCS_WORD(3), "_CSetMapOut: 3 words");
QLCS_STATIC_ASSERT(offsetof(_CSetStrIteratorRec, string) == QLCS_WORD(0), "string: word 0");
QLCS_STATIC_ASSERT(offsetof(_CSetStrIteratorRec, position) == QLCS_WORD(1), "position: word 1");
QLCS_STATIC_ASSERT(sizeof(_CSetStrIteratorRec) == QLCS_WORD(2), "_CSetStrIteratorRec: 2 words");
QLCS_STATIC_ASSERT(sizeof(_CSetDescValue) == QLCS_WORD(1), "descriptor value: one word");
QLCS_STATIC_ASSERT(sizeof(_CSetDescEntry) == QLCS_WORD(2), "descriptor entry: two words");
QLCS_STATIC_ASSERT(offsetof(_CSetDescriptor, entries) == QLCS_WORD(1), "first key: word 1");
QLCS_STATIC_ASSERT(offsetof(_CSetDescriptor, terminator) == QLCS_WORD(51), "terminator: word 51");
QLCS_STATIC_ASSERT(sizeof(_CSetDescriptor) == QLCS_WORD(52), "descriptor: 52 words");

#endif /* QLCS_CHARSET_H */
