// The operating-system layer: each function passes its arguments to one
// platform call and returns its result, errno untouched. The few that do more
// (yos_open's fixed permission bits, yos_filesize, the stream-first order of
// yos_fread and yos_fwrite, yos_readdir_r, yos_usleep, the lock records and
// yos_vmemstats) say why where they do it.
#include <qlcs/yose.h>
#include "yose_internal.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" {

// Memory and dynamic loading.

void *yos_malloc(size_t size) { return malloc(size); }
void *yos_calloc(size_t count, size_t size) { return calloc(count, size); }
void *yos_realloc(void *block, size_t size) { return realloc(block, size); }
void *yos_valloc(size_t size) { return valloc(size); }
void yos_free(void *block) { free(block); }
void *yos_dlopen(const char *path, int mode) { return dlopen(path, mode); }
void *yos_dlsym(void *handle, const char *name) { return dlsym(handle, name); }
int yos_dlclose(void *handle) { return dlclose(handle); }
char *yos_dlerror(void) { return dlerror(); }

// Descriptors.

// The permission bits are fixed: a file that the flags create gets 0666 less
// the process's file-creation mask, whatever the caller passes as reserved.
int yos_open(const char *path, int flags, yos_reserved_t) { return open(path, flags, 0666); }
int yos_close(int fd) { return close(fd); }
ssize_t yos_read(int fd, void *buffer, size_t count) { return read(fd, buffer, count); }
ssize_t yos_write(int fd, const void *buffer, size_t count) { return write(fd, buffer, count); }
off_t yos_lseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int yos_fsync(int fd) { return fsync(fd); }
int yos_ftruncate(int fd, off_t length) { return ftruncate(fd, length); }
int yos_fstat(int fd, struct stat *record) { return fstat(fd, record); }

// Measured through the status record, so the descriptor's offset stays put.
off_t yos_filesize(int fd)
{
    struct stat record;
    if (yos_fstat(fd, &record) == -1) {
        return -1;
    }
    return record.st_size;
}

// Paths.

int yos_stat(const char *path, struct stat *record, yos_reserved_t) { return stat(path, record); }
int yos_access(const char *path, int mode, yos_reserved_t) { return access(path, mode); }
int yos_statfs(const char *path, struct statvfs *record) { return statvfs(path, record); }
int yos_utimes(const char *path, const struct timeval times[2], yos_reserved_t) { return utimes(path, times); }
int yos_chdir(const char *path, yos_reserved_t) { return chdir(path); }
int yos_mkdir(const char *path, mode_t mode, yos_reserved_t) { return mkdir(path, mode); }
int yos_rmdir(const char *path, yos_reserved_t) { return rmdir(path); }
char *yos_getcwd(char *buffer, size_t size, yos_reserved_t) { return getcwd(buffer, size); }
mode_t yos_umask(mode_t mask, yos_reserved_t) { return umask(mask); }
int yos_chmod(const char *path, mode_t mode, yos_reserved_t) { return chmod(path, mode); }
int yos_unlink(const char *path, yos_reserved_t) { return unlink(path); }
int yos_rename(const char *oldPath, const char *newPath, yos_reserved_t) { return rename(oldPath, newPath); }
// Hosts ask for a name, not an open file, so this stays tempnam; the name is
// the caller's to release with yos_free.
char *yos_tempnam(const char *directory, const char *prefix, yos_reserved_t) { return tempnam(directory, prefix); }

// Directories.

DIR *yos_opendir(const char *path, yos_reserved_t) { return opendir(path); }
struct dirent *yos_readdir(DIR *stream, yos_reserved_t) { return readdir(stream); }

// readdir_r is deprecated in glibc in favour of readdir, but it is the call
// that fills the caller's entry while holding the stream's lock, so two
// threads reading one stream never see a half-copied entry.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct dirent *yos_readdir_r(DIR *stream, struct dirent *entry, yos_reserved_t)
{
    struct dirent *filled = nullptr;
    const int error = readdir_r(stream, entry, &filled);
    // The reason comes back as the result; glibc has also left it in errno,
    // and this makes sure errno holds it wherever readdir_r does not.
    if (error != 0) {
        errno = error;
    }
    return filled;
}
#pragma GCC diagnostic pop

int yos_closedir(DIR *stream, yos_reserved_t) { return closedir(stream); }

// Buffered streams. Only yos_fread and yos_fwrite reorder: the stream first.

FILE *yos_fopen(const char *path, const char *mode, yos_reserved_t) { return fopen(path, mode); }
int yos_fclose(FILE *stream) { return fclose(stream); }
size_t yos_fread(FILE *stream, void *buffer, size_t size, size_t count) { return fread(buffer, size, count, stream); }
size_t yos_fwrite(FILE *stream, const void *buffer, size_t size, size_t count)
{
    return fwrite(buffer, size, count, stream);
}
long yos_ftell(FILE *stream) { return ftell(stream); }
int yos_fseek(FILE *stream, long offset, int whence) { return fseek(stream, offset, whence); }
void yos_rewind(FILE *stream) { rewind(stream); }
int yos_fputc(int byte, FILE *stream) { return fputc(byte, stream); }
int yos_fgetc(FILE *stream) { return fgetc(stream); }
int yos_ungetc(int byte, FILE *stream) { return ungetc(byte, stream); }
char *yos_fgets(char *buffer, int size, FILE *stream) { return fgets(buffer, size, stream); }
int yos_fputs(const char *text, FILE *stream) { return fputs(text, stream); }
FILE *yos_tmpfile(void) { return tmpfile(); }

// Advisory file locks.

