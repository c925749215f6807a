// qlconv: where the converted bytes go. With -o, a temporary file in the
// output's directory, renamed over the output only when everything worked;
// a failed or interrupted run leaves the output as it was.
#ifndef QLCONV_OUTPUT_H
#define QLCONV_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qlconv {

class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { Abort(); }

    // path empty or "-": standard output.
    bool Open(const std::string &path, std::string *error);
    bool Write(const uint8_t *data, size_t n, std::string *error);
    // Puts the output in place; after a failure the output is untouched.
    bool Commit(std::string *error);
    // Removes the temporary file, if any.
    void Abort();

private:
    int fd_ = -1;
    bool toFile_ = false;
    std::string path_;
    std::string temporary_;
};

} // namespace qlconv

#endif // QLCONV_OUTPUT_H
