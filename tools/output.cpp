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

#include <algorithm>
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

// Back to the default actions, the temporary file no longer named; then the
// mask as it was before `held` (or before this call), so that a signal that
// came while they were held acts now.
void ForgetSignals(const sigset_t *held)
{
    sigset_t previous;
    if (held == nullptr) {
        BlockWatched(&previous);
        held = &previous;
    }
    ForEachWatched([](int signalNumber) { signal(signalNumber, SIG_DFL); });
    gTemporary[0] = '\0';
    sigprocmask(SIG_SETMASK, held, nullptr);
}

// Writes all n bytes; `done` counts those written, also on a failure.
bool WriteAll(int fd, const uint8_t *data, size_t n, size_t *done)
{
    *done = 0;
    while (*done < n) {
        const ssize_t written = write(fd, data + *done, n - *done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        *done += size_t(written);
    }
    return true;
}

// The owner and group of the file replaced, where this process may give
// them: root gives both, an owner the group if it is one of its own; else
// the new file stays the process's own, as any file it creates.
void KeepOwner(int fd, const struct stat &existing)
{
    if (fchown(fd, existing.st_uid, existing.st_gid) == 0) {
        return;
    }
    if (fchown(fd, uid_t(-1), existing.st_gid) != 0) {
        // the process's own group stays
    }
}

// A rename is on disk once its directory is. A directory that cannot be
// opened to read, or a file system without the call, is left to itself.
bool FlushDirectory(const std::string &directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    const bool flushed = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int saved = errno;
    close(fd);
    errno = saved;
    return flushed;
}

// The permission bits a converted file keeps: read, write and execute for
// each class. Set-user-ID and set-group-ID are dropped, as the kernel drops
// them when an unprivileged process writes the file: new text in a file
// that runs with its owner's rights is not what the owner vetted. The
// sticky bit, which means nothing on a regular file, goes with them.
constexpr mode_t kKeptModeBits = 0777;

// The pieces of a copy back.
constexpr size_t kCopyPiece = size_t(1) << 20;

#ifdef QLCONV_TEST_HOOKS
// Test builds only: QLCONV_TEST_COPY_BACK=stop stops the process after the
// first piece of a copy back, so that a test can signal it there; =fail
// fails that piece's write as an I/O error would.
bool TestHookAfterPiece(bool first)
{
    const char *hook = getenv("QLCONV_TEST_COPY_BACK");
    if (!first || hook == nullptr) {
        return true;
    }
    if (strcmp(hook, "stop") == 0) {
        raise(SIGSTOP);
    }
    if (strcmp(hook, "fail") == 0) {
        errno = EIO;
        return false;
    }
    return true;
}
#else
bool TestHookAfterPiece(bool) { return true; }
#endif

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
    size_t done;
    if (!WriteAll(fd_, data, n, &done)) {
        *error = Describe("cannot write", toFile_ ? path_ : std::string("the standard output"));
        return false;
    }
    return true;
}

// Closes and removes the temporary file, if any.
void Output::DropTemporary()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

// --force on a file with several links: its own inode takes the new text.
// The new text, whole in the temporary file, is on disk before the target
// loses a byte of its own, and the room for it is reserved first.
bool Output::CopyBack(std::string *error)
{
    struct stat temporary;
    if (fsync(fd_) != 0) {
        *error = Describe("cannot flush the new text of", path_) + "; it was left as it was";
        Abort();
        return false;
    }
    if (fstat(fd_, &temporary) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
        *error = Describe("cannot write", path_) + "; it was left as it was";
        Abort();
        return false;
    }
    const off_t size = temporary.st_size;
    std::vector<uint8_t> buffer(kCopyPiece);

    // No ending signal from here until the target holds the whole new text
    // or the caller has reported the failure (Abort): one that comes
    // meanwhile acts after that.
    BlockWatched(&held_);
    holding_ = true;
    // Read access lets posix_fallocate reserve by writing each block where
    // the file system has no call for it; a write-only file goes without.
    int target = open(target_.c_str(), O_RDWR | O_CLOEXEC);
    if (target < 0 && errno == EACCES) {
        target = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    struct stat old;
    if (target < 0 || fstat(target, &old) != 0) {
        *error = Describe("cannot write", path_) + "; it was left as it was";
        if (target >= 0) {
            close(target);
        }
        DropTemporary();
        return false;
    }
    const int reserved = size == 0 ? 0 : posix_fallocate(target, 0, size);
    if (reserved != 0) {
        close(target);
        errno = reserved;
        *error = Describe("cannot reserve room for the " + std::to_string(size) + " bytes of the new text of", path_) +
                 "; " + KeepNewText(false, 0, size, old.st_size, old.st_size);
        return false;
    }

    off_t copied = 0;
    std::string failure; // what failed, for the message
    while (failure.empty() && copied < size) {
        const size_t want = size_t(std::min<off_t>(size - copied, off_t(buffer.size())));
        const ssize_t got = read(fd_, buffer.data(), want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // the temporary file is shorter than it was a moment ago
            }
            failure = "cannot read back the new text of " + path_;
            break;
        }
        size_t done = 0;
        const bool written = WriteAll(target, buffer.data(), size_t(got), &done) && TestHookAfterPiece(copied == 0);
        copied += off_t(done);
        if (!written) {
            failure = "cannot write " + path_;
        }
    }
    // The reservation made it at least as long as the new text.
    off_t length = std::max(old.st_size, size);
    const bool cut = failure.empty() && size < old.st_size;
    if (cut && ftruncate(target, size) != 0) {
        failure = "cannot write " + path_;
    } else if (cut) {
        length = size;
    }
    // The same inode keeps the file's own mode, less the set-id bits.
    if (failure.empty() && (old.st_mode & ~(S_IFMT | kKeptModeBits)) != 0 &&
        fchmod(target, old.st_mode & kKeptModeBits) != 0) {
        failure = "cannot drop the set-id bits of " + path_;
    }
    if (failure.empty() && fsync(target) != 0) {
        failure = "cannot flush " + path_ + " to disk";
    }
    int failed = failure.empty() ? 0 : errno;
    if (close(target) != 0 && failure.empty()) {
        failure = "cannot write " + path_;
        failed = errno;
    }
    if (!failure.empty()) {
        errno = failed;
        *error = failure + ": " + strerror(failed) + "; " +
                 KeepNewText(copied != 0 || cut, copied, size, old.st_size, length);
        return false;
    }
    DropTemporary();
    Abort();
    return true;
}

