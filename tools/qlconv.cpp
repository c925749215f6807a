// qlconv: converts text between character sets through the qlcs plug-in,
// loading it at run time the way every host does.
#include "charset_names.h"
#include "converter.h"
#include "listing.h"
#include "output.h"
#include "progress.h"
#include "stream.h"

#include <qlcs/host.hpp>
#include <qlcs/japanese.h>

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef QLCONV_VERSION
#define QLCONV_VERSION "unknown"
#endif

namespace {

using namespace qlconv;

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr size_t kDefaultBlockSize = size_t(1) << 20;
// Four blocks, six output bytes per input byte, must stay within the 32-bit
// lengths of "MapString".
constexpr unsigned long long kLargestBlockSize = 64ull << 20;
// Inputs larger than this get a progress bar on a terminal without asking.
constexpr uint64_t kProgressThreshold = uint64_t(64) << 20;

struct Options {
    std::string from;
    std::string to;
    std::string output;
    std::string plugin;
    std::string baseDir;
    bool list = false;
    bool describe = false;
    bool detect = false;
    bool progress = false;
    bool help = false;
    bool version = false;
    size_t blockSize = kDefaultBlockSize;
    std::vector<std::string> files;
};

int Fail(const std::string &message)
{
    fprintf(stderr, "qlconv: %s\n", message.c_str());
    return kFailure;
}

int UsageError(const std::string &message)
{
    fprintf(stderr, "qlconv: %s (see qlconv --help)\n", message.c_str());
    return kUsage;
}

void PrintHelp()
{
    printf("Usage: qlconv -f FROM -t TO [-o OUTPUT] [FILE...]\n"
           "       qlconv --detect [FILE...]\n"
           "       qlconv -l | --describe | --help | --version\n"
           "\n"
           "Converts the files (or the standard input, also for -) from one character set\n"
           "to another through the qlcs plug-in.\n"
           "\n"
           "  -f, --from-code=NAME  source character set; auto guesses EUC-JP or Shift-JIS\n"
           "  -t, --to-code=NAME    target character set\n"
           "  -o, --output=FILE     write to FILE, replaced only when the whole run works\n"
           "  -l, --list            list the character-set names\n"
           "      --detect          guess the Japanese encoding of each file\n"
           "      --describe        show the loaded plug-in's descriptor\n"
           "      --progress        show a progress bar on a terminal\n"
           "      --plugin=PATH     the plug-in to load (default: ../lib/libqlcs.so beside qlconv)\n"
           "      --base-dir=DIR    the plug-in's base directory (default: the plug-in's own)\n"
           "      --help            show this help\n"
           "      --version         show the version\n"
           "\n"
           "Names are the plug-in's: sjis, eucjp, utf8, unicode, cp1252, koi8-r, lmbcs_1, ...\n"
           "(qlconv -l lists them all).\n");
}

// Parses the command line; returns -1 to go on, or the exit status.
int ParseOptions(int argc, char **argv, Options *options)
{
    enum { kDetect = 256, kDescribe, kProgress, kPlugin, kBaseDir, kBlockSize, kHelp, kVersion };
    static const option kLongOptions[] = {
        {"from-code", required_argument, nullptr, 'f'},
        {"to-code", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"list", no_argument, nullptr, 'l'},
        {"detect", no_argument, nullptr, kDetect},
        {"describe", no_argument, nullptr, kDescribe},
        {"progress", no_argument, nullptr, kProgress},
        {"plugin", required_argument, nullptr, kPlugin},
        {"base-dir", required_argument, nullptr, kBaseDir},
        {"block-size", required_argument, nullptr, kBlockSize}, // for tests: tiny blocks
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        const int previous = optind;
        const int c = getopt_long(argc, argv, ":f:t:o:l", kLongOptions, nullptr);
        if (c == -1) {
            break;
        }
        const char *given = previous < argc ? argv[previous] : "";
        switch (c) {
        case 'f': options->from = optarg; break;
        case 't': options->to = optarg; break;
        case 'o': options->output = optarg; break;
        case 'l': options->list = true; break;
        case kDetect: options->detect = true; break;
        case kDescribe: options->describe = true; break;
        case kProgress: options->progress = true; break;
        case kPlugin: options->plugin = optarg; break;
        case kBaseDir: options->baseDir = optarg; break;
        case kHelp: options->help = true; break;
        case kVersion: options->version = true; break;
        case kBlockSize: {
            char *end = nullptr;
            errno = 0;
            const unsigned long long size = strtoull(optarg, &end, 10);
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
    for (int i = optind; i < argc; ++i) {
        options->files.emplace_back(argv[i]);
    }
    return -1;
}

std::string DirectoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// The plug-in beside this program: in the installed tree at the path from
// <bindir> that the build computed (<bindir>/../lib/qlcs/lib/ for the usual
// directories), else in the build tree at <bindir>/../lib/libqlcs.so.
std::string DefaultPlugin()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "libqlcs.so";
    }
    self[length] = '\0';
#ifdef QLCONV_PLUGIN_DIR_FROM_BINDIR
    const std::string installed = Resolved(DirectoryOf(self) + "/" QLCONV_PLUGIN_DIR_FROM_BINDIR) + "/libqlcs.so";
    if (access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
#endif
    const std::string lib = DirectoryOf(self) + "/../lib";
    return Resolved(lib) + "/libqlcs.so";
}

void ResolvePlugin(Options *options)
{
    if (options->plugin.empty()) {
        options->plugin = DefaultPlugin();
    } else if (options->plugin.find('/') == std::string::npos) {
        options->plugin = "./" + options->plugin; // a path, never a search of the loader's path
    }
    if (options->baseDir.empty()) {
        options->baseDir = DirectoryOf(Resolved(options->plugin));
    }
    if (options->baseDir.back() != '/') {
        options->baseDir += '/';
    }
}

bool LoadPlugin(const Options &options, qlcs_host::Plugin *plugin, std::string *error)
{
    if (!plugin->Open(options.plugin.c_str())) {
        *error = "cannot load the plug-in " + options.plugin + ": " + plugin->error();
        return false;
    }
    return true;
}

using DetectFn = int32_t (*)(const unsigned char *);

DetectFn FindDetect(const qlcs_host::Plugin &plugin)
{
    return reinterpret_cast<DetectFn>(dlsym(plugin.library(), "detectKanjiCode"));
}

const char *GuessName(int32_t guess)
{
    switch (guess) {
    case KanjiCodeJis: return "ISO-2022-JP";
    case KanjiCodeEuc: return "EUC-JP";
    case KanjiCodeSjis: return "Shift-JIS";
    case KanjiCodeNone: return "ASCII";
    case KanjiCodeUndecided: return "undecided";
    default: return "unknown";
    }
}

// The guess for the bytes (up to a NUL, as the detector reads).
int32_t Guess(DetectFn detect, std::vector<uint8_t> *bytes)
{
    bytes->push_back(0);
    const int32_t guess = detect(bytes->data());
    bytes->pop_back();
    return guess;
}

bool OpenInputs(const std::vector<std::string> &files, std::vector<Input> *inputs, uint64_t *regularBytes,
                bool *allRegular, std::string *error)
{
    std::vector<std::string> names = files;
    if (names.empty()) {
        names.emplace_back("-");
    }
    *regularBytes = 0;
    *allRegular = true;
    for (const std::string &name : names) {
        int fd = STDIN_FILENO;
        if (name != "-") {
            fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                *error = "cannot read " + name + ": " + strerror(errno);
                return false;
            }
        }
        Input input(fd, name == "-" ? std::string("the standard input") : name);
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            *error = "cannot read " + name + ": " + strerror(EISDIR);
            return false;
        }
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            *regularBytes += uint64_t(status.st_size);
        } else {
            *allRegular = false;
        }
        inputs->push_back(std::move(input));
    }
    return true;
}

