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

bool ConvertStream(Input &input, std::vector<uint8_t> pending, bool ended, Converter &converter,
                   Output &output, const StreamSettings &settings, std::string *error)
{
    const SplitRule rule(converter.source(), converter.target());
    const size_t longest = rule.LongestPiece(settings.blockSize);
    uint64_t offset = 0; // of pending[0] in the input
    std::vector<uint8_t> converted;
    bool fresh = !pending.empty();
    for (;;) {
        if (!ended) {
            const long got = input.Read(&pending, settings.blockSize, error);
            if (got < 0) {
                return false;
            }
            ended = got == 0;
            fresh = fresh || got > 0;
            settings.progress->Advance(uint64_t(got));
        }
        if (settings.watch != nullptr && fresh && !settings.watch->Check(&pending, offset, error)) {
            return false;
        }
        fresh = false;

        size_t cut = pending.size();
        if (!ended) {
            cut = rule.Find(pending.data(), pending.size());
            if (cut == 0 && pending.size() >= longest) {
                cut = rule.Forced(pending.size());
            }
        }
        if (cut != 0) {
            converted.clear();
            if (!converter.Convert(pending.data(), cut, &converted)) {
                *error = input.name() + ": the conversion services could not convert the block at byte offset " +
                         std::to_string(offset) + " (" + converter.source().name + " to " +
                         converter.target().name + ")";
                return false;
            }
            if (!output.Write(converted.data(), converted.size(), error)) {
                return false;
            }
            pending.erase(pending.begin(), pending.begin() + long(cut));
            offset += cut;
        }
        if (ended) {
            return true;
        }
    }
}

} // namespace qlconv
