#pragma once

// Starts the benchmarks' peer, bench/responder/BenchResponder, in a process of
// its own on a loopback address and stops it again.

#include <string>

#include <sys/types.h>

namespace BenchSupport {

class ResponderProcess {
public:
    // Listens on address (127.0.0.N); check ok().
    explicit ResponderProcess(const std::string& address);
    ~ResponderProcess();
    ResponderProcess(const ResponderProcess&) = delete;
    ResponderProcess& operator=(const ResponderProcess&) = delete;

    bool ok() const { return m_port != 0; }
    const std::string& address() const { return m_address; }
    unsigned short port() const { return m_port; }

private:
    std::string m_address;
    unsigned short m_port = 0;
    pid_t m_pid = -1;
    int m_stdin = -1;
};

} // namespace BenchSupport
