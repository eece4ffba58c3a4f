/*
 * Sends ICMP echo requests and reads the echo replies on a non-blocking socket that open() picks,
 * a datagram socket first and a raw one as a fallback. The descriptor, the kind and, on a raw
 * socket, the identifier are set by open() and cleared by close(); sendEcho() and readReplies()
 * use them, so before a successful open() a send fails and a read returns nothing. sendEcho()
 * builds the 8-byte echo header with its checksum ahead of the payload. readReplies() drains
 * waiting datagrams up to a bound, strips the IP header a raw socket adds, and keeps only echo
 * replies.
 */
#include "platform/system/IcmpEchoSocket.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace PlatformSystem {

namespace {

constexpr std::uint8_t ECHO_REPLY = 0;
constexpr std::uint8_t ECHO_REQUEST = 8;
constexpr int ICMP_HEADER_BYTES = 8;
constexpr int MAX_DATAGRAM_BYTES = 2048;
constexpr int MAX_DATAGRAMS_PER_READ = 1024;

// The Internet checksum: big-endian 16-bit words are summed, an odd last byte counts as the high
// byte of a word, carries are folded back in and the sum is complemented. A bare request header 08
// 00 00 00 00 00 00 00 sums to 0x0800 and gives 0xF7FF.
std::uint16_t checksum(const unsigned char* data, int size)
{
    std::uint32_t sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += std::uint32_t(data[size - 1] << 8);
    // A loop, since one fold can carry again: 0x1FFFF folds to 0x10000, then to 0x0001.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

// Raw sockets of one process all see every echo reply; each gets an
// identifier of its own, starting from a random one so that other processes
// are unlikely to share it.
std::uint16_t nextRawIdentifier()
{
    // Atomic, so sockets opened on different threads at once still get distinct identifiers; the
    // low 16 bits wrap after 65536 opens.
    static std::atomic<std::uint32_t> next{QRandomGenerator::global()->generate()};
    return std::uint16_t(next.fetch_add(1) & 0xffff);
}

// The text reads as the step, a colon and the system's message for error.
QString systemError(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

IcmpEchoSocket::IcmpEchoSocket() = default;

IcmpEchoSocket::~IcmpEchoSocket()
{
    close();
}

bool IcmpEchoSocket::open(bool allowRaw, QString* error)
{
    // Closing first means a second open() does not leave the earlier descriptor open.
    close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        m_fd = fd;
        m_kind = Kind::Datagram;
        return true;
    }
    // Saved now, because the raw attempt below overwrites errno and both reasons may be reported.
    const int datagramError = errno;
    if (allowRaw) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            // Only echo replies are of interest; the kernel drops the rest.
            icmp_filter filter{};
            // A set bit in the ICMP filter drops that message type, so setting every bit except
            // bit 0 lets only echo replies through; readReplies() still checks the type.
            filter.data = ~(1u << ECHO_REPLY);
            ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
            m_fd = fd;
            m_kind = Kind::Raw;
            // A raw socket gets no identifier from the kernel, so one of its own is written into
            // each request and checked in each reply.
            m_identifier = nextRawIdentifier();
            return true;
        }
        if (error)
            *error = systemError("ICMP datagram socket", datagramError) + QStringLiteral("; ")
                     + systemError("raw ICMP socket", errno);
        return false;
    }
    if (error)
        *error = systemError("ICMP datagram socket", datagramError);
    return false;
}

void IcmpEchoSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_kind = Kind::None;
}

bool IcmpEchoSocket::sendEcho(std::uint32_t address, std::uint16_t sequence, const QByteArray& payload,
                              QString* error)
{
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("no ICMP socket");
        return false;
    }
    // The packet starts zero-filled, so the checksum field is zero while the checksum is computed
    // over it.
    QByteArray packet(ICMP_HEADER_BYTES + payload.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(packet.data());
    bytes[0] = ECHO_REQUEST;
    bytes[1] = 0;
    // A datagram socket fills in the identifier and the checksum itself.
    bytes[4] = std::uint8_t(m_identifier >> 8);
    bytes[5] = std::uint8_t(m_identifier & 0xff);
    bytes[6] = std::uint8_t(sequence >> 8);
    bytes[7] = std::uint8_t(sequence & 0xff);
    std::memcpy(bytes + ICMP_HEADER_BYTES, payload.constData(), size_t(payload.size()));
    const std::uint16_t sum = checksum(bytes, packet.size());
    bytes[2] = std::uint8_t(sum >> 8);
    bytes[3] = std::uint8_t(sum & 0xff);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(address);
    // Retried only when a signal interrupts the call; a write of fewer bytes than the packet is a
    // failure, as is any other error.
    for (;;) {
        const ssize_t sent = ::sendto(m_fd, bytes, size_t(packet.size()), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent == packet.size())
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        if (error)
            *error = sent < 0 ? systemError("sendto", errno) : QStringLiteral("short ICMP write");
        return false;
    }
}

std::vector<IcmpEchoSocket::Reply> IcmpEchoSocket::readReplies()
{
    std::vector<Reply> replies;
    if (m_fd < 0)
        return replies;
    unsigned char buffer[MAX_DATAGRAM_BYTES];
    // A raw socket sees the echo replies of every process; a bounded number
    // per call keeps a flood from holding the thread.
    for (int read = 0; read < MAX_DATAGRAMS_PER_READ; ++read) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: nothing more waits; any other error ends this read too
        }
        const unsigned char* icmp = buffer;
        ssize_t size = got;
        if (m_kind == Kind::Raw) {
            // A raw socket hands over the IP header too.
            if (size < 20)
                continue;
            // The low four bits of the first IPv4 byte give the header length in 32-bit words:
            // 0x45 means 5 * 4 = 20 bytes.
            const int headerBytes = (buffer[0] & 0x0f) * 4;
            if (headerBytes < 20 || size < headerBytes)
                continue;
            icmp += headerBytes;
            size -= headerBytes;
        }
        if (size < ICMP_HEADER_BYTES || icmp[0] != ECHO_REPLY || icmp[1] != 0)
            continue;
        const std::uint16_t identifier = std::uint16_t(icmp[4] << 8 | icmp[5]);
        // Only raw sockets need this check, since on a datagram socket the kernel delivers only
        // the replies to that socket's own requests.
        if (m_kind == Kind::Raw && identifier != m_identifier)
            continue;
        Reply reply;
        reply.source = ntohl(from.sin_addr.s_addr);
        reply.sequence = std::uint16_t(icmp[6] << 8 | icmp[7]);
        // The payload is everything after the 8-byte header, so the pinger can compare it with the
        // cookie it sent.
        reply.payload = QByteArray(reinterpret_cast<const char*>(icmp + ICMP_HEADER_BYTES),
                                   int(size - ICMP_HEADER_BYTES));
        replies.push_back(std::move(reply));
    }
    return replies;
}

} // namespace PlatformSystem
