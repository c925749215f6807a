// The limit of the services' loop on a real text: ConvertString of one or
// more builds of qlutil.so, in 1 MiB calls (UTF-8 cut at character starts)
// into a buffer that holds any result, with nothing around it: no plug-in,
// no engine, no file reads. The builds take turns pass after pass in one
// process, so that a busy machine slows each alike; the best pass of each
// is printed, in MB/s of input, by thread CPU time. bench/qlconv/single_byte.sh
// prints it beside the whole processes.
//
// Usage: services_limit SOURCE TARGET FILE PASSES QLUTIL_SO...
//   SOURCE, TARGET: the services' character-set ids (QLCS_CHARSET_ID_LIST
//   in <qlcs/services.h>: 7 windows-1252, 53 UTF-8, 73 KOI8-R, ...)
//   QLCS_CALL_BYTES in the environment: calls of that many bytes instead.
#include <qlcs/services.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

namespace {

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: services_limit SOURCE TARGET FILE PASSES QLUTIL_SO...\n");
        return 2;
    }
    const uint32_t source = uint32_t(strtoul(argv[1], nullptr, 10));
    const uint32_t target = uint32_t(strtoul(argv[2], nullptr, 10));
    const int passes = atoi(argv[4]);
    FILE *file = fopen(argv[3], "rb");
    if (file == nullptr) {
        fprintf(stderr, "services_limit: cannot open %s\n", argv[3]);
        return 1;
    }
    std::vector<unsigned char> text;
    unsigned char block[1 << 16];
    for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) {
        text.insert(text.end(), block, block + got);
    }
    fclose(file);

    std::vector<tag_TPYAPIServices *> objects;
    for (int i = 5; i < argc; ++i) {
        void *library = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        QLSAFactoryFn factory =
            library ? reinterpret_cast<QLSAFactoryFn>(dlsym(library, QLSA_FACTORY_NAME)) : nullptr;
        tag_TPYAPIServices *object = factory ? factory(0, 0, "/tmp/", 0, QLSA_FACTORY_FLAGS) : nullptr;
        if (object == nullptr || !object->SetCharSet(object, target)) {
            fprintf(stderr, "services_limit: %s: cannot load it or select set %u\n", argv[i], unsigned(target));
            return 1;
        }
        objects.push_back(object);
    }

    const char *callBytes = getenv("QLCS_CALL_BYTES");
    const size_t kCall = callBytes != nullptr && atol(callBytes) > 0 ? size_t(atol(callBytes)) : size_t(1) << 20;
    std::vector<unsigned char> output(4 * kCall + 64);
    std::vector<double> best(objects.size(), 1e30);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t k = 0; k < objects.size(); ++k) {
            const double start = ThreadSeconds();
            for (size_t at = 0; at < text.size();) {
                size_t length = text.size() - at < kCall ? text.size() - at : kCall;
                while (source == QLCS_CHARSET_UTF8 && at + length < text.size() && (text[at + length] & 0xC0) == 0x80) {
                    --length;
                }
                ServicesBytes in{};
                in.bytes = text.data() + at;
                in.length = uint32_t(length);
                ServicesBytes out{};
                out.bytes = output.data();
                out.length = uint32_t(output.size());
                if (!objects[k]->ConvertString(objects[k], source, &in, &out, '?')) {
                    fprintf(stderr, "services_limit: %s: ConvertString failed\n", argv[5 + k]);
                    return 1;
                }
                at += length;
            }
            const double seconds = ThreadSeconds() - start;
            best[k] = seconds < best[k] ? seconds : best[k];
        }
    }
    for (size_t k = 0; k < objects.size(); ++k) {
        printf("%s %.0f\n", argv[5 + k], double(text.size()) / best[k] / 1e6);
    }
    return 0;
}