// Under -f auto with a first block without Japanese text: later blocks must
// not turn out to be Shift-JIS, which the EUC-JP reading would spoil.
class AutoWatch : public BlockWatch {
public:
    AutoWatch(DetectFn detect, const std::string &name) : detect_(detect), name_(name) {}
    bool Check(std::vector<uint8_t> *pending, uint64_t offset, std::string *error) override
    {
        if (done_) {
            return true;
        }
        const int32_t guess = Guess(detect_, pending);
        if (guess == KanjiCodeNone) {
            return true;
        }
        done_ = true;
        if (guess == KanjiCodeEuc) {
            return true; // already read as EUC-JP
        }
        *error = name_ + ": the first block has no Japanese text, but the text from byte offset " +
                 std::to_string(offset) + " on looks like " + GuessName(guess) +
                 "; name the source with -f (eucjp or sjis)";
        return false;
    }

private:
    DetectFn detect_;
    std::string name_;
    bool done_ = false;
};

int RunDetect(const Options &options, const qlcs_host::Plugin &plugin)
{
    const DetectFn detect = FindDetect(plugin);
    if (detect == nullptr) {
        return Fail("the plug-in " + options.plugin + " has no detectKanjiCode");
    }
    std::vector<std::string> files = options.files;
    if (files.empty()) {
        files.emplace_back("-");
    }
    int status = 0;
    for (const std::string &name : files) {
        std::vector<Input> inputs;
        uint64_t bytes;
        bool regular;
        std::string error;
        std::vector<uint8_t> block;
        if (!OpenInputs({name}, &inputs, &bytes, &regular, &error) ||
            inputs[0].ReadFully(&block, options.blockSize, &error) < 0) {
            fflush(stdout);
            Fail(error);
            status = kFailure;
            continue;
        }
        printf("%s: %s\n", name.c_str(), GuessName(Guess(detect, &block)));
    }
    return status;
}

