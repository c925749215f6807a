// The command line: options, help, -t's suffixes, and the messages and
// statuses a run ends with.
#include "options.h"

#include "output.h"

#include <ctype.h>
#include <errno.h>
#include <getopt.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace qlconv {

// The fixed result lets a caller report and end in one statement, as Printed does below.
int Fail(const std::string &message)
{
    fprintf(stderr, "qlconv: %s\n", message.c_str());
    return kFailure;
}

// The status of a run that printed on the standard output: a failure when
// that could not be written.
int Printed(int status)
{
    // Standard output is buffered, so a write error may show up only in this flush. On a full disk
    // Printed(0) then gives 1, with the reason on standard error; a flush that works passes the
    // status through unchanged.
    std::string error;
    return FlushStandardOutput(&error) ? status : Fail(error);
}

// ParseOptions and TakeSuffixes return this result as their exit status, which keeps wrong usage
// (2) apart from a failed run (1).
int UsageError(const std::string &message)
{
    fprintf(stderr, "qlconv: %s (see qlconv --help)\n", message.c_str());
    return kUsage;
}

void PrintHelp()
{
    // The text is printf's format string itself, so a percent sign added to it must be doubled.
    printf("Usage: qlconv -f FROM -t TO [-c] [-s] [-o OUTPUT] [FILE...]\n"
           "       qlconv -f FROM -t TO --in-place FILE...\n"
           "       qlconv --detect [--verbose] [FILE...]\n"
           "       qlconv -l | --describe | --help | --version\n"
           "\n"
           "Converts the files (or the standard input, also for -) from one character set\n"
           "to another through the qlcs plug-in. A character that does not convert stops\n"
           "the run with exit status 1 and a message that says where it is.\n"
           "\n"
           "  -f, --from-code=NAME  source character set; auto detects it, or stops\n"
           "  -t, --to-code=NAME    target character set\n"
           "  -c, --replace         write a replacement for what does not convert, and say\n"
           "                        how many at the end\n"
           "      --replacement=TEXT  with -c, write TEXT (UTF-8) instead of U+FFFD or \"?\"\n"
           "  -s, --silent          with -c, no line on the replacements\n"
           "  -o, --output=FILE     write into FILE, replaced only when the whole run works\n"
           "      --in-place        convert each FILE into itself\n"
           "      --force           write into a file that has several hard links\n"
           "      --bom             start UTF-8 or UTF-16 output with a byte-order mark\n"
           "      --eol=unix|dos|mac  write every line end as LF, CR LF or CR\n"
           "  -j, --jobs=N          convert on N threads at once (default 1), the same bytes\n"
           "  -l, --list            list the character-set names and aliases\n"
           "      --detect          print the encoding of each file, or undecided\n"
           "      --verbose         with --detect: each set tried, its verdict and measures\n"
           "      --describe        show the loaded plug-in's descriptor\n"
           "      --progress        show a progress bar on a terminal\n"
           "      --plugin=PATH     the plug-in to load (default: ../lib/libqlcs.so beside qlconv)\n"
           "      --base-dir=DIR    the plug-in's base directory (default: the plug-in's own)\n"
           "      --help            show this help\n"
           "      --version         show the version\n"
           "\n"
           "Names are case-insensitive: UTF-8, Shift_JIS, CP932, EUC-JP, ISO-2022-JP,\n"
           "UTF-16LE, windows-1252, ISO-8859-1, KOI8-R, GBK, Big5, ... (qlconv -l lists\n"
           "them all). Exit status: 0 converted, 1 failed, 2 wrong usage.\n");
}

