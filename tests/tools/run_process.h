// Runs a program with arguments and standard input, collecting its standard
// output, standard error and exit status (tests of command-line tools).
#ifndef QLCS_TESTS_TOOLS_RUN_PROCESS_H
#define QLCS_TESTS_TOOLS_RUN_PROCESS_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Forks a child wired to three pipes, then feeds its input and drains both outputs from one poll
// loop, so neither process stalls on a full pipe. The child is reaped only after both outputs have
// ended and the input is written or abandoned. A status of -1 with empty strings means the pipes
// could not be created.
struct ProcessResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline ProcessResult RunProcess(const std::vector<std::string> &argv, const std::string &input = std::string())
{
    ProcessResult result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // A copy of in[1] left open here would keep the child from ever seeing end of input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        std::vector<char *> args;
        for (const std::string &arg : argv) {
            args.push_back(const_cast<char *>(arg.c_str()));
        }
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path to the program.
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent holds a write end, read never reports end of file and the loop below cannot
    // finish.
    close(out[1]);
    close(err[1]);
    // Lets a write to an exited child fail with EPIPE instead of killing the caller; the setting
    // is process-wide and outlasts this call.
    signal(SIGPIPE, SIG_IGN);

    size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A blocking write of large input could hang while the child waits for its output to be
        // read.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (outOpen) fds[count++] = {out[0], POLLIN, 0};
        if (errOpen) fds[count++] = {err[0], POLLIN, 0};
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (poll(fds, nfds_t(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t n = write(inFd, input.data() + written, input.size() - written);
                if (n > 0) written += size_t(n);
                if (n < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (fds[i].fd == out[0]) outOpen = false; else errOpen = false;
                continue;
            }
            (fds[i].fd == out[0] ? result.out : result.err).append(buffer, size_t(n));
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

#endif
