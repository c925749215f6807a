/* The qlcs conversion engine for C and every language that calls C: strict,
 * replacing or dropping conversion between any two character sets the
 * plug-in knows, by IANA, iconv or the plug-in's own names, in pieces of
 * any size into output room of any size, with every fault placed (byte
 * offset, line, bytes, code point) and a way to step over it and go on.
 *
 *     qlcs_engine_converter *c;
 *     qlcs_engine_open_error why;
 *     if (qlcs_engine_open("Shift_JIS", "UTF-8", NULL, &c, &why) != QLCS_OPEN_OK) {
 *         fprintf(stderr, "%s\n", why.message);
 *     }
 *     const char *in = piece; size_t in_left = n;
 *     char *out = room; size_t out_left = sizeof room;
 *     int status = qlcs_engine_feed(c, &in, &in_left, &out, &out_left, last);
 *     ... qlcs_engine_close(c);
 *
 * The shape is iconv(3)'s: each call takes what it can, moves the pointers
 * past what it took and wrote, and says why it stopped, so that the caller
 * resumes there; `last` marks the final piece. Pieces may be cut anywhere:
 * the output is that of one conversion of the whole input. Memory stays at
 * a few blocks whatever the input.
 *
 * The plug-in: a null or empty path opens the default one, which is the
 * file the environment variable QLCS_PLUGIN names when it is set and not
 * empty (and the program is not set-user-ID or set-group-ID), else the
 * plug-in of the installed tree: <libdir>/qlcs/lib/libqlcs.so beside
 * libqlcs_engine.so.1 when there is one (a tree installed anywhere, or
 * moved), else that of the install the library was built for
 * (qlcs_engine_default_plugin() tells which).
 *
 * Threads: a converter belongs to one thread at a time; different
 * converters may be used on different threads at once. Every other call
 * may be made on any thread. Nothing here throws, exits or prints.
 *
 * Strings given are NUL-terminated unless a length goes with them. Strings
 * returned belong to the library: those of a converter stay valid until
 * the next call on it that changes it (feed, skip, reset, next input,
 * close), the others for the life of the process.
 *
 * This header compiles as C99 and later and as C++. The library is
 * libqlcs_engine.so.1 (pkg-config qlcs-engine) or libqlcs_engine.a. */
#ifndef QLCS_ENGINE_H
#define QLCS_ENGINE_H

#include <stddef.h>
#include <stdint.h>

/* This header's version; qlcs_engine_version() gives the library's. A
 * program built against MAJOR.MINOR runs with any library of the same
 * MAJOR and at least that MINOR. */
#define QLCS_ENGINE_VERSION_MAJOR 1
#define QLCS_ENGINE_VERSION_MINOR 0
#define QLCS_ENGINE_VERSION_PATCH 0
/* One number that grows with each release: 10000 * MAJOR + 100 * MINOR + PATCH. */
#define QLCS_ENGINE_VERSION \
    (10000 * QLCS_ENGINE_VERSION_MAJOR + 100 * QLCS_ENGINE_VERSION_MINOR + QLCS_ENGINE_VERSION_PATCH)

#if defined(__GNUC__) || defined(__clang__)
#define QLCS_ENGINE_API __attribute__((visibility("default")))
#else
#define QLCS_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ---------------------------------------------------------- */

/* The library's version as QLCS_ENGINE_VERSION counts it, and as
 * "MAJOR.MINOR.PATCH". */
QLCS_ENGINE_API unsigned long qlcs_engine_version(void);
QLCS_ENGINE_API const char *qlcs_engine_version_string(void);

/* The plug-in a null or empty path stands for (see above). Read again at
 * every call; the string stays valid until the next call on this thread. */
QLCS_ENGINE_API const char *qlcs_engine_default_plugin(void);

/* ---- Opening ---------------------------------------------------------- */

/* What a character that does not convert becomes. */
typedef enum qlcs_engine_policy {
    QLCS_POLICY_STRICT = 0,  /* it stops the conversion: QLCS_STATUS_FAULT */
    QLCS_POLICY_REPLACE = 1, /* the replacement is written instead, counted */
    QLCS_POLICY_DROP = 2,    /* it is left out of the output, counted (iconv's //IGNORE) */
    QLCS_POLICY_TRANSLIT = 3 /* the nearest the target holds (ICU's transliterators); what has none stops it */
} qlcs_engine_policy;

/* How line ends are written: as converted, or every one (LF, CR LF or CR)
 * as the chosen kind, in targets whose line ends are the ASCII bytes. */
