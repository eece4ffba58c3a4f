#pragma once

// An ICMP echo socket for the heartbeat: sends echo requests and reads the
// echo replies, without starting a program per ping.
//
// Stands for the ICMP echo that the Windows build gets from its "ping"
// program. Linux offers two kinds of socket for it: an ICMP datagram socket,
// which any user may open when the system allows it for the user's group
// (net.ipv4.ping_group_range), and a raw ICMP socket, which needs
// CAP_NET_RAW. open() takes the first one the system grants.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace PlatformSystem {

class IcmpEchoSocket {
public:
    enum class Kind { None, Datagram, Raw };

    struct Reply {
        std::uint32_t source = 0; // host byte order
        std::uint16_t sequence = 0;
        QByteArray payload;
    };

    IcmpEchoSocket();
    ~IcmpEchoSocket();
    IcmpEchoSocket(const IcmpEchoSocket&) = delete;
    IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

    // Opens a non-blocking socket: datagram when allowed, else raw when
    // allowed (and allowRaw), else none. Returns false, with the system's
    // reason in error, when neither could be opened.
    bool open(bool allowRaw, QString* error);
    void close();

    Kind kind() const { return m_kind; }
    int descriptor() const { return m_fd; }

    // Sends one echo request to address (host byte order) with the sequence
    // number and payload. False, with the system's reason, when the request
    // could not be sent (no route, no socket, ...).
    bool sendEcho(std::uint32_t address, std::uint16_t sequence, const QByteArray& payload, QString* error);

    // Reads every datagram that waits on the socket and returns the echo
    // replies that answer this socket's requests (for a raw socket: of this
    // socket's identifier). Anything else is skipped.
    std::vector<Reply> readReplies();

private:
    int m_fd = -1;
    Kind m_kind = Kind::None;
    std::uint16_t m_identifier = 0; // ours on a raw socket; the kernel's on a datagram one
};

} // namespace PlatformSystem
