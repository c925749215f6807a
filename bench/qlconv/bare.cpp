// The limit of a whole-process conversion through the plug-in: the file read
// in 1 MiB blocks (each cut after its last line feed), each block given to
// "MapString" as host.hpp does it, the output written to standard output.
// No checks, no cut rules, no filters: what qlconv's frame is measured
// against in bench/qlconv/strict.sh.
//
// Usage: qlconv_bare PLUGIN FROM TO FILE   (the plug-in's own names)
#include <qlcs/host.hpp>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: qlconv_bare PLUGIN FROM TO FILE\n");
        return 2;
    }
    qlcs_host::Plugin plugin(argv[1]);
    qlcs_host::CharSet source(plugin, argv[2]);
    qlcs_host::Mapping mapping(source, argv[3]);
    FILE *input = fopen(argv[4], "rb");
    if (!mapping.ok() || input == nullptr) {
        fprintf(stderr, "qlconv_bare: cannot open %s to %s or %s\n", argv[2], argv[3], argv[4]);
        return 1;
    }
    constexpr size_t kBlock = size_t(1) << 20;
    std::vector<unsigned char> block;
    std::vector<unsigned char> output;
    // On a page, as qlconv's block is: the kernel copies a read into memory
    // 16 bytes into a page (malloc's, or wherever the stack happens to
    // stand) about three times slower, which would make the limit vary
    // with the stack's place from run to run.
    alignas(4096) static unsigned char buffer[kBlock];
    for (;;) {
        const size_t got = fread(buffer, 1, sizeof buffer, input);
        block.insert(block.end(), buffer, buffer + got);
        const bool last = got < sizeof buffer;
        size_t cut = block.size();
        if (!last) {
            const void *feed = memrchr(block.data(), '\n', block.size());
            cut = feed != nullptr ? size_t(static_cast<const unsigned char *>(feed) - block.data()) + 1 : 0;
        }
        output.clear();
        if (cut != 0 && !mapping.ConvertAppend(block.data(), cut, output).ok()) {
            fprintf(stderr, "qlconv_bare: %s\n", mapping.error().c_str());
            return 1;
        }
        fwrite(output.data(), 1, output.size(), stdout);
        block.erase(block.begin(), block.begin() + long(cut));
        if (last) {
            break;
        }
    }
    fclose(input);
    return 0;
}
