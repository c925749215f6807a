// ICU's charset detector (ucsdet) on each file, one line per file as
// `qlconv --detect` prints it ("PATH: NAME", or "PATH: unknown"), for
// score.py to put beside qlconv and uchardet.
//
//     icu_detect FILE...
#include <unicode/ucsdet.h>

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status)) {
        fprintf(stderr, "icu_detect: %s\n", u_errorName(status));
        return 1;
    }
    for (int a = 1; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        const std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        status = U_ZERO_ERROR;
        ucsdet_setText(detector, data.data(), int32_t(data.size()), &status);
        const UCharsetMatch *match = ucsdet_detect(detector, &status);
        const char *name = U_SUCCESS(status) && match != nullptr ? ucsdet_getName(match, &status) : nullptr;
        printf("%s: %s\n", argv[a], U_SUCCESS(status) && name != nullptr ? name : "unknown");
    }
    ucsdet_close(detector);
    return 0;
}
