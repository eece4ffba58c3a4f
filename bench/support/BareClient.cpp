/*
 * Opens one blocking TCP connection in the constructor, with m_fd left at -1 when socket or
 * connect fails, and closes it in the destructor. roundTrip sends a request in one send call, then
 * has readAnswer drop the buffer up to the next NUL, so bytes arriving after one answer stay
 * buffered for the next call.
 */
#include "bench/support/BareClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace BenchSupport {

BareClient::BareClient(const std::string& address, unsigned short port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

BareClient::~BareClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BareClient::send(const std::string& request) const
{
    // MSG_NOSIGNAL makes a closed peer give false here rather than a SIGPIPE, and a short write
    // also counts as failure.
    return ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
}

bool BareClient::readAnswer()
{
    for (;;) {
        const std::size_t nul = m_buffer.find('\0');
        if (nul != std::string::npos) {
            m_buffer.erase(0, nul + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, std::size_t(n));
    }
}

bool BareClient::roundTrip(const std::string& request)
{
    return send(request) && readAnswer();
}

} // namespace BenchSupport
