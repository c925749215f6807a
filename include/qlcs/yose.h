/*
 * qlcs operating-system layer: thin pass-throughs to the platform, exported
 * with C linkage under their plain names. Each returns what the platform call
 * returned and leaves errno as the platform left it, in the calling thread.
 * Functions with a trailing `reserved` argument ignore it; pass 0.
 * Public: hosts include it as <qlcs/yose.h>.
 */
#ifndef QLCS_YOSE_H
#define QLCS_YOSE_H

#include <dirent.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>

/* The library is built with the platform's default file-offset and time
 * types, which are 32 bits wide on 32-bit targets; off_t, struct stat,
 * struct dirent and struct flock in these declarations are those. A host
 * built there with 64-bit offsets would hand records of another layout. */
#if defined(__SIZEOF_LONG__) && __SIZEOF_LONG__ == 4 && defined(_FILE_OFFSET_BITS) && _FILE_OFFSET_BITS == 64
#error "<qlcs/yose.h>: on 32-bit targets the yos_ functions use the default 32-bit off_t; build without _FILE_OFFSET_BITS=64"
#endif

#if defined(__GNUC__)
#define YOS_EXPORT __attribute__((visibility("default")))
#define YOS_NORETURN __attribute__((noreturn))
#else
#define YOS_EXPORT
#define YOS_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void *yos_reserved_t;

/* Memory and dynamic loading. */
YOS_EXPORT void *yos_malloc(size_t size);
YOS_EXPORT void *yos_calloc(size_t count, size_t size);
YOS_EXPORT void *yos_realloc(void *block, size_t size);
YOS_EXPORT void *yos_valloc(size_t size);
YOS_EXPORT void yos_free(void *block);
YOS_EXPORT void *yos_dlopen(const char *path, int mode);
YOS_EXPORT void *yos_dlsym(void *handle, const char *name);
YOS_EXPORT int yos_dlclose(void *handle);
YOS_EXPORT char *yos_dlerror(void);

/* Descriptors. yos_open always asks for permission bits 0666. */
YOS_EXPORT int yos_open(const char *path, int flags, yos_reserved_t reserved);
YOS_EXPORT int yos_close(int fd);
YOS_EXPORT ssize_t yos_read(int fd, void *buffer, size_t count);
YOS_EXPORT ssize_t yos_write(int fd, const void *buffer, size_t count);
YOS_EXPORT off_t yos_lseek(int fd, off_t offset, int whence);
YOS_EXPORT int yos_fsync(int fd);
YOS_EXPORT int yos_ftruncate(int fd, off_t length);
YOS_EXPORT int yos_fstat(int fd, struct stat *record);
YOS_EXPORT off_t yos_filesize(int fd);

/* Paths. */
YOS_EXPORT int yos_stat(const char *path, struct stat *record, yos_reserved_t reserved);
YOS_EXPORT int yos_access(const char *path, int mode, yos_reserved_t reserved);
YOS_EXPORT int yos_statfs(const char *path, struct statvfs *record);
YOS_EXPORT int yos_utimes(const char *path, const struct timeval times[2], yos_reserved_t reserved);
YOS_EXPORT int yos_chdir(const char *path, yos_reserved_t reserved);
YOS_EXPORT int yos_mkdir(const char *path, mode_t mode, yos_reserved_t reserved);
YOS_EXPORT int yos_rmdir(const char *path, yos_reserved_t reserved);
YOS_EXPORT char *yos_getcwd(char *buffer, size_t size, yos_reserved_t reserved);
YOS_EXPORT mode_t yos_umask(mode_t mask, yos_reserved_t reserved);
YOS_EXPORT int yos_chmod(const char *path, mode_t mode, yos_reserved_t reserved);
YOS_EXPORT int yos_unlink(const char *path, yos_reserved_t reserved);
YOS_EXPORT int yos_rename(const char *oldPath, const char *newPath, yos_reserved_t reserved);
YOS_EXPORT char *yos_tempnam(const char *directory, const char *prefix, yos_reserved_t reserved);

