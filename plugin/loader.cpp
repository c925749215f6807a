// Finds the conversion-services library relative to the handle's base
// directory, loads it and resolves its factory.
#include "frame.h"

#include <qlcs/yose.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

constexpr char kSeparator = '/';
constexpr char kLibraryName[] = "qlutil";
constexpr char kLibrarySuffix[] = ".so";
constexpr int kLazyBinding = 1; // RTLD_LAZY
constexpr int kReadOnly = 0;    // O_RDONLY

// Formats into a buffer of kServicesPathCapacity bytes. False when the text
// does not fit: the candidate it names is then treated as absent, never
// truncated into a different path.
__attribute__((format(printf, 2, 3))) bool FormatBounded(char *buffer, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = vsnprintf(buffer, kServicesPathCapacity, format, arguments);
    va_end(arguments);
    return written >= 0 && unsigned(written) < kServicesPathCapacity;
}

// True when the file can be opened for reading; the descriptor is closed at once.
bool Exists(const char *path)
{
    const int fd = yos_open(path, kReadOnly, nullptr);
    if (fd == -1) {
        return false;
    }
    yos_close(fd);
    return true;
}

// Path of the library inside directory, when it fits and the file is there.
bool ProbeIn(const char *directory, char *path)
{
    return FormatBounded(path, "%s%s%s", directory, kLibraryName, kLibrarySuffix) && Exists(path);
}

} // namespace

short LoadServices(_CharSet *handle, _CSetInstance *instance)
{
    if (handle->baseDir == nullptr) {
        return QLCS_FAILED;
    }
    const char *base = handle->baseDir; // used as given: it is expected to end in '/'
    char directory[kServicesPathCapacity];
    char path[kServicesPathCapacity];

    bool found = FormatBounded(directory, "%s..%c%s%c%s%c", base, kSeparator, "_dive26", kSeparator, "filters",
                               kSeparator) &&
                 ProbeIn(directory, path);
    if (!found) {
        // The second candidate's directory is also the one recorded when only
        // the bare name loads; without it there is nothing to record.
        if (!FormatBounded(directory, "%s..%c%s%c", base, kSeparator, "filters", kSeparator)) {
            return QLCS_FAILED;
        }
        if (!ProbeIn(directory, path)) {
            // Left to the platform loader's own search path; never probed.
            FormatBounded(path, "%s%s", kLibraryName, kLibrarySuffix);
        }
    }

    instance->library = yos_dlopen(path, kLazyBinding);
    if (instance->library == nullptr) {
        instance->factory = nullptr;
        return QLCS_FAILED;
    }
    instance->factory = reinterpret_cast<QLSAFactoryFn>(yos_dlsym(instance->library, QLSA_FACTORY_NAME));
    if (instance->factory == nullptr) {
        yos_dlclose(instance->library);
        instance->library = nullptr;
        return QLCS_FAILED;
    }
    memcpy(instance->directory, directory, strlen(directory) + 1);
    return QLCS_OK;
}
