// One piece of a benchmark run in a process of its own, its figures sent back to the parent: for data
// sets that the modules bind once per process, so that each is measured as the one a navigator has
// installed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <type_traits>

enum class ChildRun { kNotStarted, kNoAnswer, kAnswered };

// Runs work() in a child process and copies the plain value it returns into *out through a pipe;
// waits for the child. kNoAnswer when the child sent nothing whole (*out is left alone).
template <class T, class Work>
ChildRun RunInChild(Work work, T* out) {
    static_assert(std::is_trivially_copyable_v<T>, "the answer crosses a pipe as bytes");
    int fds[2];
    if (pipe(fds) != 0) return ChildRun::kNotStarted;
    // What the parent printed so far must not be printed again by the child's copy of the buffer.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return ChildRun::kNotStarted;
    }
    if (child == 0) {
        close(fds[0]);
        const T answer = work();
        const ssize_t written = write(fds[1], &answer, sizeof answer);
        close(fds[1]);
        std::fflush(stdout);
        _exit(written == ssize_t(sizeof answer) ? 0 : 1);
    }
    close(fds[1]);
    T answer;
    const bool whole = read(fds[0], &answer, sizeof answer) == ssize_t(sizeof answer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!whole) return ChildRun::kNoAnswer;
    *out = answer;
    return ChildRun::kAnswered;
}