int yos_flock_init(yos_flock_t *record, int flags, const char *path, yos_reserved_t reserved)
{
    record->fd = -1;
    record->path = nullptr;
    if (path == nullptr) {
        return 0;
    }
    // The copy is kept even when the open fails, for the caller to read;
    // yos_flock_free releases it in either case. It is made first, so that
    // the open's errno is the one the caller sees even when the copy failed:
    // saving and restoring errno around strdup is not enough, as clang takes
    // strdup for a call that leaves errno alone and drops the restore.
    record->path = strdup(path);
    record->fd = yos_open(path, flags, reserved);
    return record->fd == -1 ? -1 : 0;
}

} // extern "C"

namespace {

// Fills the record's lock description and hands it to fcntl without waiting.
// A length of 0 stands for the file's current size, measured by seeking to the
// end: that moves the descriptor's offset there, which a start counted from
// the current offset then sees.
int SetLock(yos_flock_t *record, short type, int16_t whence, off_t start, off_t length)
{
    if (length == 0) {
        length = yos_lseek(record->fd, 0, SEEK_END);
    }
    record->lock.l_type = type;
    record->lock.l_whence = whence;
    record->lock.l_start = start;
    record->lock.l_len = length;
    return fcntl(record->fd, F_SETLK, &record->lock);
}

} // namespace

extern "C" {

int yos_flock_trywrlock(yos_flock_t *record, int16_t whence, off_t start, off_t length, yos_reserved_t)
{
    const int result = SetLock(record, F_WRLCK, whence, start, length);
    // The platform reports a conflicting lock of another process as either
    // EACCES or EAGAIN; callers see one value for it.
    if (result == -1 && (errno == EACCES || errno == EAGAIN)) {
        errno = EBUSY;
    }
    return result;
}

int yos_flock_unlock(yos_flock_t *record, int16_t whence, off_t start, off_t length, yos_reserved_t)
{
    return SetLock(record, F_UNLCK, whence, start, length);
}

int yos_flock_free(yos_flock_t *record, yos_reserved_t reserved)
{
    if (record->fd != -1) {
        yos_flock_unlock(record, SEEK_SET, 0, 0, reserved);
        yos_close(record->fd);
        record->fd = -1;
    }
    // Also the copy that a failed yos_flock_init kept, which nothing else
    // would ever release.
    if (record->path != nullptr) {
        yos_free(record->path);
        record->path = nullptr;
    }
    return 0;
}

// Process, resources and system information.

int yos_usleep(uint32_t microseconds)
{
    // Whole milliseconds: anything below 1000 microseconds does not wait.
    // UINT32_MAX / 1000 fits an int.
    return poll(nullptr, 0, static_cast<int>(microseconds / 1000));
}

int yos_system(const char *command) { return system(command); }
void yos_exit(int status) { exit(status); }
int yos_getrusage(int who, struct rusage *usage) { return getrusage(who, usage); }
int yos_getrlimit(int resource, struct rlimit *limit) { return getrlimit(resource, limit); }
int yos_setrlimit(int resource, const struct rlimit *limit) { return setrlimit(resource, limit); }
long yos_getpagesize(void) { return sysconf(_SC_PAGESIZE); }
long yos_sysconf(int name) { return sysconf(name); }

} // extern "C"

int32_t YosKilobytesOfPages(long pageSize, long pageCount)
{
    // Whole kilobytes per page first, as the record has always counted; a
    // product beyond the 32-bit word (2 TiB and more) is held at its limit
    // instead of wrapping.
    int64_t kilobytes;
    if (__builtin_mul_overflow(static_cast<int64_t>(pageSize / 1024), static_cast<int64_t>(pageCount), &kilobytes)) {
        return (pageSize / 1024 < 0) == (pageCount < 0) ? INT32_MAX : INT32_MIN;
    }
    if (kilobytes > INT32_MAX) {
        return INT32_MAX;
    }
    if (kilobytes < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(kilobytes);
}

namespace {

// The memory summary cache, the layer's only state. Threads that fill it at
// once store the same values; the flag is published with release after the
// values and read with acquire, so a reader that sees it set sees them too.
// The values are atomics as well, because two first callers may store them
// at the same time.
int32_t gCachedCpusOnline;
int32_t gCachedPageSize;
int32_t gCachedPhysMemKb;
int gCacheFilled;

void FillCache()
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    __atomic_store_n(&gCachedCpusOnline, static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)), __ATOMIC_RELAXED);
    __atomic_store_n(&gCachedPageSize, static_cast<int32_t>(pageSize), __ATOMIC_RELAXED);
    __atomic_store_n(&gCachedPhysMemKb, YosKilobytesOfPages(pageSize, sysconf(_SC_PHYS_PAGES)), __ATOMIC_RELAXED);
    __atomic_store_n(&gCacheFilled, 1, __ATOMIC_RELEASE);
}

} // namespace

extern "C" {

int yos_vmemstats(yos_vmemstats_t *record)
{
    if (record == nullptr) {
        return -1;
    }
    memset(record, 0xFF, sizeof *record);
    if (!__atomic_load_n(&gCacheFilled, __ATOMIC_ACQUIRE)) {
        FillCache();
    }
    record->cpus_online = __atomic_load_n(&gCachedCpusOnline, __ATOMIC_RELAXED);
    record->page_size = __atomic_load_n(&gCachedPageSize, __ATOMIC_RELAXED);
    record->phys_mem_kb = __atomic_load_n(&gCachedPhysMemKb, __ATOMIC_RELAXED);
    record->avail_mem_kb = YosKilobytesOfPages(record->page_size, sysconf(_SC_AVPHYS_PAGES));
    return 0;
}

void yos_dummy(void) {}

} // extern "C"
