// qlconv: converts text between character sets through the qlcs plug-in,
// loading it at run time the way every host does.
#include "charset_names.h"
#include "detect.h"
#include "engine/char_walk.h"
#include "engine/filters.h"
#include "listing.h"
#include "output.h"
#include "progress.h"
#include "stream.h"

#include <qlcs/host.hpp>
#include <qlcs/japanese.h>

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <langinfo.h>
#include <locale.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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
    LineEnd lineEnd = LineEnd::Keep;
    size_t blockSize = kDefaultBlockSize;
    unsigned jobs = 1;
    std::vector<std::string> files;
};

int Fail(const std::string &message)
{
    fprintf(stderr, "qlconv: %s\n", message.c_str());
    return kFailure;
}

// The status of a run that printed on the standard output: a failure when
// that could not be written.
int Printed(int status)
{
    std::string error;
    return FlushStandardOutput(&error) ? status : Fail(error);
}

int UsageError(const std::string &message)
{
    fprintf(stderr, "qlconv: %s (see qlconv --help)\n", message.c_str());
    return kUsage;
}

void PrintHelp()
{
    printf("Usage: qlconv -f FROM -t TO [-c] [-s] [-o OUTPUT] [FILE...]\n"
           "       qlconv -f FROM -t TO --in-place FILE...\n"
           "       qlconv --detect [FILE...]\n"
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
    enum { kDetect = 256, kDescribe, kProgress, kPlugin, kBaseDir, kBlockSize, kHelp, kVersion, kBom, kForce,
           kInPlace, kEol, kReplacement };
    static const option kLongOptions[] = {
        {"from-code", required_argument, nullptr, 'f'},
        {"to-code", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"list", no_argument, nullptr, 'l'},
        {"replace", no_argument, nullptr, 'c'},
        {"silent", no_argument, nullptr, 's'},
        {"detect", no_argument, nullptr, kDetect},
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
    opterr = 0;
    for (;;) {
        const int previous = optind;
        const int c = getopt_long(argc, argv, ":f:t:o:lcsj:", kLongOptions, nullptr);
        if (c == -1) {
            break;
        }
        const char *given = previous < argc ? argv[previous] : "";
        switch (c) {
        case 'f': options->from = optarg; break;
        case 't': options->to = optarg; break;
        case 'o': options->output = optarg; break;
        case 'l': options->list = true; break;
        case 'c': options->replace = true; break;
        case 's': options->silent = true; break;
        case kDetect: options->detect = true; break;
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
            if (strcmp(optarg, "unix") == 0) {
                options->lineEnd = LineEnd::Unix;
            } else if (strcmp(optarg, "dos") == 0) {
                options->lineEnd = LineEnd::Dos;
            } else if (strcmp(optarg, "mac") == 0) {
                options->lineEnd = LineEnd::Mac;
            } else {
                return UsageError(std::string("--eol takes unix, dos or mac, not '") + optarg + "'");
            }
            break;
        case kVersion: options->version = true; break;
        case 'j': {
            char *end = nullptr;
            errno = 0;
            const unsigned long jobs = strtoul(optarg, &end, 10);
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

void ResolvePlugin(CommandLine *options)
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

bool LoadPlugin(const CommandLine &options, qlcs_host::Plugin *plugin, std::string *error)
{
    if (!plugin->Open(options.plugin.c_str())) {
        *error = "cannot load the plug-in " + options.plugin + ": " + plugin->error();
        return false;
    }
    return true;
}

DetectFn FindDetect(const qlcs_host::Plugin &plugin)
{
    return FindDetector(plugin);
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

// A name as -f or -t gave it; "auto" is no name.
struct NamedSet {
    std::string typed;
    ResolvedName resolved;
};

// The name of a detected encoding as a set to open.
NamedSet SetOf(Encoding encoding)
{
    NamedSet set;
    set.typed = EncodingName(encoding);
    if (encoding == Encoding::Ascii) {
        set.typed = "UTF-8"; // ASCII reads the same
    }
    ResolveName(set.typed.c_str(), &set.resolved);
    return set;
}

// Under -f auto with an ASCII first block, read as UTF-8 while the text
// stays ASCII. At the first block that is not, the detector judges the text
// from its first non-ASCII byte to the end of that block: UTF-8 reads on;
// another ASCII-compatible encoding takes over as the source from there
// (all before it was ASCII, which reads the same in each), so the output is
// that of the whole text converted from that encoding; anything else stops
// the run, with the ASCII before it written.
class AutoWatch : public BlockWatch {
public:
    // Opens a converter from the named source into the run's target.
    using Opener = std::function<bool(const std::string &source, qlcs_engine::Converter *opened, std::string *error)>;

    AutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter, Output *output, Opener open,
              bool switchable, LineEnd lineEnd)
        : detect_(detect), name_(name), converter_(converter), output_(output), open_(std::move(open)),
          switchable_(switchable), lineEnd_(lineEnd)
    {}

    bool Check(const uint8_t *data, size_t n, uint64_t offset, std::string *error) override
    {
        if (done_) {
            return true;
        }
        if (Detect(data, n, false, detect_).encoding == Encoding::Ascii) {
            lineFeeds_ += uint64_t(std::count(data, data + n, uint8_t('\n')));
            carriageReturn_ = data[n - 1] == '\r';
            return true;
        }
        done_ = true;
        const size_t start = FirstNonAscii(data, n);
        const qlconv::Detection later = Detect(data + start, n - start, false, detect_);
        if (later.encoding == Encoding::Utf8) {
            return true; // already read as UTF-8
        }
        const uint64_t at = offset + start;
        const bool named = later.encoding != Encoding::Undecided && later.encoding != Encoding::Ascii;
        const bool utf16 = named && later.encoding.name().compare(0, 6, "UTF-16") == 0;
        if (!named || utf16 || !switchable_) {
            // The ASCII before it is written, as before any fault.
            if (!Finish(data, start, error)) {
                return false;
            }
            *error = name_ + ": byte offset " + std::to_string(at) + ": " +
                     (!named ? "cannot tell the encoding of the text from here on (bytes " +
                                   qlcs_engine::HexBytes(data + start, std::min<size_t>(n - start, 8)) + ")"
                             : "the text from here on reads as " + later.encoding.name() + ", which cannot take over " +
                                   (utf16 ? "from ASCII in one text" : "in the middle of output into this target")) +
                     ", though all before it is ASCII; name the source with -f";
            return false;
        }
        return SwitchTo(later.encoding.name(), offset, error);
    }

private:
    static size_t FirstNonAscii(const uint8_t *data, size_t n)
    {
        size_t escape = n;
        for (size_t i = 0; i < n; ++i) {
            if (data[i] >= 0x80) {
                return i;
            }
            if (escape == n && (data[i] == 0x1B || data[i] == 0x0E || data[i] == 0x0F)) {
                escape = i; // an ISO-2022 escape or shift, when no byte is above 0x7F
            }
        }
        return escape == n ? 0 : escape;
    }

    // Ends the UTF-8 conversion after data[0, n) and writes what it held.
    // `trim` bytes are left off its end (a line end written for a CR that
    // the next converter takes over).
    bool Finish(const uint8_t *data, size_t n, std::string *error, size_t trim = 0)
    {
        std::vector<uint8_t> room(size_t(1) << 16), held;
        size_t taken = 0;
        for (;;) {
            const qlcs_engine::Result result =
                converter_->Feed(data + taken, n - taken, room.data(), room.size(), true);
            taken += result.consumed;
            held.insert(held.end(), room.data(), room.data() + result.written);
            if (held.size() > trim + room.size()) {
                const size_t now = held.size() - trim;
                if (!output_->Write(held.data(), now, error)) {
                    return false;
                }
                held.erase(held.begin(), held.begin() + long(now));
            }
            if (result.status == qlcs_engine::Status::InputEmpty) {
                break;
            }
            if (result.status != qlcs_engine::Status::OutputFull) {
                *error = name_ + ": " +
                         (converter_->fault() != nullptr ? converter_->fault()->message : converter_->error());
                return false;
            }
        }
        return output_->Write(held.data(), held.size() - std::min(trim, held.size()), error);
    }

    // `source` converts from `offset` on: the UTF-8 conversion is ended, and
    // a new one is brought to the same place (input offset, line, a CR that
    // waits for a LF) with ASCII of the same length whose output is dropped,
    // so that its faults name their true place.
    bool SwitchTo(const std::string &source, uint64_t offset, std::string *error)
    {
        qlcs_engine::Converter fresh;
        if (!open_(source, &fresh, error)) {
            return false;
        }
        // Once opened, the new converter takes the old one's place whatever
        // follows, as the run now names its pair.
        struct Replace {
            qlcs_engine::Converter *into, *from;
            ~Replace() { *into = std::move(*from); }
        } replace{converter_, &fresh};
        // Under --eol a CR at the end waits for the next byte: the new
        // conversion takes it, and the line end written for it now is left off.
        const bool waits = carriageReturn_ && lineEnd_ != LineEnd::Keep;
        if (!Finish(nullptr, 0, error, waits ? (lineEnd_ == LineEnd::Dos ? 2 : 1) : 0)) {
            return false;
        }
        std::vector<uint8_t> filler(size_t(1) << 16, ' '), room(size_t(1) << 18);
        uint64_t left = offset, feeds = lineFeeds_;
        while (left != 0) {
            const size_t n = size_t(std::min<uint64_t>(left, filler.size()));
            std::fill(filler.begin(), filler.begin() + long(n), uint8_t(' '));
            const size_t newlines = size_t(std::min<uint64_t>(feeds, n - (left == n && waits ? 1 : 0)));
            std::fill(filler.begin(), filler.begin() + long(newlines), uint8_t('\n'));
            if (left == n && waits) {
                filler[n - 1] = '\r';
            }
            feeds -= newlines;
            left -= n;
            size_t taken = 0;
            for (;;) {
                const qlcs_engine::Result result =
                    fresh.Feed(filler.data() + taken, n - taken, room.data(), room.size(), false);
                taken += result.consumed;
                if (result.status == qlcs_engine::Status::InputEmpty) {
                    break;
                }
                if (result.status != qlcs_engine::Status::OutputFull) {
                    *error = name_ + ": cannot read on as " + source + ": " + fresh.error();
                    return false;
                }
            }
        }
        return true;
    }

    DetectFn detect_;
    std::string name_;
    qlcs_engine::Converter *converter_; // the one the block loop feeds
    Output *output_;
    Opener open_;
    bool switchable_;
    LineEnd lineEnd_;
    uint64_t lineFeeds_ = 0;
    bool carriageReturn_ = false; // the last byte so far is a CR
    bool done_ = false;
};

int RunDetect(const CommandLine &options, const qlcs_host::Plugin &plugin)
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
        long got = 0;
        if (!OpenInputs({name}, &inputs, &bytes, &regular, &error) ||
            (got = inputs[0].ReadFully(&block, options.blockSize, &error)) < 0) {
            FlushStandardOutput(nullptr); // the lines before come first
            Fail(error);
            status = kFailure;
            continue;
        }
        const bool complete = size_t(got) < options.blockSize;
        const qlconv::Detection detection = Detect(block.data(), block.size(), complete, detect);
        printf("%s: %s\n", name.c_str(), EncodingName(detection.encoding));
    }
    return status;
}

// The conversion of a run: the engine's converter for the pair (under -f
// auto, for the pair of the last input), the tally of -c, shared by every
// input; each output starts afresh.
class Conversion {
public:
    Conversion(const CommandLine &options, const qlcs_host::Plugin &plugin, const NamedSet *source,
               const NamedSet &target)
        : options_(options), plugin_(plugin), source_(source), target_(target)
    {
    }

    bool Prepare(std::string *error)
    {
        detect_ = FindDetect(plugin_);
        if (source_ == nullptr && detect_ == nullptr) {
            *error = "the plug-in " + options_.plugin + " has no detectKanjiCode for -f auto";
            return false;
        }
        if (source_ != nullptr) {
            return OpenPair(*source_, error);
        }
        return true;
    }

    // Converts one input into the output; false stops the run.
    bool ConvertInput(Input &input, Output &output, Progress &progress, std::string *error)
    {
        std::vector<uint8_t> first;
        bool ended = false;
        std::unique_ptr<AutoWatch> watch;
        if (source_ == nullptr && !DetectSource(input, output, progress, &first, &ended, &watch, error)) {
            return false;
        }
        if (newOutput_) {
            converter_->Reset();
        } else {
            converter_->NextInput();
        }
        newOutput_ = false;
        // A watched input may change its source on the way: one thread.
        const StreamSettings settings{options_.blockSize, &progress, watch.get(), &tally_, watch ? 1u : options_.jobs};
        return ConvertStream(input, std::move(first), ended, *converter_, output, settings, error);
    }

    // The -c line, when something was replaced.
    void Summary() const
    {
        if (tally_.replaced == 0 || options_.silent) {
            return;
        }
        fprintf(stderr, "qlconv: %llu character%s %s; the first: %s\n",
                static_cast<unsigned long long>(tally_.replaced), tally_.replaced == 1 ? "" : "s",
                options_.drop ? "left out" : "replaced", tally_.first.c_str());
    }

    // A new output (--in-place: one per file) starts without a mark.
    void NewOutput() { newOutput_ = true; }

private:
    bool OpenPair(const NamedSet &source, std::string *error)
    {
        if (converter_ && opened_.resolved.row == source.resolved.row &&
            opened_.resolved.wrapper == source.resolved.wrapper) {
            return true;
        }
        qlcs_engine::Options settings;
        settings.policy = options_.drop      ? qlcs_engine::Policy::Drop
                          : options_.replace ? qlcs_engine::Policy::Replace
                                             : qlcs_engine::Policy::Strict;
        settings.writeByteOrderMark = options_.bom;
        settings.lineEnd = options_.lineEnd;
        settings.blockSize = options_.blockSize;
        settings.baseDir = options_.baseDir;
        settings.replacement = options_.replacement;
        settings.transliterate = options_.translit;
        auto converter = std::make_unique<qlcs_engine::Converter>(plugin_, source.typed.c_str(), target_.typed.c_str(),
                                                                  settings);
        if (!converter->ok()) {
            *error = converter->error();
            return false;
        }
        converter_ = std::move(converter);
        opened_ = source;
        newOutput_ = true;
        return true;
    }

    // -f auto: the first block says what this input is, or the run stops.
    bool DetectSource(Input &input, Output &output, Progress &progress, std::vector<uint8_t> *first, bool *ended,
                      std::unique_ptr<AutoWatch> *watch, std::string *error)
    {
        const long got = input.ReadFully(first, options_.blockSize, error);
        if (got < 0) {
            return false;
        }
        progress.Advance(uint64_t(got));
        *ended = size_t(got) < options_.blockSize;
        const qlconv::Detection detection = Detect(first->data(), first->size(), *ended, detect_);
        if (detection.encoding == Encoding::Undecided) {
            *error = "cannot tell the encoding of " + input.name() + "; name the source with -f" +
                     (detection.evidence.empty() ? std::string() : " (" + detection.evidence + ")");
            return false;
        }
        if (!OpenPair(SetOf(detection.encoding), error)) {
            return false;
        }
        if (detection.encoding == Encoding::Ascii && !*ended) {
            const AutoWatch::Opener open = [this](const std::string &name, qlcs_engine::Converter *opened,
                                                  std::string *failure) {
                std::unique_ptr<qlcs_engine::Converter> current = std::move(converter_);
                const bool fresh = newOutput_;
                const NamedSet was = opened_;
                const bool ok = OpenPair(SetOf(Encoding(name)), failure);
                if (ok) {
                    // Moved into the converter the block loop feeds, whose
                    // pair this is from now on.
                    *opened = std::move(*converter_);
                } else {
                    opened_ = was;
                }
                converter_ = std::move(current);
                newOutput_ = fresh;
                return ok;
            };
            // LMBCS output is written in one piece, which a change of source would cut.
            const bool switchable = target_.resolved.row->layout != Layout::Lmbcs;
            *watch = std::make_unique<AutoWatch>(detect_, input.name(), converter_.get(), &output, open, switchable,
                                                 options_.lineEnd);
        }
        return true;
    }

    const CommandLine &options_;
    const qlcs_host::Plugin &plugin_;
    const NamedSet *source_;
    const NamedSet &target_;
    DetectFn detect_ = nullptr;
    std::unique_ptr<qlcs_engine::Converter> converter_;
    NamedSet opened_;
    bool newOutput_ = true;
    Tally tally_;
};

int RunConvert(const CommandLine &options, const NamedSet *source, const NamedSet &target,
               const qlcs_host::Plugin &plugin)
{
    std::string error;
    Conversion run(options, plugin, source, target);
    if (!run.Prepare(&error)) {
        return Fail(error);
    }
    // Every input that cannot be read is named; into standard output the
    // others are still converted (exit status 1), as iconv does.
    std::vector<Input> inputs;
    uint64_t regularBytes = 0;
    bool allRegular = true;
    std::vector<std::string> names = options.files;
    if (names.empty()) {
        names.emplace_back("-");
    }
    size_t unreadable = 0;
    for (const std::string &name : names) {
        uint64_t bytes = 0;
        bool regular = true;
        if (!OpenInputs({name}, &inputs, &bytes, &regular, &error)) {
            Fail(error);
            ++unreadable;
            continue;
        }
        regularBytes += bytes;
        allRegular = allRegular && regular;
    }
    // Into a file, the whole run must work (the file is replaced only
    // then); into standard output the others are converted.
    if (inputs.empty() || (unreadable != 0 && !options.output.empty() && options.output != "-")) {
        return kFailure;
    }
    Output output;
    if (!output.Open(options.output, options.force, &error)) {
        return Fail(error);
    }
    run.NewOutput();
    Progress progress;
    if (options.progress || (allRegular && regularBytes > kProgressThreshold)) {
        progress.Start(allRegular ? regularBytes : 0);
    }
    for (Input &input : inputs) {
        if (!run.ConvertInput(input, output, progress, &error)) {
            progress.Finish();
            output.Abort();
            return Fail(error);
        }
    }
    progress.Finish();
    if (!output.Commit(&error)) {
        return Fail(error);
    }
    run.Summary();
    return unreadable != 0 ? kFailure : 0;
}

// --in-place: each file converted into itself, atomically, one after
// another; a file that fails is left as it was and the others go on.
int RunInPlace(const CommandLine &options, const NamedSet *source, const NamedSet &target,
               const qlcs_host::Plugin &plugin)
{
    std::string error;
    Conversion run(options, plugin, source, target);
    if (!run.Prepare(&error)) {
        return Fail(error);
    }
    size_t failed = 0, changed = 0;
    for (const std::string &name : options.files) {
        std::vector<Input> inputs;
        uint64_t bytes = 0;
        bool regular = true;
        Output output;
        Progress progress;
        bool ok = name != "-" && OpenInputs({name}, &inputs, &bytes, &regular, &error);
        if (name == "-") {
            error = "--in-place needs files, not the standard input";
        } else if (ok && !regular) {
            // A FIFO or a device would be read and written at once.
            error = "cannot convert " + name + " in place: it is not a regular file";
            ok = false;
        }
        ok = ok && output.Open(name, options.force, &error);
        if (ok) {
            run.NewOutput();
            ok = run.ConvertInput(inputs[0], output, progress, &error) && output.Commit(&error);
        }
        if (!ok) {
            Fail(error);
            output.Abort(); // after the message: a signal held meanwhile acts now
            ++failed;
            changed += output.LeftAsItWas() ? 0 : 1;
        }
    }
    run.Summary();
    if (failed != 0) {
        Fail(InPlaceSummary(options.files.size(), failed, changed));
        return kFailure;
    }
    return 0;
}

// The character set of the locale (LC_ALL, LC_CTYPE, LANG), as iconv takes
// it when -f is not given; "" when it names none.
std::string LocaleCharSet()
{
    if (setlocale(LC_CTYPE, "") == nullptr) {
        return "";
    }
    const char *codeset = nl_langinfo(CODESET);
    std::string name = codeset != nullptr ? codeset : "";
    setlocale(LC_CTYPE, "C");
    return name;
}

// iconv's suffixes on -t: //IGNORE leaves out what does not convert (and
// says how many, unless -s); //TRANSLIT writes the nearest the target
// holds. Returns -1 to go on, or the exit status.
int TakeSuffixes(CommandLine *options)
{
    for (;;) {
        const size_t slash = options->to.rfind("//");
        if (slash == std::string::npos) {
            return -1;
        }
        std::string suffix = options->to.substr(slash + 2);
        for (char &c : suffix) {
            c = char(toupper(static_cast<unsigned char>(c)));
        }
        if (suffix == "IGNORE") {
            options->drop = true;
        } else if (suffix == "TRANSLIT") {
            options->translit = true;
        } else if (!suffix.empty()) {
            return UsageError("unknown suffix //" + options->to.substr(slash + 2) + " (//IGNORE and //TRANSLIT are known)");
        }
        options->to.erase(slash);
    }
}

// The name -f or -t gave, resolved, or the exit status for an unknown one.
int ResolveSet(const std::string &typed, NamedSet *set)
{
    set->typed = typed;
    if (ResolveName(typed.c_str(), &set->resolved)) {
        return -1;
    }
    const std::string nearest = NearestNames(typed.c_str());
    std::string message = "unknown character set '" + ShownName(typed) + "'";
    if (!nearest.empty()) {
        message += " (did you mean " + nearest + "?)";
    }
    return Fail(message + " (see qlconv -l)");
}

} // namespace

int main(int argc, char **argv)
{
    NoteIgnoredSignals();
    CommandLine options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0) {
        return parsed;
    }
    if (options.help) {
        PrintHelp();
        return Printed(0);
    }
    if (options.version) {
        printf("qlconv (qlcs) %s\n", QLCONV_VERSION);
        return Printed(0);
    }
    if (options.list) {
        ListCharSets(stdout);
        return Printed(0);
    }

    NamedSet source, target;
    if (options.from.empty()) {
        options.from = LocaleCharSet(); // as iconv does
    }
    const int suffixes = TakeSuffixes(&options);
    if (suffixes >= 0) {
        return suffixes;
    }
    const bool autoSource = options.from == "auto";
    if (!options.describe && !options.detect) {
        if (options.from.empty()) {
            return UsageError("name the source character set with -f (the locale names none)");
        }
        if (options.to.empty()) {
            return UsageError("name the target character set with -t");
        }
        if (options.to == "auto") {
            return UsageError("auto names only a source (-f)");
        }
        if (options.inPlace && !options.output.empty()) {
            return UsageError("--in-place writes each file into itself; -o does not go with it");
        }
        if (options.inPlace && options.files.empty()) {
            return UsageError("--in-place needs the files to convert");
        }
        int status;
        if (!autoSource && (status = ResolveSet(options.from, &source)) >= 0) {
            return status;
        }
        if ((status = ResolveSet(options.to, &target)) >= 0) {
            return status;
        }
        if (!options.replacement.empty() && !options.replace) {
            return UsageError("--replacement goes with -c");
        }
        if (options.lineEnd != LineEnd::Keep && !LineEndsRewritable(target.resolved)) {
            return UsageError("--eol cannot rewrite the line ends of " + options.to);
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
        return Printed(0);
    }
    if (options.detect) {
        return Printed(RunDetect(options, plugin));
    }
    if (options.inPlace) {
        return RunInPlace(options, autoSource ? nullptr : &source, target, plugin);
    }
    return RunConvert(options, autoSource ? nullptr : &source, target, plugin);
}
