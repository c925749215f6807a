/* Loaded into qlconv with LD_PRELOAD by the tests: every flush to disk
 * fails as on a device that has gone bad, so that a test can see what
 * qlconv says and what it leaves behind when the new text cannot be made
 * durable. */
#include <errno.h>

int fsync(int fd)
{
    (void)fd;
    errno = EIO;
    return -1;
}

int fdatasync(int fd)
{
    (void)fd;
    errno = EIO;
    return -1;
}
