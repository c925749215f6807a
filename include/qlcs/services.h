/*
 * qlcs: the contract between the plug-in and a conversion-services library.
 *
 * A services library ("qlutil.so") exports one factory with C linkage,
 * QLSACreateYAPIServicesEx, which hands out independent services objects.
 * An object is an array of at least 107 pointer-sized words; the plug-in
 * reaches four function words and one data word of it by the indexes below.
 * Every function takes the object first. Shared by the plug-in, our ICU
 * services library and the test doubles. Usable from C99 and C++.
 */
#ifndef QLCS_SERVICES_H
#define QLCS_SERVICES_H

#include <qlcs/charset.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The CharSetIds: what the plug-in's name table hands the services for each
 * set, and what a services library must understand. 0 means "not found" and is
 * never passed. One list, from which the enumeration is made, so that code
 * and tests can walk every id. */
#define QLCS_CHARSET_ID_LIST(X)                                                                          \
    X(SHIFT_JIS, 1) X(GBK, 2) X(BIG5, 3) X(KSC, 4) /* KS C 5601 as Unified Hangul */                    \
    X(WINDOWS_1250, 5) X(WINDOWS_1251, 6) X(WINDOWS_1252, 7) X(WINDOWS_1253, 8) X(WINDOWS_1254, 9)       \
    X(WINDOWS_1255, 10) X(WINDOWS_1256, 11) X(WINDOWS_1257, 12) X(WINDOWS_1258, 13)                      \
    X(ISO_8859_1, 14) X(ISO_8859_2, 15) X(ISO_8859_3, 16) X(ISO_8859_4, 17) X(ISO_8859_5, 18)            \
    X(ISO_8859_6, 19) X(ISO_8859_7, 20) X(ISO_8859_8, 21) X(ISO_8859_9, 22)                              \
    X(IBM_437, 25) X(IBM_737, 26) X(IBM_775, 27) X(IBM_850, 28) X(IBM_851, 29) X(IBM_852, 30)            \
    X(IBM_855, 31) X(IBM_857, 32) X(IBM_860, 33) X(IBM_861, 34) X(IBM_862, 35) X(IBM_863, 36)            \
    X(IBM_864, 37) X(IBM_865, 38) X(IBM_866, 39) X(IBM_869, 40) X(IBM_874, 41)                           \
    X(EBCDIC_037, 46) X(EBCDIC_1026, 47) X(EBCDIC_500, 48) X(EBCDIC_875, 49)                             \
    X(LMBCS, 50)     /* the optimisation group is in the object's lmbcsGroup word */                     \
    X(UTF16, 51)     /* platform byte order, no byte-order mark */                                       \
    X(UTF8, 53)                                                                                          \
    X(JIS_X0212, 65) /* two 7-bit bytes, row and cell 0x21-0x7E; a source only */                        \
    X(EUC_JP, 66)                                                                                        \
    X(KOI8_R, 73)