int RunConvert(const Options &options, const CharSetName *source, const CharSetName &target,
               const qlcs_host::Plugin &plugin)
{
    qlcs_host::Functions functions;
    if (!functions.Load(plugin)) {
        return Fail("the plug-in " + options.plugin + " lacks a descriptor function that qlconv needs");
    }
    const DetectFn detect = source == nullptr ? FindDetect(plugin) : nullptr;
    if (source == nullptr && detect == nullptr) {
        return Fail("the plug-in " + options.plugin + " has no detectKanjiCode for -f auto");
    }

    std::string error;
    std::vector<Input> inputs;
    uint64_t regularBytes = 0;
    bool allRegular = true;
    if (!OpenInputs(options.files, &inputs, &regularBytes, &allRegular, &error)) {
        return Fail(error);
    }

    Converter converter;
    if (source != nullptr && !converter.Open(functions, *source, target, options.baseDir, &error)) {
        return Fail(error);
    }

    Output output;
    if (!output.Open(options.output, &error)) {
        return Fail(error);
    }
    Progress progress;
    if (options.progress || (allRegular && regularBytes > kProgressThreshold)) {
        progress.Start(allRegular ? regularBytes : 0);
    }
    const auto failed = [&](const std::string &message) {
        progress.Finish();
        output.Abort();
        return Fail(message);
    };

    for (Input &input : inputs) {
        std::vector<uint8_t> first;
        bool ended = false;
        std::unique_ptr<AutoWatch> watch;
        if (source == nullptr) {
            // Guess from the first block, then open the pair for this input.
            const long got = input.ReadFully(&first, options.blockSize, &error);
            if (got < 0) {
                return failed(error);
            }
            progress.Advance(uint64_t(got));
            ended = size_t(got) < options.blockSize;
            const int32_t guess = Guess(detect, &first);
            if (guess == KanjiCodeJis) {
                return failed(input.name() + " looks like ISO-2022-JP, which the plug-in cannot convert; "
                                             "name the source with -f");
            }
            if (guess != KanjiCodeEuc && guess != KanjiCodeSjis && guess != KanjiCodeNone) {
                return failed(std::string("cannot tell the encoding of ") + input.name() + " (the guess is " +
                              GuessName(guess) + "); name the source with -f eucjp or -f sjis");
            }
            // Text without Japanese bytes reads the same in both; EUC-JP
            // passes ASCII through unchanged.
            const CharSetName *guessed = FindCharSetName(guess == KanjiCodeSjis ? "sjis" : "eucjp");
            if (!converter.Open(functions, *guessed, target, options.baseDir, &error)) {
                return failed(error);
            }
            if (guess == KanjiCodeNone) {
                watch = std::make_unique<AutoWatch>(detect, input.name());
            }
        }
        const StreamSettings settings{options.blockSize, &progress, watch.get()};
        if (!ConvertStream(input, std::move(first), ended, converter, output, settings, &error)) {
            return failed(error);
        }
    }
    progress.Finish();
    if (!output.Commit(&error)) {
        return Fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0) {
        return parsed;
    }
    if (options.help) {
        PrintHelp();
        return 0;
    }
    if (options.version) {
        printf("qlconv (qlcs) %s\n", QLCONV_VERSION);
        return 0;
    }
    if (options.list) {
        ListCharSets(stdout);
        return 0;
    }

    const CharSetName *source = nullptr;
    const CharSetName *target = nullptr;
    if (!options.describe && !options.detect) {
        if (options.from.empty()) {
            return UsageError("name the source character set with -f");
        }
        if (options.to.empty()) {
            return UsageError("name the target character set with -t");
        }
        if (options.to == "auto") {
            return UsageError("auto names only a source (-f)");
        }
        if (options.from != "auto" && (source = FindCharSetName(options.from.c_str())) == nullptr) {
            return Fail("unknown character set '" + options.from + "' (see qlconv -l)");
        }
        if ((target = FindCharSetName(options.to.c_str())) == nullptr) {
            return Fail("unknown character set '" + options.to + "' (see qlconv -l)");
        }
    }

    ResolvePlugin(&options);
    qlcs_host::Plugin plugin;
    std::string error;
    if (!LoadPlugin(options, &plugin, &error)) {
        return Fail(error);
    }
    if (options.describe) {
        DescribePlugin(stdout, plugin, options.plugin);
        return 0;
    }
    if (options.detect) {
        return RunDetect(options, plugin);
    }
    return RunConvert(options, source, *target, plugin);
}