typedef enum qlcs_engine_line_end {
    QLCS_LINE_END_KEEP = 0,
    QLCS_LINE_END_UNIX = 1, /* LF */
    QLCS_LINE_END_DOS = 2,  /* CR LF */
    QLCS_LINE_END_MAC = 3   /* CR */
} qlcs_engine_line_end;

/* Fill with qlcs_engine_options_init, then change what you need: fields
 * added in later versions come after these, and struct_size tells the
 * library which ones the caller knows. */
typedef struct qlcs_engine_options {
    size_t struct_size;      /* sizeof(qlcs_engine_options), set by qlcs_engine_options_init */
    int policy;              /* qlcs_engine_policy; QLCS_POLICY_STRICT */
    int byte_order_mark;     /* nonzero: write one (UTF-8 and UTF-16 targets; "UTF-16" writes one anyway); 0 */
    int line_end;            /* qlcs_engine_line_end; QLCS_LINE_END_KEEP */
    /* With QLCS_POLICY_REPLACE: what is written for each character that
     * does not convert, as UTF-8 text (at most 16 bytes), written in the
     * target's encoding; it must be a text the target holds. Null: U+FFFD
     * into UTF-8, UTF-16 and UTF-32, the target's own "?" elsewhere. The
     * readers of ISO-2022-JP and US-ASCII write "?" for bytes they cannot
     * read either way. */
    const char *replacement;
    size_t replacement_length;
    size_t block_size;       /* input converted per call of the plug-in; 0: 1 MiB */
    const char *plugin_path; /* the plug-in; null or "": the default one */
    const char *base_dir;    /* the plug-in's base directory; null or "": the plug-in's own */
} qlcs_engine_options;

QLCS_ENGINE_API void qlcs_engine_options_init(qlcs_engine_options *options);

/* Why an open failed. */
typedef enum qlcs_engine_open_status {
    QLCS_OPEN_OK = 0,
    QLCS_OPEN_UNKNOWN_NAME = 1,     /* a name no set answers to */
    QLCS_OPEN_NO_SUCH_PAIR = 2,     /* both names known, but this conversion is not there (a read-only target, ...) */
    QLCS_OPEN_PLUGIN_NOT_FOUND = 3, /* the plug-in did not load */
    QLCS_OPEN_SERVICES_FAILED = 4,  /* the plug-in loaded, its conversion services did not */
    QLCS_OPEN_UNSUPPORTED = 5,      /* an option this pair or this version cannot do (line ends in UTF-16, translit, ...) */
    QLCS_OPEN_BAD_ARGUMENT = 6,     /* a null name or handle, a value out of range, a bad replacement */
    QLCS_OPEN_NO_MEMORY = 7
} qlcs_engine_open_status;

typedef struct qlcs_engine_open_error {
    int status;           /* qlcs_engine_open_status */
    char message[512];    /* one line, NUL-terminated, "" on success */
} qlcs_engine_open_error;

/* The converter behind an opaque handle. */
typedef struct qlcs_engine_converter qlcs_engine_converter;

/* Opens `from` into `to` (names as qlcs_engine_resolve accepts them) with
 * `options` (null: the defaults). On QLCS_OPEN_OK, *converter is the new
 * converter; otherwise it is null and `error` (if not null) says why. */
QLCS_ENGINE_API int qlcs_engine_open(const char *from, const char *to, const qlcs_engine_options *options,
                                     qlcs_engine_converter **converter, qlcs_engine_open_error *error);

/* Closes a converter; null is ignored. */
QLCS_ENGINE_API void qlcs_engine_close(qlcs_engine_converter *converter);

/* ---- Converting ------------------------------------------------------- */

typedef enum qlcs_engine_status {
    QLCS_STATUS_INPUT_EMPTY = 0, /* all of the input was taken; with `last`, the conversion is complete */
    QLCS_STATUS_OUTPUT_FULL = 1, /* the room is full: call again with more room and the rest of the input */
    QLCS_STATUS_FAULT = 2,       /* strict: a character did not convert (qlcs_engine_fault) */
    QLCS_STATUS_FAILED = 3       /* the plug-in or its services failed, or a misuse: qlcs_engine_error */
} qlcs_engine_status;

/* Converts *input_left bytes at *input into *output_left bytes of room at
 * *output, moving both pointers and lowering both counts by what was taken
 * and written. `last`: nothing follows this input. Call again after
 * INPUT_EMPTY with the next input (with `last`, INPUT_EMPTY means the
 * output is complete: a further call is refused with FAILED until
 * qlcs_engine_reset or qlcs_engine_next_input); after OUTPUT_FULL with more
 * room and the rest of the input.
 *
 * On FAULT the text before the fault is written and nothing after it. The
 * input pointer may have moved past the fault's bytes: the converter holds
 * the bytes it took after them and converts them, once
 * qlcs_engine_skip_fault has stepped over the fault, before any new input;
 * without that call they are never written (the fault's offset says where
 * the conversion stopped). Until then every call returns FAULT again.
 *
 * input or *input may be null with *input_left 0 (an end with `last`).
 * Returns a qlcs_engine_status. */
