// The output: standard output, or a temporary file renamed at the end.
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qlconv {

namespace {

// The temporary file of the run, for the signal handler to remove. A fixed
// buffer: the handler may call nothing but async-signal-safe functions.
char gTemporary[4096];

extern "C" void RemoveTemporaryAndDie(int signalNumber)
{
    if (gTemporary[0] != '\0') {
        unlink(gTemporary);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void WatchSignals(const std::string &temporary)
{
    if (temporary.size() < sizeof gTemporary) {
        memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    }
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        signal(signalNumber, RemoveTemporaryAndDie);
    }
}

void ForgetSignals()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        signal(signalNumber, SIG_DFL);
    }
    gTemporary[0] = '\0';
}

std::string Describe(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + strerror(errno);
}

} // namespace

bool Output::Open(const std::string &path, std::string *error)
{
    if (path.empty() || path == "-") {
        fd_ = STDOUT_FILENO;
        toFile_ = false;
        return true;
    }
    path_ = path;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        *error = "cannot write " + path + ": it names a directory";
        return false;
    }
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }

    // No signal between creating the file and recording it for the handler.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&blocked, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    std::string pattern = directory + "/." + base + ".qlconv-XXXXXX";
    fd_ = mkstemp(pattern.data());
    const int created = errno;
    if (fd_ >= 0) {
        temporary_ = pattern;
        toFile_ = true;
        WatchSignals(temporary_);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) {
        errno = created;
        *error = Describe("cannot create a temporary file in", directory);
        return false;
    }
    return true;
}

bool Output::Write(const uint8_t *data, size_t n, std::string *error)
{
    while (n != 0) {
        const ssize_t written = write(fd_, data, n);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = Describe("cannot write", toFile_ ? path_ : std::string("the standard output"));
            return false;
        }
        data += written;
        n -= size_t(written);
    }
    return true;
}

bool Output::Commit(std::string *error)
{
    if (!toFile_) {
        return true;
    }
    // The output keeps the mode it had; a new one gets the usual 0666 less
    // the umask, as if the shell had created it.
    struct stat existing;
    mode_t mode;
    if (stat(path_.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0 || close(fd_) != 0) {
        *error = Describe("cannot write", path_);
        fd_ = -1;
        Abort();
        return false;
    }
    fd_ = -1;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = Describe("cannot replace", path_);
        Abort();
        return false;
    }
    temporary_.clear();
    ForgetSignals();
    return true;
}

void Output::Abort()
{
    if (!toFile_) {
        return;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    ForgetSignals();
    toFile_ = false;
}

} // namespace qlconv
