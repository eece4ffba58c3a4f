#pragma once

// A projector that never answers a connection, as one behind a firewall that
// drops what it is sent: a listening socket whose accept queue is full (one
// connection nobody accepts fills a queue of none), so the kernel drops every
// further SYN. A connection attempt to it neither completes nor is refused;
// it waits until the client gives up. Needs no privileges and affects only
// its own address and port.

#include <QString>

namespace Belvane::Testing {

class SilentListener {
public:
    // Listens on address:port (a free port when 0); ok() tells whether it does.
    explicit SilentListener(const QString& address, unsigned short port = 0);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool ok() const { return m_filler >= 0; }
    unsigned short port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1; // the one connection that fills the accept queue
    unsigned short m_port = 0;
};

} // namespace Belvane::Testing