/* Directories. */
YOS_EXPORT DIR *yos_opendir(const char *path, yos_reserved_t reserved);
YOS_EXPORT struct dirent *yos_readdir(DIR *stream, yos_reserved_t reserved);
YOS_EXPORT struct dirent *yos_readdir_r(DIR *stream, struct dirent *entry, yos_reserved_t reserved);
YOS_EXPORT int yos_closedir(DIR *stream, yos_reserved_t reserved);

/* Buffered streams. yos_fread and yos_fwrite take the stream first. */
YOS_EXPORT FILE *yos_fopen(const char *path, const char *mode, yos_reserved_t reserved);
YOS_EXPORT int yos_fclose(FILE *stream);
YOS_EXPORT size_t yos_fread(FILE *stream, void *buffer, size_t size, size_t count);
YOS_EXPORT size_t yos_fwrite(FILE *stream, const void *buffer, size_t size, size_t count);
YOS_EXPORT long yos_ftell(FILE *stream);
YOS_EXPORT int yos_fseek(FILE *stream, long offset, int whence);
YOS_EXPORT void yos_rewind(FILE *stream);
YOS_EXPORT int yos_fputc(int byte, FILE *stream);
YOS_EXPORT int yos_fgetc(FILE *stream);
YOS_EXPORT int yos_ungetc(int byte, FILE *stream);
YOS_EXPORT char *yos_fgets(char *buffer, int size, FILE *stream);
YOS_EXPORT int yos_fputs(const char *text, FILE *stream);
YOS_EXPORT FILE *yos_tmpfile(void);

/* Advisory file locks: a lock record tied to one open file. The lock calls
 * never wait: a range that another process holds gives -1 with errno EBUSY.
 * A length of 0 stands for the file's current size, measured by seeking to
 * its end (which moves the descriptor's offset there). yos_flock_free
 * unlocks and closes the file and releases the path copy, also the copy that
 * a failed yos_flock_init keeps; on an emptied record it does nothing. */
typedef struct yos_flock_t {
    struct flock lock; /* first: the record's address is handed to fcntl */
    char *path;        /* copy of the path given to yos_flock_init, or null */
    int fd;            /* the open file, or -1 */
} yos_flock_t;

YOS_EXPORT int yos_flock_init(yos_flock_t *record, int flags, const char *path, yos_reserved_t reserved);
YOS_EXPORT int yos_flock_trywrlock(yos_flock_t *record, int16_t whence, off_t start, off_t length,
                                   yos_reserved_t reserved);
YOS_EXPORT int yos_flock_unlock(yos_flock_t *record, int16_t whence, off_t start, off_t length,
                                yos_reserved_t reserved);
YOS_EXPORT int yos_flock_free(yos_flock_t *record, yos_reserved_t reserved);

/* Process, resources and system information. yos_vmemstats fills all six
 * words (null record: -1). Words 1 to 3 come from the first call and are kept
 * for the process's life; word 4 is current. Kilobytes are whole kilobytes per
 * page times a page count, at most 2147483647. */
typedef struct yos_vmemstats_t {
    int32_t cpus_online;
    int32_t page_size;
    int32_t phys_mem_kb;
    int32_t avail_mem_kb;
    int32_t spare1; /* always -1 */
    int32_t spare2; /* always -1 */
} yos_vmemstats_t;

/* Waits whole milliseconds (below 1000 microseconds not at all); -1 with
 * EINTR when a signal cuts the wait short. */
YOS_EXPORT int yos_usleep(uint32_t microseconds);
YOS_EXPORT int yos_system(const char *command);
YOS_EXPORT void yos_exit(int status) YOS_NORETURN;
YOS_EXPORT int yos_getrusage(int who, struct rusage *usage);
YOS_EXPORT int yos_getrlimit(int resource, struct rlimit *limit);
YOS_EXPORT int yos_setrlimit(int resource, const struct rlimit *limit);
YOS_EXPORT long yos_getpagesize(void);
YOS_EXPORT long yos_sysconf(int name);
YOS_EXPORT int yos_vmemstats(yos_vmemstats_t *record);
YOS_EXPORT void yos_dummy(void);

#ifdef __cplusplus
}
#endif

#endif /* QLCS_YOSE_H */