QLCS_ENGINE_API int qlcs_engine_feed(qlcs_engine_converter *converter, const char **input, size_t *input_left,
                                     char **output, size_t *output_left, int last);

/* A whole input at once: `input` converted as one conversion (started
 * afresh, as qlcs_engine_reset) into a buffer of the library's, *output
 * (free it with qlcs_engine_free), of *output_length bytes. The same
 * statuses as qlcs_engine_feed but OUTPUT_FULL; on FAULT or FAILED,
 * *output holds the text before the fault (it may be null when empty). */
QLCS_ENGINE_API int qlcs_engine_convert(qlcs_engine_converter *converter, const char *input, size_t input_length,
                                        char **output, size_t *output_length);
QLCS_ENGINE_API void qlcs_engine_free(void *bytes);

/* A whole stream on `threads` threads (0 or 1: this one): `read` fills up
 * to `room` bytes and returns how many, 0 at the end, -1 to stop; `write`
 * returns nonzero to go on, 0 to stop. Output and first fault are those of
 * one conversion, written in input order. Returns INPUT_EMPTY when all is
 * converted, FAULT, or FAILED (also when `read` or `write` stopped it, as
 * qlcs_engine_error says). Starts afresh, as qlcs_engine_reset. */
typedef long (*qlcs_engine_read_fn)(void *context, void *buffer, size_t room);
typedef int (*qlcs_engine_write_fn)(void *context, const void *bytes, size_t n);
QLCS_ENGINE_API int qlcs_engine_convert_stream(qlcs_engine_converter *converter, qlcs_engine_read_fn read,
                                               qlcs_engine_write_fn write, void *context, unsigned threads);

/* ---- Faults and counts ------------------------------------------------ */

typedef enum qlcs_engine_fault_kind {
    QLCS_FAULT_MALFORMED = 0,  /* bytes that are not a character of the source */
    QLCS_FAULT_UNDEFINED = 1,  /* a well-formed character the source set does not define */
    QLCS_FAULT_CUT_OFF = 2,    /* a character cut off by the end of the input */
    QLCS_FAULT_UNMAPPABLE = 3  /* a character the target cannot hold */
} qlcs_engine_fault_kind;

typedef struct qlcs_engine_fault {
    int kind;                   /* qlcs_engine_fault_kind */
    uint64_t offset;            /* in the input, counted from the first byte fed since open or reset */
    uint64_t line;              /* 1 for the first line */
    const unsigned char *bytes; /* the bytes at fault, as they were in the input, when known */
    size_t length;              /* how many (0 when not known) */
    int has_code_point;
    uint32_t code_point;        /* the character's, when has_code_point */
    const char *message;        /* one line: "line 3, byte offset 17: U+1F600 (bytes F0 9F 98 80) cannot be represented in Shift_JIS" */
} qlcs_engine_fault;

/* The fault that stopped a strict conversion: 1 with *fault filled, or 0
 * when there is none. */
QLCS_ENGINE_API int qlcs_engine_fault_get(const qlcs_engine_converter *converter, qlcs_engine_fault *fault);

/* Steps over the fault's bytes and lets the conversion go on from the byte
 * after them: offsets, lines and counts go on as they were, and the step
 * counts in qlcs_engine_skipped. Nothing is written for the fault; call
 * qlcs_engine_feed again with the rest of the input and the same `last`.
 * Returns QLCS_STATUS_INPUT_EMPTY when the conversion may go on, or
 * QLCS_STATUS_FAILED, with the converter as it was and qlcs_engine_error
 * saying why, when there is no fault or it cannot be stepped over (bytes
 * the readers of ISO-2022-JP or US-ASCII refused, input with no character
 * boundary, a fault of qlcs_engine_convert_stream). */
QLCS_ENGINE_API int qlcs_engine_skip_fault(qlcs_engine_converter *converter);

/* While every byte fed so far is ASCII, read by a UTF-8 or US-ASCII
 * source: reads the rest of the input as `from` (a set that reads ASCII as
 * ASCII, not UTF-16, EBCDIC or LMBCS), in the same conversion: offsets,
 * lines, counts and the output go on. Call it between two calls of
 * qlcs_engine_feed, before the last input. Returns QLCS_STATUS_INPUT_EMPTY,
 * or QLCS_STATUS_FAILED with qlcs_engine_error saying why and the
 * conversion going on as it was. */