// Parses the command line; returns -1 to go on, or the exit status.
int ParseOptions(int argc, char **argv, CommandLine *options)
{
    // Options without a short letter are numbered from 256, above every character code, so they
    // cannot collide with a letter or with the ':' and '?' that getopt_long returns for errors.
    enum { kDetect = 256, kDescribe, kProgress, kPlugin, kBaseDir, kBlockSize, kHelp, kVersion, kBom, kForce,
           kInPlace, kEol, kVerbose, kReplacement };
    // An entry with a short twin carries its letter, so both spellings reach the same case below.
    // getopt_long also takes unambiguous abbreviations, and an exact match wins: --replace works
    // although --replacement begins with it, while --repl fits both and is refused. The zero entry
    // ends the table.
    static const option kLongOptions[] = {
        {"from-code", required_argument, nullptr, 'f'},
        {"to-code", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"list", no_argument, nullptr, 'l'},
        {"replace", no_argument, nullptr, 'c'},
        {"silent", no_argument, nullptr, 's'},
        {"detect", no_argument, nullptr, kDetect},
        {"verbose", no_argument, nullptr, kVerbose},
        {"describe", no_argument, nullptr, kDescribe},
        {"progress", no_argument, nullptr, kProgress},
        {"plugin", required_argument, nullptr, kPlugin},
        {"base-dir", required_argument, nullptr, kBaseDir},
        {"block-size", required_argument, nullptr, kBlockSize}, // for tests: tiny blocks
        {"bom", no_argument, nullptr, kBom},
        {"force", no_argument, nullptr, kForce},
        {"in-place", no_argument, nullptr, kInPlace},
        {"eol", required_argument, nullptr, kEol},
        {"replacement", required_argument, nullptr, kReplacement},
        {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Turns off getopt's own messages, so that a bad option is reported once, by UsageError.
    opterr = 0;
    // One option is handled per round. getopt keeps its position in the global optind, so a second
    // call of this function in the same process would go on from there instead of starting afresh.
    for (;;) {
        const int previous = optind;
        // The leading colon in the option string makes a missing value come back as ':' instead of
        // '?', which gives it a message of its own below.
        const int c = getopt_long(argc, argv, ":f:t:o:lcsj:", kLongOptions, nullptr);
        if (c == -1) {
            break;
        }
        const char *given = previous < argc ? argv[previous] : "";
        switch (c) {
        // Each value is copied into its string, so a repeated option simply overwrites the earlier
        // one: -f A -f B leaves B. Which options may go together is not checked in this function.
        case 'f': options->from = optarg; break;
        case 't': options->to = optarg; break;
        case 'o': options->output = optarg; break;
        case 'l': options->list = true; break;
        case 'c': options->replace = true; break;
        case 's': options->silent = true; break;
        case kDetect: options->detect = true; break;
        case kVerbose: options->verbose = true; break;
        case kDescribe: options->describe = true; break;
        case kProgress: options->progress = true; break;
        case kPlugin: options->plugin = optarg; break;
        case kBaseDir: options->baseDir = optarg; break;
        case kHelp: options->help = true; break;
        case kBom: options->bom = true; break;
        case kForce: options->force = true; break;
        case kInPlace: options->inPlace = true; break;
        case kReplacement: options->replacement = optarg; break;
        case kEol:
            // The match is exact, so DOS in capitals is refused. Without --eol the field stays at
            // LineEnd::Keep.
            if (strcmp(optarg, "unix") == 0) {
                options->lineEnd = qlcs_engine::LineEnd::Unix;
            } else if (strcmp(optarg, "dos") == 0) {
                options->lineEnd = qlcs_engine::LineEnd::Dos;
            } else if (strcmp(optarg, "mac") == 0) {
                options->lineEnd = qlcs_engine::LineEnd::Mac;
            } else {
                return UsageError(std::string("--eol takes unix, dos or mac, not '") + optarg + "'");
            }
            break;
        case kVersion: options->version = true; break;
        case 'j': {
            char *end = nullptr;
            // strtoul sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure.
            errno = 0;
            const unsigned long jobs = strtoul(optarg, &end, 10);
            // Refuses text without digits (end has not moved), trailing text as in 4x, zero and
            // values above 256. The minus sign needs its own test because strtoul negates in
            // unsigned arithmetic: with 64-bit longs, -18446744073709551615 would come out as 1.
            if (errno != 0 || end == optarg || *end != '\0' || jobs == 0 || jobs > kMostJobs || optarg[0] == '-') {
                return UsageError(std::string("-j takes a number of threads from 1 to ") + std::to_string(kMostJobs) +
                                  ", not '" + optarg + "'");
            }
            options->jobs = unsigned(jobs);
            break;
        }
        case kBlockSize: {
            char *end = nullptr;
            errno = 0;
            const unsigned long long size = strtoull(optarg, &end, 10);
            // The same tests as for -j, with a limit of 67108864 bytes, which also fits a 32-bit
            // size_t. At that limit, four blocks at six output bytes per input byte make
            // 1610612736 bytes, still below 2147483648.
            if (errno != 0 || end == optarg || *end != '\0' || size == 0 || size > kLargestBlockSize ||
                optarg[0] == '-') {
                return UsageError(std::string("invalid block size '") + optarg + "'");
            }
            options->blockSize = size_t(size);
            break;
        }
        case ':':
            return UsageError(std::string("option ") + given + " needs a value");
        default:
            if (optopt != 0) {
                return UsageError(std::string("unknown option -") + char(optopt));
            }
            return UsageError(std::string("unknown option ") + given);
        }
    }
    // By default glibc's getopt_long moves operands behind the options, so the files start at
    // optind in the order given: a.txt -c b.txt yields a.txt and b.txt. A lone - counts as an
    // operand too. With no operands the list stays empty.
    for (int i = optind; i < argc; ++i) {
        options->files.emplace_back(argv[i]);
    }
    return -1;
}

// The character set of the locale (LC_ALL, LC_CTYPE, LANG), as iconv takes
// it when -f is not given; "" when it names none.
std::string LocaleCharSet()
{
    // A C program starts in the "C" locale, so the environment's choice has to be loaded before
    // the code set is asked for. A null result means that locale is not available.
    if (setlocale(LC_CTYPE, "") == nullptr) {
        return "";
    }
    // The returned string belongs to the C library and a later setlocale may overwrite it, hence
    // the copy into name before the locale is changed back.
    const char *codeset = nl_langinfo(CODESET);
    std::string name = codeset != nullptr ? codeset : "";
    // Character handling goes back to the plain "C" rules, so that toupper in TakeSuffixes does
    // not depend on the user's locale.
    setlocale(LC_CTYPE, "C");
    return name;
}

// iconv's suffixes on -t: //IGNORE leaves out what does not convert (and
// says how many, unless -s); //TRANSLIT writes the nearest the target
// holds. Returns -1 to go on, or the exit status.
int TakeSuffixes(CommandLine *options)
{
    // Suffixes come off from the right, one per round: SHIFT_JIS//TRANSLIT//IGNORE sets drop, then
    // translit, and leaves SHIFT_JIS. Each round shortens the name by at least the two slashes, so
    // the loop ends.
    for (;;) {
        const size_t slash = options->to.rfind("//");
        if (slash == std::string::npos) {
            return -1;
        }
        std::string suffix = options->to.substr(slash + 2);
        for (char &c : suffix) {
            // toupper is defined only for unsigned char values and EOF; a plain char may be
            // negative for a non-ASCII byte.
            c = char(toupper(static_cast<unsigned char>(c)));
        }
        if (suffix == "IGNORE") {
            options->drop = true;
        } else if (suffix == "TRANSLIT") {
            options->translit = true;
        } else if (!suffix.empty()) {
            // Quotes the suffix as typed, not its upper-case copy. Suffixes to the right of it
            // have already been taken off and their flags set.
            return UsageError("unknown suffix //" + options->to.substr(slash + 2) + " (//IGNORE and //TRANSLIT are known)");
        }
        // An empty suffix also gets here and is dropped without a word, so UTF-8// means UTF-8.
        options->to.erase(slash);
    }
}

} // namespace qlconv
