/*
 * qlutil: what our services library offers beyond the services contract of
 * <qlcs/services.h>, for tests, benchmarks and diagnostics. No symbol is
 * exported for it: it is reached through words of every object.
 *
 * Word 0 of every object that QLSACreateYAPIServicesEx hands out holds the
 * address of a function that returns how many objects of the library are
 * alive in the process right now (created and not yet destroyed, over all
 * threads; the count is atomic). A soak test reads it before and after a
 * run to prove that every object it caused was destroyed.
 *
 * Word 1 holds a function that makes one object convert through ICU alone
 * (nonzero) or over the tables where a set has them (0, the default): the
 * ICU path is the reference that the tables are taken from and checked
 * against.
 *
 * Word 2 holds a function that reports the tables of a CharSetId (built now
 * if they were not yet): their memory in bytes and how long their build took
 * in nanoseconds. It returns 0 when the set has no tables (LMBCS, UTF-8,
 * UTF-16, an unknown id).
 *
 * Word 3 holds QLUTIL_MAGIC and word 4 a set of QLUTIL_FRAME_* bits that tell
 * the plug-in what "MapString" may skip around ConvertString. A services
 * library of someone else's has anything in those words; only an object whose
 * word 3 is the magic value is asked. With QLUTIL_FRAME_READS_INPUT_AS_GIVEN
 * the services read exactly `length` bytes of the input and need no NUL
 * after it, so the plug-in may pass the host's input without its private
 * copy (where input and target do not overlap). With
 * QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET the services need no cleared target, so
 * the plug-in clears only what they did not write, after the call.
 *
 * Word 5 holds a function that gives an object selected to LMBCS (CharSetId
 * 50) the group it writes, a group value as lmbcsGroup holds one (28 for
 * "lmbcs_1", 1 for "lmbcs_16", ...). lmbcsGroup alone names one group for
 * both sides, and "MapString" fills it with the group of an LMBCS source, so
 * a mapping into "lmbcs_16" would otherwise write the source's group, or
 * group 1. After this call the object writes its own group, and lmbcsGroup
 * names the group of an LMBCS source alone. It returns nonzero when the
 * group can be written; 0 when it cannot (the Unicode group 51 has no
 * converter; an unknown group; an object not selected to LMBCS), and the
 * object then has no target, so that its conversions fail rather than
 * write another group. Call it after SetCharSet, which undoes it.
 *
 * Word 6 holds a function for tests that sets a hook (or none, with null):
 * the thread whose answer about a set (its lead bytes, its tables) is the
 * one published for the whole process calls the hook right after publishing
 * it and before it reads the answer itself, with the set's slot and the
 * context. A test holds that thread there to show that the other threads
 * read the published answer whole meanwhile.
 */
#ifndef QLUTIL_EXT_H
#define QLUTIL_EXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define QLUTIL_WORD_LIVE_OBJECTS 0
#define QLUTIL_WORD_ICU_ONLY 1
#define QLUTIL_WORD_TABLE_STATS 2
#define QLUTIL_WORD_MAGIC 3
#define QLUTIL_WORD_FRAME_FLAGS 4
#define QLUTIL_WORD_LMBCS_TARGET_GROUP 5
#define QLUTIL_WORD_PUBLISH_HOOK 6

#define QLUTIL_MAGIC ((uintptr_t)0x514C5554u) /* "QLUT" */
#define QLUTIL_FRAME_READS_INPUT_AS_GIVEN ((uintptr_t)1)
#define QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET ((uintptr_t)2)

typedef intptr_t (*QlutilLiveObjectsFn)(void);
typedef void (*QlutilIcuOnlyFn)(void *object, int icuOnly);
typedef int (*QlutilTableStatsFn)(uint32_t charSetId, size_t *bytes, uint64_t *buildNanoseconds);
typedef int (*QlutilLmbcsTargetGroupFn)(void *object, uint32_t group);
typedef void (*QlutilPublishHook)(int slot, void *context);
typedef void (*QlutilSetPublishHookFn)(QlutilPublishHook hook, void *context);

#define QLUTIL_WORD_READER(name, type, word)                                                      \
    static inline type name(const void *object)                                                   \
    {                                                                                             \
        type function;                                                                            \
        memcpy(&function, (const unsigned char *)object + (word) * sizeof(void *), sizeof function); \
        return function;                                                                          \
    }

/* The functions in those words of the library that made object. */
QLUTIL_WORD_READER(QlutilLiveObjectsOf, QlutilLiveObjectsFn, QLUTIL_WORD_LIVE_OBJECTS)
QLUTIL_WORD_READER(QlutilIcuOnlyOf, QlutilIcuOnlyFn, QLUTIL_WORD_ICU_ONLY)
QLUTIL_WORD_READER(QlutilTableStatsOf, QlutilTableStatsFn, QLUTIL_WORD_TABLE_STATS)
QLUTIL_WORD_READER(QlutilLmbcsTargetGroupOf, QlutilLmbcsTargetGroupFn, QLUTIL_WORD_LMBCS_TARGET_GROUP)
QLUTIL_WORD_READER(QlutilSetPublishHookOf, QlutilSetPublishHookFn, QLUTIL_WORD_PUBLISH_HOOK)

#endif /* QLUTIL_EXT_H */
