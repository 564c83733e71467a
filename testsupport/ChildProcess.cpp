/*
 * Runs a program with its standard output and error joined in a pipe and gathers what it writes
 * into m_output. Start sets m_pid and m_out; both waits drain the pipe through ReadReady, so a
 * talkative program does not block on a full one meanwhile, and Reap alone collects the exit
 * status. After a start, m_pid of -1 means the program was reaped and m_out of -1 that its output
 * has ended, two events that can come in either order.
 */
#include "testsupport/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative time-out as a wait without end.
int RemainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

ChildProcess::~ChildProcess() {
    if (m_pid > 0) Stop(SIGKILL, 10000);
    if (m_out >= 0) close(m_out);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // Only the duplicates made below reach the program; the pipe's own descriptors close on exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int r = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // As long as the parent held a write end, the pipe would never report its end.
    close(pipeFds[1]);
    if (r != 0) {
        close(pipeFds[0]);
        m_output = "cannot start " + program + ": " + std::strerror(r);
        return false;
    }
    m_pid = pid;
    m_out = pipeFds[0];
    m_status = kNotEnded;
    m_output.clear();
    return true;
}

// True after a time-out or an interrupted poll means only that the output is still open.
bool ChildProcess::ReadSome(uint32_t timeoutMs) {
    if (m_out < 0) return false;
    pollfd p{m_out, POLLIN, 0};
    int r = poll(&p, 1, int(timeoutMs));
    if (r < 0) return errno == EINTR;
    if (r == 0) return true;
    return ReadReady();
}

bool ChildProcess::ReadReady() {
    char buffer[4096];
    ssize_t n = read(m_out, buffer, sizeof buffer);
    if (n > 0) {
        m_output.append(buffer, size_t(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    close(m_out);
    m_out = -1;
    return false;
}

bool ChildProcess::WaitForOutput(const std::string& text, uint32_t timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_output.find(text) == std::string::npos) {
        if (RemainingMs(end) == 0 || !ReadSome(uint32_t(RemainingMs(end)))) break;
    }
    return m_output.find(text) != std::string::npos;
}

// The pid is dropped once reaped, since the system may give the number to another process. An end
// by SIGKILL gives 128 + 9 = 137.
int ChildProcess::Reap(bool wait) {
    if (m_pid <= 0) return m_status;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    if (r != m_pid) return kNotEnded;
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

int ChildProcess::WaitForExit(uint32_t timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The program's end shows on its process descriptor; the output is read meanwhile, since a child of
    // the program may hold the pipe open after the program itself has ended.
    int process = int(syscall(SYS_pidfd_open, m_pid, 0));
    while (m_pid > 0 && Reap(false) == kNotEnded) {
        int left = RemainingMs(end);
        if (left == 0) break;
        // poll skips negative descriptors, so a closed pipe or a missing process descriptor needs
        // no case of its own.
        pollfd fds[2] = {{process, POLLIN, 0}, {m_out, POLLIN, 0}};
        // Without a process descriptor (an old kernel) the end is looked for a few times a second.
        int r = poll(fds, 2, process >= 0 ? left : std::min(left, 100));
        if (r > 0 && (fds[1].revents & (POLLIN | POLLHUP))) ReadReady();
    }
    if (process >= 0) close(process);
    // Takes what is already in the pipe without waiting, so a grandchild that holds it open cannot
    // stall the test.
    while (m_out >= 0) {
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !ReadReady()) break;
    }
    return m_pid > 0 ? kNotEnded : m_status;
}

int ChildProcess::Stop(int signal, uint32_t timeoutMs) {
    if (m_pid <= 0) return m_status;
    kill(m_pid, signal);
    int status = WaitForExit(timeoutMs);
    if (status != kNotEnded) return status;
    // SIGKILL cannot be caught or ignored, so a wait without a limit is acceptable here.
    kill(m_pid, SIGKILL);
    return Reap(true);
}

} // namespace testsupport
