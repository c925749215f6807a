// qlconv: a one-line progress bar on standard error (a terminal only).
#ifndef QLCONV_PROGRESS_H
#define QLCONV_PROGRESS_H

#include <stdint.h>

namespace qlconv {

class Progress {
public:
    // Draws only when standard error is a terminal; total may be 0 (unknown).
    void Start(uint64_t total);
    void Advance(uint64_t bytes);
    // Clears the line.
    void Finish();
    bool active() const { return active_; }

private:
    void Draw(bool force);

    bool active_ = false;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    double started_ = 0;
    double drawn_ = 0;
};

} // namespace qlconv

#endif // QLCONV_PROGRESS_H
