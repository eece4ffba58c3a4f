#pragma once

// The peer of a benchmark in a process of its own: forked before the
// benchmark process has any thread, it writes one byte once it is ready and
// ends when the command pipe is closed.

#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace BenchSupport {

// Called by the peer once it serves: tells the parent it may start.
inline bool reportReady(int readyFd)
{
    const char ready = 'r';
    return ::write(readyFd, &ready, 1) == 1;
}

// Called by the benchmark: hands the peer one command byte on the pipe
// whose write end commandFd() gives.
inline void tellPeer(int commandFd, char command)
{
    if (::write(commandFd, &command, 1) != 1)
        std::fprintf(stderr, "the peer did not take the command\n");
}

class PeerProcess {
public:
    // Forks and runs run(readyFd, commandFd) in the child; false when the
    // peer could not be started or did not report ready.
    bool start(const std::function<int(int readyFd, int commandFd)>& run)
    {
        int ready[2], commands[2];
        if (::pipe(ready) != 0 || ::pipe(commands) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(commands[1]);
            ::_exit(run(ready[1], commands[0]));
        }
        ::close(ready[1]);
        ::close(commands[0]);
        m_commandFd = commands[1];
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!started) {
            std::fprintf(stderr, "the peer with the fake projectors did not start\n");
            stop();
        }
        return started;
    }

    // Where commands to the peer are written.
    int commandFd() const { return m_commandFd; }

    // Closes the command pipe and reaps the peer.
    void stop()
    {
        if (m_commandFd >= 0)
            ::close(m_commandFd);
        m_commandFd = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_commandFd = -1;
};

} // namespace BenchSupport
