// The progress bar: percentage, rate and time left, redrawn in place at most
// ten times a second.
#include "progress.h"

#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace qlconv {

namespace {

// Draws a status line on standard error and overwrites it in place. Start sets the total and the
// clock, Advance adds to the count and redraws when due, and Finish erases the line. Advance
// before Start only counts, as active_ is still false.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int TerminalWidth()
{
    winsize size;
    // A failed query or a width below 20 columns falls back to 80.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) {
        return size.ws_col;
    }
    return 80;
}

void Put(const char *text, size_t length)
{
    while (length != 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return; // a progress bar is not worth failing for
        }
        text += written;
        length -= size_t(written);
    }
}

} // namespace

void Progress::Start(uint64_t total)
{
    active_ = isatty(STDERR_FILENO) != 0;
    total_ = total;
    done_ = 0;
    started_ = Now();
    drawn_ = 0;
    if (active_) {
        Draw(true);
    }
}

void Progress::Advance(uint64_t bytes)
{
    done_ += bytes;
    if (active_) {
        Draw(false);
    }
}

void Progress::Finish()
{
    if (!active_) {
        return;
    }
    Put("\r\033[K", 4);
    active_ = false;
}

void Progress::Draw(bool force)
{
    const double now = Now();
    if (!force && now - drawn_ < 0.1) {
        return;
    }
    drawn_ = now;
    const double elapsed = now - started_;
    const double rate = elapsed > 0 ? double(done_) / elapsed : 0;

    char figures[96];
    if (total_ != 0) {
        const double fraction = done_ >= total_ ? 1.0 : double(done_) / double(total_);
        // Capping done_ at total_ keeps the unsigned subtraction from wrapping when more bytes
        // arrive than announced. With 50 of 200 MB done in 5 s, the rate is 10 MB/s and 150 MB
        // remain: 25% and 0:15 left.
        const double left = rate > 0 ? double(total_ - (done_ < total_ ? done_ : total_)) / rate : 0;
        const unsigned seconds = unsigned(left + 0.5);
        snprintf(figures, sizeof figures, " %3u%%  %7.1f MB/s  %u:%02u left", unsigned(fraction * 100), rate / 1e6,
                 seconds / 60, seconds % 60);
    } else {
        snprintf(figures, sizeof figures, " %llu MB  %7.1f MB/s", (unsigned long long)(done_ / 1000000),
                 rate / 1e6);
    }

    char line[512];
    size_t length = 0;
    line[length++] = '\r';
    const int width = TerminalWidth();
    // The 3 are the two brackets and a spare last column, so the line does not wrap. In 80
    // columns, 30 characters of figures leave a bar of 47, of which 25% fills 11.
    const int bar = width - int(strlen(figures)) - 3;
    if (total_ != 0 && bar >= 10) {
        const int barWidth = bar > 60 ? 60 : bar;
        const int filled = int(double(barWidth) * (done_ >= total_ ? 1.0 : double(done_) / double(total_)));
        line[length++] = '[';
        for (int i = 0; i < barWidth; ++i) {
            line[length++] = i < filled ? '#' : '.';
        }
        line[length++] = ']';
    }
    const size_t figuresLength = strlen(figures);
    memcpy(line + length, figures, figuresLength);
    length += figuresLength;
    // Erases what a longer earlier line left to the right.
    line[length++] = '\033';
    line[length++] = '[';
    line[length++] = 'K';
    Put(line, length);
}

} // namespace qlconv
