/*
 * Forks and execs the responder with the address as its only argument, wiring one pipe to its
 * standard input and another to its standard output. The constructor reads the port the child
 * prints on its first line. The destructor closes the input pipe so the child ends, then reaps it,
 * killing it after about one second.
 */
#include "bench/support/ResponderProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace BenchSupport {

ResponderProcess::ResponderProcess(const std::string& address) : m_address(address)
{
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(BELVANE_BENCH_RESPONDER, BELVANE_BENCH_RESPONDER, address.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _Exit skips the flushes and exit handlers copied from the
        // parent.
        std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    char line[32] = {};
    ssize_t got = 0;
    // Reads at most 31 bytes, stopping at a newline or end of input; a child that prints nothing
    // leaves the port 0, so ok() is false.
    while (got < ssize_t(sizeof line) - 1) {
        const ssize_t n = ::read(out[0], line + got, sizeof line - 1 - std::size_t(got));
        if (n <= 0)
            break;
        got += n;
        if (line[got - 1] == '\n')
            break;
    }
    ::close(out[0]);
    m_port = static_cast<unsigned short>(std::atoi(line));
}

ResponderProcess::~ResponderProcess()
{
    if (m_stdin >= 0)
        ::close(m_stdin); // the responder ends when its input closes
    if (m_pid > 0) {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                return;
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace BenchSupport