#define QLCS_CHARSET_ID_ENUMERATOR(name, value) QLCS_CHARSET_##name = value,
#ifdef __cplusplus
enum QLCSCharSetId : uint32_t {
#else
enum QLCSCharSetId {
#endif
    QLCS_CHARSET_NONE = 0,
    QLCS_CHARSET_ID_LIST(QLCS_CHARSET_ID_ENUMERATOR)
};
#undef QLCS_CHARSET_ID_ENUMERATOR

/* Name of the factory symbol, and the flags word the plug-in passes it. */
#define QLSA_FACTORY_NAME "QLSACreateYAPIServicesEx"
#define QLSA_FACTORY_FLAGS ((uintptr_t)268435456u) /* bit 28 alone */

/* Word indexes of the fields the plug-in uses. */
#define QLSA_WORD_SERVICES_DESTROY 32
#define QLSA_WORD_CONVERT_STRING 90
#define QLSA_WORD_IS_LEAD_BYTE 91
#define QLSA_WORD_SET_CHAR_SET 93
#define QLSA_WORD_LMBCS_GROUP 106
#define QLSA_OBJECT_WORDS 107

/* A byte descriptor: where the bytes are and how many (input) or how much
 * room there is (output, on entry). */
typedef struct ServicesBytes {
    unsigned char *bytes; /* word 0 */
    uint32_t length;      /* word 1 */
    QLCS_WORD_PAD32(lengthPad)
} ServicesBytes;

typedef struct tag_TPYAPIServices tag_TPYAPIServices;

/* Releases the object and everything it holds. */
typedef void (*QLSAServicesDestroyFn)(tag_TPYAPIServices *object);
/* Converts input from sourceCharSetId into the object's selected set.
 * Nonzero: success, the result is at output->bytes with output->length bytes
 * (either the caller's buffer, or the object's own when the result did not
 * fit, valid until the next call on the object). 0: failure. */
typedef int (*QLSAConvertStringFn)(tag_TPYAPIServices *object, uint32_t sourceCharSetId,
                                   ServicesBytes *input, ServicesBytes *output, int replacement);
/* Nonzero when byte (0..255) begins a multibyte character of charSetId. */
typedef int (*QLSAIsLeadByteFn)(tag_TPYAPIServices *object, uintptr_t byte, uint32_t charSetId);
/* Selects the target set; the plug-in ignores the result. */
typedef int (*QLSASetCharSetFn)(tag_TPYAPIServices *object, uint32_t charSetId);

/* The factory: (0, 0, directory, 0, QLSA_FACTORY_FLAGS); null on failure. */
typedef tag_TPYAPIServices *(*QLSAFactoryFn)(uintptr_t, uintptr_t, const char *directory, uintptr_t,
                                             uintptr_t flags);

/* The object's word layout as the plug-in sees it. */
struct tag_TPYAPIServices {
    void *words0to31[32];                  /* words 0-31: the services' own */
    QLSAServicesDestroyFn ServicesDestroy; /* word 32 */
    void *words33to89[57];                 /* words 33-89 */
    QLSAConvertStringFn ConvertString;     /* word 90 */
    QLSAIsLeadByteFn IsLeadByte;           /* word 91 */
    void *word92;                          /* word 92 */
    QLSASetCharSetFn SetCharSet;           /* word 93 */
    void *words94to105[12];                /* words 94-105 */
    uint32_t lmbcsGroup;                   /* word 106: LMBCS group, itself a CharSetId */
    QLCS_WORD_PAD32(lmbcsGroupPad)
};

#ifdef __cplusplus
}
#endif

QLCS_STATIC_ASSERT(offsetof(ServicesBytes, bytes) == QLCS_WORD(0), "bytes: word 0");
QLCS_STATIC_ASSERT(offsetof(ServicesBytes, length) == QLCS_WORD(1), "length: word 1");
QLCS_STATIC_ASSERT(sizeof(ServicesBytes) == QLCS_WORD(2), "byte descriptor: 2 words");
QLCS_STATIC_ASSERT(offsetof(struct tag_TPYAPIServices, ServicesDestroy) == QLCS_WORD(QLSA_WORD_SERVICES_DESTROY),
                   "ServicesDestroy: word 32");
QLCS_STATIC_ASSERT(offsetof(struct tag_TPYAPIServices, ConvertString) == QLCS_WORD(QLSA_WORD_CONVERT_STRING),
                   "ConvertString: word 90");
QLCS_STATIC_ASSERT(offsetof(struct tag_TPYAPIServices, IsLeadByte) == QLCS_WORD(QLSA_WORD_IS_LEAD_BYTE),
                   "IsLeadByte: word 91");
QLCS_STATIC_ASSERT(offsetof(struct tag_TPYAPIServices, SetCharSet) == QLCS_WORD(QLSA_WORD_SET_CHAR_SET),
                   "SetCharSet: word 93");
QLCS_STATIC_ASSERT(offsetof(struct tag_TPYAPIServices, lmbcsGroup) == QLCS_WORD(QLSA_WORD_LMBCS_GROUP),
                   "lmbcsGroup: word 106");
QLCS_STATIC_ASSERT(sizeof(struct tag_TPYAPIServices) == QLCS_WORD(QLSA_OBJECT_WORDS), "services object: 107 words");

#endif /* QLCS_SERVICES_H */
