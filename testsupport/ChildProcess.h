// A program the test starts and talks to: its standard output and error come back through one pipe,
// which the test reads with a time-out; the program ends by itself or is stopped by the test. Used to
// run the project's tools as a user would, and outside programs the tests need (a GPS daemon).
//
// Not thread-safe: one test thread owns a child. The destructor stops a child that still runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    static constexpr int kNotEnded = -1000;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (a path, or a name looked up on PATH) with the arguments; false when it cannot
    // be started (Output then says why).
    bool Start(const std::string& program, const std::vector<std::string>& arguments);
    bool Running() const { return m_pid > 0; }

    // Reads output until text has appeared or timeoutMs passed; true when it appeared.
    bool WaitForOutput(const std::string& text, uint32_t timeoutMs);
    // Reads output until the program closes it and ends, within timeoutMs: its exit status (the
    // signal number plus 128 when a signal ended it), kNotEnded when it is still running.
    int WaitForExit(uint32_t timeoutMs);
    // Sends the signal and waits for the end (SIGKILL after timeoutMs); the exit status.
    int Stop(int signal, uint32_t timeoutMs);
    // Everything read so far.
    const std::string& Output() const { return m_output; }

private:
    // Reads what is there within timeoutMs; false at the end of the output.
    bool ReadSome(uint32_t timeoutMs);
    // Reads once from the output, which poll found ready; false at its end.
    bool ReadReady();
    int Reap(bool wait);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = kNotEnded;
    std::string m_output;
};

} // namespace testsupport
