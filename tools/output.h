// qlconv: where the converted bytes go.
//
// With -o, into the file that the path names: a symbolic link is followed
// and the file it names is replaced atomically (a temporary file in its
// directory, flushed to disk and renamed over it only when everything
// worked, with its permission bits (less set-user-ID, set-group-ID and
// sticky) and, where the process may give them, its owner and group); something that is not a regular file (a FIFO, a device)
// is written directly; a file with several hard links is refused, or with
// --force written in place once the whole output is there, so that every
// link sees the new text. A failed or interrupted run leaves a regular
// output as it was, except where a copy back into a hard-linked file fails
// midway: then the message says what the file holds and names the
// temporary file, which is kept with the whole new text.
#ifndef QLCONV_OUTPUT_H
#define QLCONV_OUTPUT_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace qlconv {

// Call first thing in main: notes which signals were ignored at start (under
// nohup, or in a background job), which keep being ignored.
void NoteIgnoredSignals();

class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { Abort(); }

    // path empty or "-": standard output. force: write into a file with
    // several hard links.
    bool Open(const std::string &path, bool force, std::string *error);
    bool Write(const uint8_t *data, size_t n, std::string *error);
    // Puts the output in place. After a failure the message says what the
    // target holds; the ending signals stay held until Abort, so that one
    // which came during a copy back acts only once that is reported.
    bool Commit(std::string *error);
    // Removes the temporary file, if any (not one kept by a failed copy
    // back), and lets the held signals act.
    void Abort();
    // False when a failed Commit left the target changed.
    bool LeftAsItWas() const { return !changed_; }

private:
    bool Replace(std::string *error);
    bool CopyBack(std::string *error);
    // What a failed copy back left in the target (length bytes long now).
    std::string KeepNewText(bool written, off_t copied, off_t size, off_t oldSize, off_t length);
    void DropTemporary();

    int fd_ = -1;
    bool toFile_ = false;
    bool direct_ = false;    // written straight into the target
    bool inPlace_ = false;   // copied into the target at the end (--force)
    bool changed_ = false;   // a failed Commit changed the target
    bool holding_ = false;   // the ending signals are held; held_ is the mask before
    sigset_t held_;
    std::string path_;       // as given, for messages
    std::string target_;     // the file written: path_ with links followed
    std::string temporary_;
};

// The last line of --in-place when some of `files` failed, `changed` of
// them not left as they were.
std::string InPlaceSummary(size_t files, size_t failed, size_t changed);

// Flushes what was printed on the standard output; false, with the message
// (if error is not null), when it cannot be written.
bool FlushStandardOutput(std::string *error);

} // namespace qlconv

#endif // QLCONV_OUTPUT_H
