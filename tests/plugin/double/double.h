/*
 * A recording test double of the conversion-services library, built as its
 * own qlutil.so for tests only. Every call on it is logged with its
 * arguments, and a test can steer what the factory and ConvertString do.
 *
 * Use from a test in the same process:
 *
 *   void *lib = dlopen(QLSA_DOUBLE_PATH, RTLD_NOW);   // keeps it loaded
 *   auto control = (QlsaDoubleControlFn)dlsym(lib, "qlsa_double_control");
 *   QlsaDouble *d = control();
 *   qlsa_double_reset(d) ... let the plug-in load a symlink to it ... read d->calls
 *
 * Keeping it open in the test makes the plug-in's dlopen of any symlink to
 * the same file return this very copy, so the log and the counters survive
 * the plug-in's dlclose.
 */
#ifndef QLCS_TESTS_PLUGIN_DOUBLE_H
#define QLCS_TESTS_PLUGIN_DOUBLE_H

#include <qlcs/services.h>

#ifdef __cplusplus
extern "C" {
#endif

enum QlsaDoubleCallKind {
    QlsaCallFactory = 1,
    QlsaCallServicesDestroy,
    QlsaCallConvertString,
    QlsaCallIsLeadByte,
    QlsaCallSetCharSet
};

/* What ConvertString does when it is not told to fail. */
enum QlsaDoubleConvertMode {
    QlsaConvertEcho = 0,      /* the input itself: in the caller's buffer when it fits, else in its own */
    QlsaConvertIntoCaller,    /* `output` into the caller's buffer (at most its capacity), reporting `reportedLength` */
    QlsaConvertIntoOwn,       /* `output` into its own buffer, reporting that buffer and `reportedLength` */
    QlsaConvertNullAddress    /* a null address with `reportedLength` */
};

#define QLSA_DOUBLE_MAX_CALLS 64
#define QLSA_DOUBLE_TEXT 256
#define QLSA_DOUBLE_OWN_BUFFER 4096

/* One call. args[] holds the raw arguments after the object, as words. */
typedef struct QlsaDoubleCall {
    int kind;
    const void *object;
    uintptr_t args[5];
    /* Factory: the directory string. ConvertString: the input bytes. */
    unsigned char text[QLSA_DOUBLE_TEXT];
    uint32_t textLength;
    uint32_t inputLength;      /* ConvertString: input descriptor length */
    const void *inputAddress;  /* ConvertString: input descriptor bytes */
    const void *outputAddress; /* ConvertString: output descriptor on entry */
    uint32_t outputCapacity;
    uint32_t lmbcsGroup;       /* the object's lmbcsGroup word when called */
    int inputTerminated;       /* ConvertString: a NUL stood after the input's length */
    int outputCleared;         /* ConvertString: every byte of the output capacity was 0 */
} QlsaDoubleCall;

typedef struct QlsaDouble {
    /* Steering, set by the test. */
    int failFactory;            /* factory returns null */
    int failConvert;            /* ConvertString returns 0 */
    int convertMode;            /* a QlsaDoubleConvertMode */
    unsigned char output[QLSA_DOUBLE_OWN_BUFFER];
    uint32_t reportedLength;    /* the length ConvertString reports in the modes that use `output` */
    unsigned char leadBytes[256]; /* IsLeadByte answers leadBytes[byte] */

    /* Observations. */
    int callCount;              /* every call, also beyond the log's size */
    QlsaDoubleCall calls[QLSA_DOUBLE_MAX_CALLS];
    int counts[8];              /* calls by kind */
    long liveObjects;           /* created and not yet destroyed */
} QlsaDouble;

typedef QlsaDouble *(*QlsaDoubleControlFn)(void);

/* The control block of this copy of the double. */
QlsaDouble *qlsa_double_control(void);

#ifdef __cplusplus
}

/* Clears steering and observations, keeping liveObjects. */
inline void qlsa_double_reset(QlsaDouble *d)
{
    const long live = d->liveObjects;
    __builtin_memset(d, 0, sizeof *d);
    d->liveObjects = live;
}
#endif

#endif
