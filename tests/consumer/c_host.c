/*
 * A C host built against an installed tree: loads the plug-in given as
 * argv[1] with dlopen, finds the functions by key in its descriptor, opens
 * "sjis" and "utf8" on handles of its own, maps a Shift-JIS string to UTF-8
 * and walks the result. Prints one line per failure and exits 1 on any.
 */
#define _POSIX_C_SOURCE 200809L

#include <qlcs/qlcs.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks that fail count here and let the rest run, so one run can report several failures; main
   turns a nonzero count into exit status 1. Failures that leave nothing to test return from main
   at once. */
static int failures = 0;

static void Fail(const char *what)
{
    fprintf(stderr, "c_host: %s\n", what);
    ++failures;
}

/* Compares keys exactly and stops at the entry with a null key. The result points into the
   plug-in's own descriptor, so it must not be used after dlclose; null means the key is absent. */
static const _CSetDescValue *Find(const _CSetDescriptor *descriptor, const char *key)
{
    const _CSetDescEntry *entry;
    for (entry = descriptor->entries; entry->key != NULL; ++entry) {
        if (strcmp(entry->key, key) == 0) {
            return &entry->value;
        }
    }
    return NULL;
}

/* A host handle with its record, as the plug-in expects them. */
typedef struct Host {
    /* Open stores the address of record in this handle, so a Host must stay where it is once
       opened: a copy would still point at the record of the first. */
    _CharSet handle;
    _CSetHostRecord record;
    /* Set only after CharSetInit succeeded; main tests it before using or destroying the handle. */
    int open;
} Host;

/* The handle keeps the name and baseDir pointers themselves, so both strings must outlive it. On
   failure open stays 0 from the memset and the error is counted. */
static void Open(Host *host, QLCSCharSetInitFn charSetInit, const char *name, const char *baseDir)
{
    _CSetInstance *instance = NULL;
    memset(host, 0, sizeof *host);
    host->handle.charSetName = name;
    host->handle.baseDir = baseDir;
    host->handle.hostRecord = &host->record;
    if (charSetInit(&host->handle, &instance) != QLCS_OK || instance == NULL) {
        fprintf(stderr, "c_host: CharSetInit \"%s\" with base directory %s failed\n", name, baseDir);
        ++failures;
        return;
    }
    host->record.pluginInstance = instance;
    host->open = 1;
}

