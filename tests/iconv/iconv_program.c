/* An iconv(3) program as they are written, switched to the qlcs engine by
 * its include alone: FROM TO as arguments, standard input to standard
 * output, a byte that does not convert named and stepped over (exit 1). */
#include <qlcs/iconv.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    iconv_t cd;
    char in[4096], out[4096];
    size_t held = 0, offset = 0;
    int faults = 0, end = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s FROM TO\n", argv[0]);
        return 2;
    }
    cd = iconv_open(argv[2], argv[1]);
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "iconv_open: %s\n", strerror(errno));
        return 2;
    }
    while (!end) {
        size_t got = fread(in + held, 1, sizeof in - held, stdin);
        char *p = in;
        size_t left;
        end = got == 0;
        held += got;
        left = held;
        while (left > 0) {
            char *o = out;
            size_t room = sizeof out;
            size_t r = iconv(cd, &p, &left, &o, &room);
            fwrite(out, 1, (size_t)(o - out), stdout);
            if (r != (size_t)-1) {
                break;
            }
            if (errno == E2BIG) {
                continue;
            }
            if (errno == EINVAL && !end) {
                break; /* the rest of a character in the next read */
            }
            fprintf(stderr, "byte offset %zu: %s\n", offset + (size_t)(p - in), strerror(errno));
            ++faults;
            ++p; /* step over a byte */
            --left;
        }
        offset += (size_t)(p - in);
        memmove(in, p, left);
        held = left;
    }
    {
        char *o = out;
        size_t room = sizeof out;
        iconv(cd, NULL, NULL, &o, &room);
        fwrite(out, 1, (size_t)(o - out), stdout);
    }
    iconv_close(cd);
    return faults != 0;
}
