// The output: standard output, a temporary file renamed at the end, or the
// target itself.
#include "output.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qlconv {

namespace {

// The temporary file of the run, for the signal handler to remove. A fixed
// buffer: the handler may call nothing but async-signal-safe functions.
char gTemporary[PATH_MAX + 64];

// Every catchable signal whose default action ends the process.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

bool gIgnoredAtStart[NSIG];
bool gNoted = false;

extern "C" void RemoveTemporaryAndDie(int signalNumber)
{
    if (gTemporary[0] != '\0') {
        unlink(gTemporary);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

template <typename F> void ForEachWatched(F f)
{
    for (int signalNumber : kEndingSignals) {
        if (!gIgnoredAtStart[signalNumber]) {
            f(signalNumber);
        }
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        if (!gIgnoredAtStart[signalNumber]) {
            f(signalNumber);
        }
    }
}

void BlockWatched(sigset_t *previous)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    ForEachWatched([&](int signalNumber) { sigaddset(&blocked, signalNumber); });
    sigprocmask(SIG_BLOCK, &blocked, previous);
}

void WatchSignals(const std::string &temporary)
{
    if (temporary.size() < sizeof gTemporary) {
        memcpy(gTemporary, temporary.c_str(), temporary.size() + 1);
    }
    ForEachWatched([](int signalNumber) { signal(signalNumber, RemoveTemporaryAndDie); });
}

void ForgetSignals()
{
    sigset_t previous;
    BlockWatched(&previous);
    ForEachWatched([](int signalNumber) { signal(signalNumber, SIG_DFL); });
    gTemporary[0] = '\0';
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

std::string Describe(const std::string &what, const std::string &path)
{
    return what + " " + path + ": " + strerror(errno);
}

std::string DirectoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// What a symbolic link names, relative to the link's directory; false when
// that is itself a link or cannot be read.
bool ReadLink(const std::string &link, std::string *named)
{
    char text[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), text, sizeof text - 1);
    if (length <= 0) {
        return false;
    }
    text[length] = '\0';
    *named = text[0] == '/' ? std::string(text) : DirectoryOf(link) + "/" + text;
    struct stat status;
    if (lstat(named->c_str(), &status) == 0) {
        errno = ELOOP; // a chain of links that ends nowhere: not followed further
        return false;
    }
    return true;
}

} // namespace

void NoteIgnoredSignals()
{
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction action;
        gIgnoredAtStart[signalNumber] =
            sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
    }
    gNoted = true;
}

bool Output::Open(const std::string &path, bool force, std::string *error)
{
    if (!gNoted) {
        NoteIgnoredSignals();
    }
    if (path.empty() || path == "-") {
        fd_ = STDOUT_FILENO;
        toFile_ = false;
        return true;
    }
    path_ = path;
    target_ = path;
    if (path.back() == '/') {
        *error = "cannot write " + path + ": it names a directory";
        return false;
    }
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        // A link to a file not there yet: the file it names is created.
        if (realpath(path.c_str(), resolved) != nullptr) {
            target_ = resolved;
        } else if (errno != ENOENT || !ReadLink(path, &target_)) {
            *error = Describe("cannot follow the symbolic link", path);
            return false;
        }
    }
    struct stat existing;
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        *error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A FIFO, a device or a socket: written into, never replaced.
        fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = Describe("cannot write", path);
            return false;
        }
        toFile_ = true;
        direct_ = true;
        return true;
    }
    if (exists && existing.st_nlink > 1) {
        if (!force) {
            *error = "cannot write " + path + ": it has " + std::to_string(existing.st_nlink) +
                     " hard links, which a new file would part; --force writes into it in place";
            return false;
        }
        inPlace_ = true;
    }

    // No signal between creating the file and recording it for the handler.
    sigset_t previous;
    BlockWatched(&previous);
    const std::string directory = DirectoryOf(target_);
    const size_t slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = directory + "/." + base + ".qlconv-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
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

// --force on a file with several links: its own inode takes the new text.
bool Output::CopyInto(std::string *error)
{
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        *error = Describe("cannot read back the temporary file for", path_);
        return false;
    }
    const int target = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (target < 0) {
        *error = Describe("cannot write", path_);
        return false;
    }
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t got = read(fd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = Describe("cannot read back the temporary file for", path_);
            close(target);
            return false;
        }
        if (got == 0) {
            break;
        }
        const int saved = fd_;
        fd_ = target;
        const bool ok = Write(buffer.data(), size_t(got), error);
        fd_ = saved;
        if (!ok) {
            close(target);
            return false;
        }
    }
    if (close(target) != 0) {
        *error = Describe("cannot write", path_);
        return false;
    }
    return true;
}

bool Output::Commit(std::string *error)
{
    if (!toFile_) {
        return true;
    }
    if (direct_) {
        const int fd = fd_;
        fd_ = -1;
        toFile_ = false;
        if (close(fd) != 0) {
            *error = Describe("cannot write", path_);
            return false;
        }
        return true;
    }
    if (inPlace_) {
        const bool copied = CopyInto(error);
        Abort();
        return copied;
    }
    // The output keeps the mode it had; a new one gets the usual 0666 less
    // the umask, as if the shell had created it.
    struct stat existing;
    mode_t mode;
    if (stat(target_.c_str(), &existing) == 0) {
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
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = Describe("cannot replace", path_);
        Abort();
        return false;
    }
    temporary_.clear();
    ForgetSignals();
    toFile_ = false;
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
        ForgetSignals();
    }
    toFile_ = false;
}

} // namespace qlconv
