/* How the place of a read's buffer changes the kernel's copy: reads FILE
 * through in 1 MiB reads into a buffer at each of four places, and prints
 * the system time of each pass (run each a few times: the first pass also
 * brings the file into the page cache).
 *
 *   cc -O2 bench/qlconv/read_alignment.c -o /tmp/read_alignment
 *   taskset -c 2 /tmp/read_alignment FILE
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

static double SystemMs(void)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

int main(int argc, char **argv)
{
    enum { kBlock = 1 << 20 };
    if (argc != 2) {
        fprintf(stderr, "usage: read_alignment FILE\n");
        return 2;
    }
    unsigned char *page = aligned_alloc(4096, kBlock + 4096);
    unsigned char *heap = malloc(kBlock);
    if (page == NULL || heap == NULL) {
        return 1;
    }
    struct {
        const char *name;
        unsigned char *buffer;
    } const places[] = {
        {"on a page", page},
        {"32 bytes into a page", page + 32},
        {"16 bytes into a page", page + 16},
        {"malloc's", heap},
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t k = 0; k < sizeof places / sizeof places[0]; ++k) {
            const int fd = open(argv[1], O_RDONLY);
            if (fd < 0) {
                perror(argv[1]);
                return 1;
            }
            const double before = SystemMs();
            while (read(fd, places[k].buffer, kBlock) > 0) {
            }
            printf("%-22s %6.1f ms of system time (buffer at %p)\n", places[k].name, SystemMs() - before,
                   (void *)places[k].buffer);
            close(fd);
        }
    }
    free(page);
    free(heap);
    return 0;
}
