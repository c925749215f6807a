// The block loop: read, find the last safe cut, convert up to it, keep the
// rest for the next block.
#include "stream.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace qlconv {

Input::~Input()
{
    if (fd_ > STDERR_FILENO) {
        close(fd_);
    }
}

long Input::Read(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    const size_t had = into->size();
    into->resize(had + most);
    for (;;) {
        const ssize_t got = read(fd_, into->data() + had, most);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = "cannot read " + name_ + ": " + strerror(errno);
            into->resize(had);
            return -1;
        }
        into->resize(had + size_t(got));
        return long(got);
    }
}

long Input::ReadFully(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    size_t total = 0;
    while (total < most) {
        const long got = Read(into, most - total, error);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += size_t(got);
    }
    return long(total);
}

bool ConvertStream(Input &input, std::vector<uint8_t> pending, bool ended, PairMapping &converter,
                   Output &output, const StreamSettings &settings, std::string *error)
{
    const SplitRule rule(converter.source(), converter.target());
    const CharWalk walk(converter.source());
    CheckedConversion checked(converter, settings.replace, settings.decode);
    checked.SetNames(settings.sourceName, settings.targetName);
    InputFilter *const filter = settings.inputFilter;
    const std::string note = filter != nullptr && filter->BytesNote() != nullptr ? filter->BytesNote() : "";
    const size_t longest = rule.LongestPiece(settings.blockSize);
    const size_t longestWait = longest + rule.LongestWait(settings.blockSize);
    uint64_t offset = 0; // of pending[0] in what the plug-in reads
    uint64_t line = 1;   // of pending[0]
    const auto where = [&](uint64_t at, uint64_t lineAt) {
        const uint64_t inputOffset = filter != nullptr ? filter->InputOffset(at) : at;
        return input.name() + ": line " + std::to_string(lineAt) + ", byte offset " + std::to_string(inputOffset);
    };
    std::vector<uint8_t> raw;
    if (filter != nullptr && (!pending.empty() || ended)) {
        raw.swap(pending);
        if (!filter->Filter(raw.data(), raw.size(), ended, &pending, error)) {
            *error = input.name() + ": " + *error;
            return false;
        }
    }
    std::vector<uint8_t> converted, written;
    bool fresh = !pending.empty();
    for (;;) {
        if (!ended) {
            std::vector<uint8_t> &into = filter != nullptr ? raw : pending;
            if (filter != nullptr) {
                raw.clear();
            }
            const long got = input.Read(&into, settings.blockSize, error);
            if (got < 0) {
                return false;
            }
            ended = got == 0;
            fresh = fresh || got > 0;
            settings.progress->Advance(uint64_t(got));
            if (filter != nullptr && !filter->Filter(raw.data(), raw.size(), ended, &pending, error)) {
                *error = input.name() + ": " + *error;
                return false;
            }
        }
        if (settings.watch != nullptr && fresh && !settings.watch->Check(&pending, offset, error)) {
            return false;
        }
        fresh = false;

        size_t cut = pending.size();
        if (!ended) {
            cut = rule.Find(pending.data(), pending.size());
            if (cut == 0 && pending.size() >= longest) {
                cut = rule.FindAnyway(pending.data(), pending.size());
            }
            if (cut == 0 && pending.size() >= longestWait) {
                *error = where(offset, line) + ": no character boundary in the next " +
                         std::to_string(pending.size()) + " bytes where the input can be cut " +
                         "(malformed input?); nothing after it was converted";
                return false;
            }
        }
        if (cut != 0) {
            converted.clear();
            const bool final = ended && cut == pending.size();
            PieceFault fault, first;
            bool failed = false;
            bool hasFirst = !settings.tally->first.empty();
            const uint64_t before = settings.tally->replaced;
            if (!checked.Convert(pending.data(), cut, final, &converted, &fault, &failed, &settings.tally->replaced,
                                 &hasFirst, &first)) {
                if (failed) {
                    *error = input.name() +
                             ": the conversion services could not convert the block at byte offset " +
                             std::to_string(filter != nullptr ? filter->InputOffset(offset) : offset) + " (" +
                             settings.sourceName + " to " + settings.targetName + ")";
                } else {
                    *error = where(offset + fault.offset, line + walk.LineFeeds(pending.data(), fault.offset)) +
                             ": " + checked.Describe(pending.data(), cut, fault) + note;
                }
                return false;
            }
            if (settings.tally->replaced != before && settings.tally->first.empty()) {
                settings.tally->first = where(offset + first.offset, line + walk.LineFeeds(pending.data(), first.offset)) +
                                        ": " + checked.Describe(pending.data(), cut, first) + note;
            }
            const std::vector<uint8_t> *out = &converted;
            if (settings.outputFilter != nullptr) {
                written.clear();
                settings.outputFilter->Filter(converted.data(), converted.size(), &written);
                out = &written;
            }
            if (!output.Write(out->data(), out->size(), error)) {
                return false;
            }
            line += walk.LineFeeds(pending.data(), cut);
            pending.erase(pending.begin(), pending.begin() + long(cut));
            offset += cut;
            if (filter != nullptr) {
                filter->Consumed(offset);
            }
        }
        if (ended) {
            break;
        }
    }
    if (settings.outputFilter != nullptr) {
        written.clear();
        settings.outputFilter->Finish(&written);
        if (!output.Write(written.data(), written.size(), error)) {
            return false;
        }
    }
    if (filter != nullptr && filter->replaced != 0) {
        settings.tally->replaced += filter->replaced;
        if (settings.tally->first.empty()) {
            settings.tally->first = input.name() + ": " + filter->firstReplaced;
        }
        filter->replaced = 0;
    }
    return true;
}

} // namespace qlconv
