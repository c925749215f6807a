/*
 * qlutil: what our services library offers beyond the services contract of
 * <qlcs/services.h>, for tests and diagnostics. No symbol is exported for it:
 * it is reached through a word of every object.
 *
 * Word 0 of every object that QLSACreateYAPIServicesEx hands out holds the
 * address of a function that returns how many objects of the library are
 * alive in the process right now (created and not yet destroyed, over all
 * threads; the count is atomic). A soak test reads it before and after a
 * run to prove that every object it caused was destroyed.
 */
#ifndef QLUTIL_EXT_H
#define QLUTIL_EXT_H

#include <stdint.h>
#include <string.h>

#define QLUTIL_WORD_LIVE_OBJECTS 0

typedef intptr_t (*QlutilLiveObjectsFn)(void);

/* The live-object counter function of the library that made object. */
static inline QlutilLiveObjectsFn QlutilLiveObjectsOf(const void *object)
{
    QlutilLiveObjectsFn function;
    memcpy(&function, (const unsigned char *)object + QLUTIL_WORD_LIVE_OBJECTS * sizeof(void *),
           sizeof function);
    return function;
}

#endif /* QLUTIL_EXT_H */