QLCS_ENGINE_API int qlcs_engine_switch_source(qlcs_engine_converter *converter, const char *from);

/* How many faults qlcs_engine_skip_fault stepped over. */
QLCS_ENGINE_API uint64_t qlcs_engine_skipped(const qlcs_engine_converter *converter);

/* With QLCS_POLICY_REPLACE or DROP: how many characters were replaced or
 * left out, and the first of them (1 with *first filled, 0 if none). */
QLCS_ENGINE_API uint64_t qlcs_engine_replaced(const qlcs_engine_converter *converter);
QLCS_ENGINE_API int qlcs_engine_first_replaced(const qlcs_engine_converter *converter, qlcs_engine_fault *first);

/* Why the last call failed (FAILED, or an open that did not work): one
 * line, "" when nothing failed. Never null. */
QLCS_ENGINE_API const char *qlcs_engine_error(const qlcs_engine_converter *converter);

/* Starts a new conversion on the same pair: offsets, lines, state and
 * counts from zero, held bytes dropped. */
QLCS_ENGINE_API void qlcs_engine_reset(qlcs_engine_converter *converter);
/* Starts the next input of the same output: as qlcs_engine_reset, but a
 * byte-order mark already written is not written again. */
QLCS_ENGINE_API void qlcs_engine_next_input(qlcs_engine_converter *converter);

/* ---- Names and sets --------------------------------------------------- */

/* Whether `name` is a character-set name the engine knows (IANA, iconv or
 * the plug-in's own; case, '-', '_', '.' and spaces aside). When it is and
 * `canonical` is not null, the canonical name ("sjis", "UTF-16LE", ...) is
 * written there, NUL-terminated, if it fits in `room` bytes. Returns 0 for
 * an unknown name, else the canonical name's length plus one (which may be
 * more than `room`: call again with that much). */
QLCS_ENGINE_API size_t qlcs_engine_resolve(const char *name, char *canonical, size_t room);

/* For a name qlcs_engine_resolve does not know: up to three known names
 * nearest to it, ", "-separated ("Shift_JIS, EUC-JP"), written to `names`
 * as qlcs_engine_resolve writes its name. Returns 0 when none is near (or
 * on a null name), else their length plus one. */
QLCS_ENGINE_API size_t qlcs_engine_nearest_names(const char *name, char *names, size_t room);

typedef struct qlcs_engine_charset_info {
    const char *name;        /* as it may be typed */
    const char *canonical;   /* what qlcs_engine_resolve gives for it */
    const char *description; /* "Japanese (Shift-JIS, code page 932)", ... */
    const char *note;        /* a remark on this name, or null */
    int is_alias;            /* 0: one of the plug-in's own names; 1: any other name (a set through ICU too) */
    unsigned min_bytes;      /* bytes per character as text holds them (UTF-8: 1 to 4, UTF-16: 2 to 4) */
    unsigned max_bytes;
    int readable;            /* may be a source */
    int writable;            /* may be a target */
    int line_ends_rewritable; /* QLCS_LINE_END_* other than KEEP work into it */
} qlcs_engine_charset_info;

/* The names, one by one: fills *info for index 0, 1, ... and returns 1, or
 * returns 0 past the last one. The plug-in's own names come first, then the
 * other names, then the sets converted through ICU (one name each). The
 * strings live as long as the process. */
QLCS_ENGINE_API int qlcs_engine_charset(size_t index, qlcs_engine_charset_info *info);

/* ---- Detection -------------------------------------------------------- */

typedef struct qlcs_engine_detection {
    char name[64];       /* a name qlcs_engine_open accepts ("EUC-JP", "windows-1251"), or "" when undecided */
    int byte_order_mark; /* the text begins with one */
    char evidence[256];  /* one line: what decided, or what was missing; or why detection failed */
} qlcs_engine_detection;

/* Detects the encoding of data[0, n), the start of a text or all of it
 * (`complete` nonzero), using the plug-in at `plugin_path` (null or "": the
 * default). Returns 0 with *detection filled (decided or undecided: an
 * empty name), or -1 when the plug-in does not load (evidence says why). */
QLCS_ENGINE_API int qlcs_engine_detect(const void *data, size_t n, int complete, const char *plugin_path,
                                       qlcs_engine_detection *detection);

#ifdef __cplusplus
}
#endif

#endif /* QLCS_ENGINE_H */
