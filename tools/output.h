// qlconv: where the converted bytes go.
//
// With -o, into the file that the path names: a symbolic link is followed
// and the file it names is replaced atomically (a temporary file in its
// directory, renamed over it only when everything worked, its permission
// bits kept); something that is not a regular file (a FIFO, a device) is
// written directly; a file with several hard links is refused, or with
// --force written in place once the whole output is there, so that every
// link sees the new text. A failed or interrupted run leaves a regular
// output as it was.
#ifndef QLCONV_OUTPUT_H
#define QLCONV_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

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
    // Puts the output in place; after a failure the output is untouched.
    bool Commit(std::string *error);
    // Removes the temporary file, if any.
    void Abort();

private:
    bool CopyInto(std::string *error);

    int fd_ = -1;
    bool toFile_ = false;
    bool direct_ = false;    // written straight into the target
    bool inPlace_ = false;   // copied into the target at the end (--force)
    std::string path_;       // as given, for messages
    std::string target_;     // the file written: path_ with links followed
    std::string temporary_;
};

} // namespace qlconv

#endif // QLCONV_OUTPUT_H
