// icu_limit SET read|write FILE: the limit of a set converted through ICU,
// the bare loop on text already in memory, in 64 KiB pieces as the engine
// takes them: a single- or double-byte set through its tables (and the
// line count; what they do not answer for is skipped), any other through
// ICU's converter into or out of UTF-8 (ucnv_convertEx,
// 64 KiB pivot); a set with shifts read and written through its state
// machines (what they do not answer for is skipped, in the state they
// stand in). Prints MB/s
// of input, the best of five passes.
#include "engine/icu/double_byte.h"
#include "engine/icu/single_byte.h"
#include "engine/icu/stateful.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unicode/ucnv.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: icu_limit ICU-CONVERTER read|write FILE\n");
        return 2;
    }
    const std::string name = argv[1];
    const bool reading = std::string(argv[2]) == "read";
    std::ifstream file(argv[3], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto *data = reinterpret_cast<const uint8_t *>(text.data());
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> out(kChunk * 4 + 64);
    const qlcs_engine::single_byte::Tables *tables = qlcs_engine::single_byte::For(name.c_str(), false, !reading);
    const qlcs_engine::double_byte::Tables *pairs =
        tables != nullptr ? nullptr : qlcs_engine::double_byte::For(name.c_str(), false, !reading);
    UErrorCode status = U_ZERO_ERROR;
    UConverter *set = ucnv_open(name.c_str(), &status);
    // (as the engine asks: whether the converter reads 0x1A as U+001C)
    UChar unit = 0;
    UErrorCode ignored = U_ZERO_ERROR;
    const bool swapsControls = set != nullptr && ucnv_toUChars(set, &unit, 1, "\x1A", 1, &ignored) == 1 && unit == 0x1C;
    const qlcs_engine::stateful::Tables *shifts =
        tables != nullptr || pairs != nullptr || !reading ? nullptr
                                                          : qlcs_engine::stateful::For(name.c_str(), swapsControls);
    const qlcs_engine::stateful::WriteTables *writeShifts =
        tables != nullptr || pairs != nullptr || reading ? nullptr
                                                         : qlcs_engine::stateful::WritingFor(name.c_str(), swapsControls);
    UConverter *utf8 = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status)) {
        fprintf(stderr, "icu_limit: %s: %s\n", name.c_str(), u_errorName(status));
        return 1;
    }
    std::vector<UChar> pivot(kChunk);
    double best = 1e9;
    uint64_t lines = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const double start = Now();
        ucnv_reset(set);
        ucnv_reset(utf8);
        qlcs_engine::stateful::Machine machine;
        if (shifts != nullptr) {
            machine = qlcs_engine::stateful::Initial(*shifts);
        }
        qlcs_engine::stateful::Writer writer;
        for (size_t at = 0; at < text.size(); at += kChunk) {
            const size_t n = std::min(kChunk, text.size() - at);
            if (writeShifts != nullptr) {
                for (size_t i = 0; i < n;) {
                    const qlcs_engine::single_byte::Run run =
                        qlcs_engine::stateful::Write(*writeShifts, &writer, data + at + i, n - i, out.data());
                    lines += run.lines;
                    i += run.taken + (run.taken < n - i);
                }
                continue;
            }
            if (shifts != nullptr) {
                for (size_t i = 0; i < n;) {
                    const qlcs_engine::single_byte::Run run =
                        qlcs_engine::stateful::Read(*shifts, &machine, data + at + i, n - i, out.data());
                    lines += run.lines;
                    i += run.taken + (run.taken < n - i);
                }
                continue;
            }
            if ((tables != nullptr && (reading || tables->writes)) || (pairs != nullptr && (reading || pairs->writes))) {
                for (size_t i = 0; i < n;) {
                    namespace sb = qlcs_engine::single_byte;
                    namespace db = qlcs_engine::double_byte;
                    const sb::Run run = tables != nullptr ? (reading ? sb::Read(*tables, data + at + i, n - i, out.data())
                                                                     : sb::Write(*tables, data + at + i, n - i, out.data()))
                                                          : (reading ? db::Read(*pairs, data + at + i, n - i, out.data())
                                                                     : db::Write(*pairs, data + at + i, n - i, out.data()));
                    lines += run.lines;
                    i += run.taken + (run.taken < n - i); // what the tables do not answer for is skipped here
                }
                continue;
            }
            UConverter *from = reading ? set : utf8;
            UConverter *to = reading ? utf8 : set;
            const char *source = text.data() + at;
            UChar *pivotSource = pivot.data(), *pivotTarget = pivot.data();
            for (bool more = true; more;) {
                char *target = reinterpret_cast<char *>(out.data());
                status = U_ZERO_ERROR;
                ucnv_convertEx(to, from, &target, target + out.size(), &source, text.data() + at + n, pivot.data(),
                               &pivotSource, &pivotTarget, pivot.data() + pivot.size(), false, at + n == text.size(),
                               &status);
                more = status == U_BUFFER_OVERFLOW_ERROR;
                if (U_FAILURE(status) && !more) {
                    fprintf(stderr, "icu_limit: %s at %zu: %s\n", name.c_str(), at, u_errorName(status));
                    return 1;
                }
            }
        }
        best = std::min(best, Now() - start);
    }
    printf("%.0f\n", double(text.size()) / best / 1e6);
    fprintf(stderr, "%llu lines\n", static_cast<unsigned long long>(lines / 5)); // so that the count is kept
    ucnv_close(set);
    ucnv_close(utf8);
    return 0;
}
