// qlconv: the command line (its options, the help, the iconv suffixes of
// -t), the exit statuses and the one-line messages that end a run.
#ifndef QLCONV_OPTIONS_H
#define QLCONV_OPTIONS_H

#include <qlcs/engine.hpp>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qlconv {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr size_t kDefaultBlockSize = size_t(1) << 20;
// Four blocks, six output bytes per input byte, must stay within the 32-bit
// lengths of "MapString".
constexpr unsigned long long kLargestBlockSize = 64ull << 20;
// -j: more threads than this gain nothing and only hold more blocks.
constexpr unsigned long kMostJobs = 256;
// Inputs larger than this get a progress bar on a terminal without asking.
constexpr uint64_t kProgressThreshold = uint64_t(64) << 20;

struct CommandLine {
    std::string from;
    std::string to;
    std::string output;
    std::string plugin;
    std::string baseDir;
    bool list = false;
    bool describe = false;
    bool detect = false;
    bool verbose = false; // --detect: every candidate with its measures
    bool progress = false;
    bool help = false;
    bool version = false;
    bool replace = false;
    bool drop = false; // -t NAME//IGNORE
    bool translit = false; // -t NAME//TRANSLIT
    std::string replacement; // --replacement=TEXT
    bool silent = false;
    bool bom = false;
    bool force = false;
    bool inPlace = false;
    qlcs_engine::LineEnd lineEnd = qlcs_engine::LineEnd::Keep;
    size_t blockSize = kDefaultBlockSize;
    unsigned jobs = 1;
    std::vector<std::string> files;
};

// "qlconv: MESSAGE" on the standard error; returns kFailure.
int Fail(const std::string &message);
// The status of a run that printed on the standard output: a failure when
// that could not be written.
int Printed(int status);
// "qlconv: MESSAGE (see qlconv --help)"; returns kUsage.
int UsageError(const std::string &message);
void PrintHelp();
// Parses the command line; returns -1 to go on, or the exit status.
int ParseOptions(int argc, char **argv, CommandLine *options);
// The character set of the locale (LC_ALL, LC_CTYPE, LANG), as iconv takes
// it when -f is not given; "" when it names none.
std::string LocaleCharSet();
// Takes iconv's suffixes off -t; returns -1 to go on, or the exit status.
int TakeSuffixes(CommandLine *options);

} // namespace qlconv

#endif // QLCONV_OPTIONS_H
