// The operating-system layer: each function passes its arguments to one
// platform call and returns its result, errno untouched.
#include "yose.h"

#include <dlfcn.h>
#include <stdlib.h>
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
    if (yos_fstat(fd, &record) == -1)
        return -1;
    return record.st_size;
}

} // extern "C"
