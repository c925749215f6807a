// The operating-system layer: each function passes its arguments to one
// platform call and returns its result, errno untouched.
#include "yose.h"

#include <dlfcn.h>
#include <stdlib.h>

extern "C" {

void *yos_malloc(size_t size) { return malloc(size); }
void *yos_calloc(size_t count, size_t size) { return calloc(count, size); }
void *yos_realloc(void *block, size_t size) { return realloc(block, size); }
void *yos_valloc(size_t size) { return valloc(size); }
void yos_free(void *block) { free(block); }
void *yos_dlopen(const char *path, int mode) { return dlopen(path, mode); }
void *yos_dlsym(void *handle, const char *name) { return dlsym(handle, name); }
int yos_dlclose(void *handle) { return dlclose(handle); }
char *yos_dlerror(void) { return dlerror(); }

} // extern "C"
