// libqlcs_iconv_preload.so: iconv_open, iconv and iconv_close for
// LD_PRELOAD, so that a program that calls them converts through the
// engine unchanged. A pair the engine does not know goes to the C
// library's iconv as before, and so does every descriptor it did not
// open here (a program may also reach the C library's converters by
// other ways): the descriptors opened here are kept in a set.
#include <qlcs/iconv.h>

#include <dlfcn.h>
#include <errno.h>

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

using OpenFn = iconv_t (*)(const char *, const char *);
using ConvertFn = size_t (*)(iconv_t, char **, size_t *, char **, size_t *);
using CloseFn = int (*)(iconv_t);

struct Next {
    OpenFn open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "iconv_open"));
    ConvertFn convert = reinterpret_cast<ConvertFn>(dlsym(RTLD_NEXT, "iconv"));
    CloseFn close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "iconv_close"));
};

const Next &C()
{
    static const Next next;
    return next;
}

std::mutex &Lock()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<void *> &Ours()
{
    static std::unordered_set<void *> ours;
    return ours;
}

bool IsOurs(void *cd)
{
    std::lock_guard<std::mutex> lock(Lock());
    return Ours().count(cd) != 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    const int before = errno;
    qlcs_iconv_t cd = qlcs_iconv_open(tocode, fromcode);
    if (cd != qlcs_iconv_t(-1)) {
        try {
            std::lock_guard<std::mutex> lock(Lock());
            Ours().insert(cd);
            return cd;
        } catch (const std::bad_alloc &) {
            qlcs_iconv_close(cd);
            errno = ENOMEM;
            return iconv_t(-1);
        }
    }
    errno = before;
    return C().open != nullptr ? C().open(tocode, fromcode) : (errno = EINVAL, iconv_t(-1));
}

__attribute__((visibility("default"))) size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                                    size_t *outbytesleft)
{
    if (IsOurs(cd)) {
        return qlcs_iconv(cd, inbuf, inbytesleft, outbuf, outbytesleft);
    }
    return C().convert != nullptr ? C().convert(cd, inbuf, inbytesleft, outbuf, outbytesleft) : (errno = EBADF, size_t(-1));
}

__attribute__((visibility("default"))) int iconv_close(iconv_t cd)
{
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (Ours().erase(cd) != 0) {
            return qlcs_iconv_close(cd);
        }
    }
    return C().close != nullptr ? C().close(cd) : (errno = EBADF, -1);
}

} // extern "C"