int main(int argc, char **argv)
{
    /* "日本語abc" in Shift-JIS and in UTF-8, and the codes of its characters. */
    static const unsigned char sjis[] = {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 'a', 'b', 'c'};
    static const unsigned char utf8[] = {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E, 'a', 'b', 'c'};
    /* A code is the character's UTF-8 bytes packed with the first byte highest: E6 97 A5 becomes
       0xE697A5. The widths below are the byte counts of the same characters. */
    static const unsigned int codes[] = {0xE697A5, 0xE69CAC, 0xE8AA9E, 'a', 'b', 'c'};
    static const short widths[] = {3, 3, 3, 1, 1, 1};
    const size_t characters = sizeof codes / sizeof codes[0];

    if (argc != 2) {
        fprintf(stderr, "usage: c_host PLUGIN\n");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "c_host: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    QLCSEntryFn entry = (QLCSEntryFn)dlsym(library, "qlcs");
    const _CSetDescriptor *descriptor = NULL;
    /* The order matters: evaluation stops at the first test that holds, so entry is called only if
       found and descriptor is read only once it is known not to be null. */
    if (entry == NULL || entry(&descriptor) != 0 || descriptor == NULL || strcmp(descriptor->kind, "CharSet") != 0) {
        fprintf(stderr, "c_host: %s has no CharSet descriptor behind qlcs\n", argv[1]);
        return 1;
    }

    /* values[i] belongs to keys[i], and the assignments below pick by index, so a change of order
       here must be made there too. */
    const char *keys[] = {"CharSetInit", "CharSetDestroy", "MappingNew", "MapExpFactor",
                          "MapString",   "MappingDestroy", "charlen",    "nextchar"};
    const _CSetDescValue *values[8];
    for (size_t i = 0; i < 8; ++i) {
        values[i] = Find(descriptor, keys[i]);
        if (values[i] == NULL) {
            fprintf(stderr, "c_host: no \"%s\" in the descriptor\n", keys[i]);
            return 1;
        }
    }
    QLCSCharSetInitFn charSetInit = values[0]->charSetInit;
    QLCSCharSetDestroyFn charSetDestroy = values[1]->charSetDestroy;
    QLCSMappingNewFn mappingNew = values[2]->mappingNew;
    QLCSMapExpFactorFn mapExpFactor = values[3]->mapExpFactor;
    QLCSMapStringFn mapString = values[4]->mapString;
    QLCSMappingDestroyFn mappingDestroy = values[5]->mappingDestroy;
    QLCSCharlenFn charlen = values[6]->charlen;
    QLCSNextCharFn nextChar = values[7]->nextChar;

    /* The base directory: the plug-in's own, with a trailing slash. */
    char baseDir[1024];
    const char *slash = strrchr(argv[1], '/');
    /* The 1 keeps the slash: "/opt/x/libqlcs.so" gives length 7 and "/opt/x/". */
    const size_t dirLength = slash != NULL ? (size_t)(slash - argv[1]) + 1 : 0;
    /* The 3 spare bytes cover the longer need, "./" with its NUL, when the path has no directory
       part. */
    if (dirLength + 3 > sizeof baseDir) {
        fprintf(stderr, "c_host: plug-in path too long\n");
        return 1;
    }
    if (dirLength == 0) {
        strcpy(baseDir, "./");
    } else {
        memcpy(baseDir, argv[1], dirLength);
        baseDir[dirLength] = '\0';
    }

    Host source, target;
    Open(&source, charSetInit, "sjis", baseDir);
    Open(&target, charSetInit, "utf8", baseDir);

    if (source.open) {
        unsigned char text[sizeof sjis + 1];
        unsigned int count = 0;
        memcpy(text, sjis, sizeof sjis);
        text[sizeof sjis] = '\0';
        /* Three two-byte characters and three ASCII ones make 6. charlen gets no length, hence the
           NUL added to the copy. */
        if (charlen(&source.handle, text, &count) != QLCS_OK || count != characters) {
            Fail("\"charlen\" on the Shift-JIS string is not 6");
        }

        _CSetMapping *mapping = NULL;
        if (mappingNew(&source.handle, "utf8", &mapping) != QLCS_OK || mapping == NULL) {
            Fail("MappingNew sjis -> utf8 failed");
        } else {
            uint16_t factor = 0;
            if (mapExpFactor(&source.handle, mapping, &factor) != QLCS_OK || factor < 1 || factor > 6) {
                Fail("MapExpFactor sjis -> utf8 gives no factor from 1 to 6");
                /* A usable factor lets the mapping be tested even after this failure has been
                   counted. */
                factor = 6;
            }
            /* The 9 input bytes with factor 3 would give room for 28 bytes; the expected result
               takes 12. */
            const uint32_t capacity = (uint32_t)(sizeof sjis * factor + 1);
            unsigned char *output = malloc(capacity);
            _CSetMapIn request;
            _CSetMapOut result;
            memset(&request, 0, sizeof request);
            memset(&result, 0, sizeof result);
            request.mapping = mapping;
            request.source = sjis;
            request.sourceLength = sizeof sjis;
            request.target = output;
            request.targetSize = capacity;
            /* A failed malloc becomes QLCS_FAILED, so it is reported below and mapString never
               gets a null target. */
            const short status = output != NULL ? mapString(&source.handle, &request, &result) : QLCS_FAILED;
            if (status != QLCS_OK || result.excess != 0) {
                Fail("MapString sjis -> utf8 did not succeed whole");
            } else if (result.length != sizeof utf8 || memcmp(output, utf8, sizeof utf8) != 0) {
                Fail("MapString sjis -> utf8 gave other bytes than the UTF-8 of the input");
            } else if (target.open) {
                /* Walk the result on the UTF-8 handle, one character a call. */
                unsigned char walked[sizeof utf8 + 1];
                memcpy(walked, output, sizeof utf8);
                walked[sizeof utf8] = '\0';
                _CSetStrIteratorRec it;
                memset(&it, 0, sizeof it);
                it.string = walked;
                /* One call more than there are characters: the seventh must give width 0 and code
                   0 at the terminating NUL. */
                for (size_t i = 0; i <= characters; ++i) {
                    unsigned int code = 0;
                    const short width = nextChar(&target.handle, &it, &code);
                    const short wantWidth = i < characters ? widths[i] : 0;
                    const unsigned int wantCode = i < characters ? codes[i] : 0;
                    if (width != wantWidth || code != wantCode) {
                        fprintf(stderr, "c_host: \"nextchar\" at character %zu gives width %d code 0x%X, not %d 0x%X\n",
                                i, width, code, wantWidth, wantCode);
                        ++failures;
                        break;
                    }
                }
                /* The widths add up to 3 * 3 + 3 = 12, and the last call must not move past that. */
                if (it.position != sizeof utf8) {
                    Fail("the walk did not end on the terminating NUL");
                }
            }
            free(output);
            /* The mapping goes before the handle it was made on, which is destroyed further down. */
            if (mappingDestroy(&source.handle, mapping) != QLCS_OK) {
                Fail("MappingDestroy failed");
            }
        }
    }

    /* Handles are destroyed before dlclose, since the destroy function lies in the library being
       closed. */
    if (target.open && charSetDestroy(&target.handle, target.record.pluginInstance) != QLCS_OK) {
        Fail("CharSetDestroy \"utf8\" failed");
    }
    if (source.open && charSetDestroy(&source.handle, source.record.pluginInstance) != QLCS_OK) {
        Fail("CharSetDestroy \"sjis\" failed");
    }
    dlclose(library);
    if (failures != 0) {
        return 1;
    }
    printf("c_host: %s: sjis -> utf8 mapped and walked\n", argv[1]);
    return 0;
}