// After a failed copy back, what the target holds. One not yet written to
// gets its old size back (the reservation may have lengthened it) and the
// temporary file goes; otherwise the temporary file stays, the only whole
// copy of the new text, and is named.
std::string Output::KeepNewText(bool written, off_t copied, off_t size, off_t oldSize, off_t length)
{
    if (!written) {
        const int target = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        const bool restored = target >= 0 && ftruncate(target, oldSize) == 0;
        if (target >= 0) {
            close(target);
        }
        DropTemporary();
        changed_ = !restored;
        return restored ? "it was left as it was" : "it holds its old text, perhaps followed by zero bytes";
    }
    changed_ = true;
    const std::string at = std::to_string(copied);
    std::string holds = copied == size
                            ? "its whole new text"
                            : "the first " + at + " of the " + std::to_string(size) + " bytes of its new text";
    if (length > copied && copied < oldSize) {
        holds += ", then its old text from byte offset " + at + " on";
    }
    if (length > std::max(copied, oldSize)) {
        holds += ", then zero bytes";
    }
    if (length == size && copied == size) {
        holds += ", not known to be on disk";
    }
    const std::string kept = "it now holds " + holds + "; the whole new text is kept in " + temporary_;
    // Neither Abort nor a signal handler may remove it now.
    gTemporary[0] = '\0';
    temporary_.clear();
    DropTemporary();
    return kept;
}

// The new file takes the place of the old one with the old one's mode,
// owner and group (as far as this process may give them); it and the
// rename are on disk before the run counts as done.
bool Output::Replace(std::string *error)
{
    // A new file gets the usual 0666 less the umask, as if the shell had
    // created it, and belongs to whoever runs qlconv.
    struct stat existing;
    mode_t mode;
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists) {
        mode = existing.st_mode & kKeptModeBits;
        KeepOwner(fd_, existing);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // The mode after the owner, which a change of owner may reset.
    const bool moded = fchmod(fd_, mode) == 0;
    const bool flushed = moded && fsync(fd_) == 0;
    int failed = flushed ? 0 : errno;
    if (close(fd_) != 0 && failed == 0) {
        failed = errno;
    }
    fd_ = -1;
    if (failed != 0) {
        errno = failed;
        *error = Describe(moded && !flushed ? "cannot flush the new text of" : "cannot write", path_) +
                 (exists ? "; it was left as it was" : "; it was not created");
        Abort();
        return false;
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = Describe("cannot replace", path_);
        Abort();
        return false;
    }
    temporary_.clear();
    Abort();
    const std::string directory = DirectoryOf(target_);
    if (!FlushDirectory(directory)) {
        changed_ = true;
        *error = "replaced " + path_ + ", but cannot flush its directory " + directory + " to disk: " + strerror(errno);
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
    return inPlace_ ? CopyBack(error) : Replace(error);
}

void Output::Abort()
{
    if (!toFile_) {
        return;
    }
    DropTemporary();
    ForgetSignals(holding_ ? &held_ : nullptr);
    holding_ = false;
    toFile_ = false;
}

std::string InPlaceSummary(size_t files, size_t failed, size_t changed)
{
    const auto were = [](size_t count) { return count == 1 ? "was" : "were"; };
    const auto asWas = [](size_t count) { return count == 1 ? "it was" : "they were"; };
    std::string text = std::to_string(files - failed) + " of " + std::to_string(files) + " files converted; " +
                       std::to_string(failed) + " failed";
    const size_t left = failed - changed;
    if (changed == 0) {
        return text + " and " + were(failed) + " left as " + asWas(failed);
    }
    if (left == 0) {
        return text + " and " + were(failed) + " not left as " + asWas(failed) + " (see above)";
    }
    return text + ": " + std::to_string(left) + " " + were(left) + " left as " + asWas(left) + ", " +
           std::to_string(changed) + " " + were(changed) + " not (see above)";
}

bool FlushStandardOutput(std::string *error)
{
    // The first failure's reason: a later flush finds the error flag set
    // but nothing left to write, and no errno.
    static int firstFailure = 0;
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) {
        return true;
    }
    if (firstFailure == 0) {
        firstFailure = errno != 0 ? errno : EIO;
    }
    if (error != nullptr) {
        errno = firstFailure;
        *error = Describe("cannot write", "the standard output");
    }
    return false;
}

} // namespace qlconv
