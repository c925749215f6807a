// The runs: inputs opened, -f auto's first block judged, converted into
// one output or each into itself, and --detect.
#include "run.h"

#include "auto_watch.h"
#include "detect.h"
#include "output.h"
#include "progress.h"
#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qlconv {

namespace {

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

// Whether the standard output is a regular file that the input is too.
bool IsStandardOutput(const Input &input)
{
    struct stat in, out;
    return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && fstat(input.fd(), &in) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// The name of a detected encoding as a set to open.
NamedSet SetOf(Encoding encoding)
{
    NamedSet set;
    set.typed = EncodingName(encoding);
    if (encoding == Encoding::Ascii) {
        set.typed = "UTF-8"; // ASCII reads the same
    }
    qlcs_engine::FindCharSet(set.typed.c_str(), &set.set);
    return set;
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
            return OpenPair(*source_, true, error);
        }
        return true;
    }

    // Converts one input into the output; false stops the run.
    bool ConvertInput(Input &input, Output &output, Progress &progress, std::string *error)
    {
        std::vector<uint8_t> first;
        bool ended = false;
        std::unique_ptr<BlockWatch> watch;
        if (source_ == nullptr && !DetectSource(input, output, progress, &first, &ended, &watch, error)) {
            return false;
        }
        // Only the first input of an output starts it with a mark: a later
        // one is converted by a converter that writes none.
        if (!OpenPair(opened_, newOutput_, error)) {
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
    // Whether a converter opened with `mark` writes a byte-order mark at
    // the start of an output.
    bool Marks(bool mark) const { return mark && (options_.bom || target_.set.alwaysMarks); }

    // The converter from `source` into the target; `mark`: one that starts
    // its output with a byte-order mark where the options ask for one, else
    // one that goes on after it (the later inputs of an output).
    bool OpenPair(const NamedSet &source, bool mark, std::string *error)
    {
        if (converter_ && strcmp(opened_.set.canonical, source.set.canonical) == 0 && openedMarks_ == Marks(mark)) {
            return true;
        }
        qlcs_engine::Options settings = EngineOptions(options_);
        settings.writeByteOrderMark = Marks(mark);
        // "UTF-16" always writes its mark; after it, the same bytes are
        // UTF-16 in the machine's order.
        const uint16_t one = 1;
        const bool littleEndian = *reinterpret_cast<const uint8_t *>(&one) == 1;
        const std::string target =
            target_.set.alwaysMarks && !Marks(mark) ? (littleEndian ? "UTF-16LE" : "UTF-16BE") : target_.typed;
        auto converter =
            std::make_unique<qlcs_engine::Converter>(plugin_, source.typed.c_str(), target.c_str(), settings);
        if (!converter->ok()) {
            *error = converter->error();
            return false;
        }
        converter_ = std::move(converter);
        opened_ = source;
        openedMarks_ = Marks(mark);
        return true;
    }

    // -f auto: the first block says what this input is, or the run stops.
    bool DetectSource(Input &input, Output &output, Progress &progress, std::vector<uint8_t> *first, bool *ended,
                      std::unique_ptr<BlockWatch> *watch, std::string *error)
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
        if (!OpenPair(SetOf(detection.encoding), newOutput_, error)) {
            return false;
        }
        if (detection.encoding == Encoding::Ascii && !*ended) {
            // The converter reads the new source itself: the pair of the run
            // is that one from now on.
            const AutoSwitched switched = [this](const std::string &name) { opened_ = SetOf(Encoding(name)); };
            *watch = MakeAutoWatch(detect_, input.name(), converter_.get(), &output, switched);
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
    bool openedMarks_ = false; // converter_ writes a mark at the start of an output
    bool newOutput_ = true;
    Tally tally_;
};

} // namespace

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
        // A regular file is read at its size (and on, should it have
        // grown), not into the room of a whole block.
        const auto readStart = [&](Input &input) -> long {
            const size_t first = regular && bytes < options.blockSize ? size_t(bytes) + 1 : options.blockSize;
            long read = input.ReadFully(&block, first, &error);
            if (read == long(first) && first < options.blockSize) {
                const long more = input.ReadFully(&block, options.blockSize - first, &error);
                read = more < 0 ? -1 : read + more;
            }
            return read;
        };
        if (!OpenInputs({name}, &inputs, &bytes, &regular, &error) || (got = readStart(inputs[0])) < 0) {
            FlushStandardOutput(nullptr); // the lines before come first
            Fail(error);
            status = kFailure;
            continue;
        }
        const bool complete = size_t(got) < options.blockSize;
        const qlconv::Detection detection = Detect(block.data(), block.size(), complete, detect);
        printf("%s: %s\n", name.c_str(), EncodingName(detection.encoding));
        if (options.verbose) {
            printf("  %s\n", detection.evidence.c_str());
            for (const qlcs_engine::Candidate &c : detection.candidates) {
                printf("  %s: %s%s%s%s%s\n", c.set.c_str(), c.verdict.c_str(), c.reason.empty() ? "" : " (",
                       c.reason.c_str(), c.reason.empty() ? "" : ")", (" " + c.measures).c_str() + c.measures.empty());
            }
        }
    }
    return status;
}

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
    const bool toStandardOutput = options.output.empty() || options.output == "-";
    for (const std::string &name : names) {
        uint64_t bytes = 0;
        bool regular = true;
        if (!OpenInputs({name}, &inputs, &bytes, &regular, &error)) {
            Fail(error);
            ++unreadable;
            continue;
        }
        if (toStandardOutput && IsStandardOutput(inputs.back())) {
            // The output would overwrite or lengthen the text still to be
            // read (and -j reads ahead of what is written).
            Fail("cannot convert " + name + " into the standard output, which is the same file; -o " + name +
                 " replaces it whole once converted");
            inputs.pop_back();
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
    size_t failed = 0, changed = 0, skipped = 0;
    // Every file taken so far, by device and inode (as it is after its
    // conversion), with the name it was taken under: a file named twice
    // (the same name again, a link to it) is converted once.
    std::map<std::pair<dev_t, ino_t>, std::string> taken;
    for (const std::string &name : options.files) {
        struct stat named;
        const bool known = name != "-" && stat(name.c_str(), &named) == 0;
        if (known) {
            const auto first = taken.find({named.st_dev, named.st_ino});
            if (first != taken.end()) {
                fprintf(stderr, "qlconv: skipped %s: it is the same file as %s\n",
                        name.c_str(), first->second.c_str());
                ++skipped;
                continue;
            }
        }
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
        if (known && stat(name.c_str(), &named) == 0) {
            taken.emplace(std::make_pair(named.st_dev, named.st_ino), name);
        }
    }
    run.Summary();
    if (failed != 0) {
        Fail(InPlaceSummary(options.files.size() - skipped, failed, changed));
        return kFailure;
    }
    return 0;
}

qlcs_engine::Options EngineOptions(const CommandLine &options)
{
    qlcs_engine::Options settings;
    settings.policy = options.drop      ? qlcs_engine::Policy::Drop
                      : options.replace ? qlcs_engine::Policy::Replace
                                        : qlcs_engine::Policy::Strict;
    settings.lineEnd = options.lineEnd;
    settings.blockSize = options.blockSize;
    settings.baseDir = options.baseDir;
    settings.replacement = options.replacement;
    settings.transliterate = options.translit;
    return settings;
}

int CheckPair(const CommandLine &options, bool autoSource, NamedSet *source, NamedSet *target)
{
    const qlcs_engine::OpenCheck check =
        qlcs_engine::CheckOpen(autoSource ? nullptr : options.from.c_str(), options.to.c_str(), EngineOptions(options));
    using Subject = qlcs_engine::OpenCheck::Subject;
    if (check.error == qlcs_engine::OpenError::UnknownName &&
        (check.subject == Subject::Source || check.subject == Subject::Target)) {
        const std::string &typed = check.subject == Subject::Source ? options.from : options.to;
        const std::string nearest = qlcs_engine::NearestNames(typed.c_str());
        std::string message = "unknown character set '" + qlcs_engine::ShownName(typed) + "'";
        if (!nearest.empty()) {
            message += " (did you mean " + nearest + "?)";
        }
        return Fail(message + " (see qlconv -l)");
    }
    if (check.subject == Subject::LineEnd) {
        return UsageError("--eol cannot rewrite the line ends of " + options.to);
    }
    if (!check.ok()) {
        return Fail(check.message);
    }
    if (!autoSource) {
        source->typed = options.from;
        qlcs_engine::FindCharSet(source->typed.c_str(), &source->set);
    }
    target->typed = options.to;
    qlcs_engine::FindCharSet(target->typed.c_str(), &target->set);
    return -1;
}

} // namespace qlconv
