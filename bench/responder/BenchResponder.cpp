// The peer of the command-path benchmarks: a minimal projector in a process
// of its own. It listens on the address given, prints its port on one line,
// and answers every NUL-ended request at once with
//     {"id":<the request's id>,"jsonrpc":"2.0","result":{"value":1}}\n\0
// reading nothing of the request but its id. A request whose method is
// "bench:notify" is answered the same way and then followed by "count" power
// notifications, "perWrite" of them in each write; with "nameBytes" instead,
// by "count" host-name notifications whose name is that many bytes long, one
// per write. It ends when its standard input closes (the benchmark that
// started it went away) or on SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

const char NOTIFICATION[] = "{\"jsonrpc\":\"2.0\",\"method\":\"control:notify\",\"params\":{\"code\":\"PWR\",\"value\":11}}\n";

// The digits after "key": in text, or fallback.
long numberAfter(const std::string& text, const char* key, long fallback)
{
    const std::string pattern = std::string("\"") + key + "\":";
    const std::size_t at = text.find(pattern);
    if (at == std::string::npos)
        return fallback;
    return std::strtol(text.c_str() + at + pattern.size(), nullptr, 10);
}

// After a failed send: true when it is worth trying again (interrupted, or
// the socket was full and now takes more), false on a real error.
bool mayRetry(int fd)
{
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN)
        return false;
    fd_set out;
    FD_ZERO(&out);
    FD_SET(fd, &out);
    ::select(fd + 1, nullptr, &out, nullptr, nullptr);
    return true;
}

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (mayRetry(fd))
                continue;
            return;
        }
        data += n;
        size -= std::size_t(n);
    }
}

// One notification per write: each goes out as a send of its own (a segment
// of its own on the wire), handed to the kernel 64 at a time so that the
// responder's own system calls do not set the pace.
void notifyOneByOne(int fd, long count)
{
    constexpr int BATCH = 64;
    iovec pieces[BATCH];
    mmsghdr messages[BATCH];
    for (int i = 0; i < BATCH; ++i) {
        pieces[i].iov_base = const_cast<char*>(NOTIFICATION);
        pieces[i].iov_len = sizeof NOTIFICATION; // with its NUL
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    while (count > 0) {
        const int n = int(count < BATCH ? count : BATCH);
        const int sent = ::sendmmsg(fd, messages, unsigned(n), 0);
        if (sent < 0) {
            if (mayRetry(fd))
                continue;
            return;
        }
        count -= sent;
    }
}

void notify(int fd, long count, long perWrite)
{
    if (perWrite <= 1) {
        notifyOneByOne(fd, count);
        return;
    }
    std::string batch;
    for (long i = 0; i < perWrite; ++i) {
        batch += NOTIFICATION;
        batch += '\0';
    }
    const std::size_t one = sizeof NOTIFICATION; // with its NUL
    while (count > 0) {
        const long n = count < perWrite ? count : perWrite;
        writeAll(fd, batch.data(), std::size_t(n) * one);
        count -= n;
    }
}

// count host-name notifications, each a name of nameBytes letters, one per
// write.
void notifyLongNames(int fd, long count, long nameBytes)
{
    std::string notification = "{\"jsonrpc\":\"2.0\",\"method\":\"control:notify\",\"params\":"
                               "{\"code\":\"NET+HOST\",\"value\":\"";
    notification.append(std::size_t(nameBytes), 'n');
    notification += "\"}}\n";
    notification += '\0';
    for (long i = 0; i < count; ++i)
        writeAll(fd, notification.data(), notification.size());
}

void answer(int fd, const std::string& request)
{
    const std::size_t at = request.find("\"id\":");
    std::string id = "0";
    if (at != std::string::npos) {
        std::size_t end = at + 5;
        while (end < request.size() && (request[end] == '-' || (request[end] >= '0' && request[end] <= '9')))
            ++end;
        id = request.substr(at + 5, end - at - 5);
    }
    const std::string response = "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":{\"value\":1}}\n";
    writeAll(fd, response.c_str(), response.size() + 1);
    if (request.find("\"method\":\"bench:notify\"") == std::string::npos)
        return;
    const long nameBytes = numberAfter(request, "nameBytes", 0);
    if (nameBytes > 0)
        notifyLongNames(fd, numberAfter(request, "count", 0), nameBytes);
    else
        notify(fd, numberAfter(request, "count", 0), numberAfter(request, "perWrite", 1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <IPv4 address>\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, argv[1], &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1024) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("%d\n", int(ntohs(address.sin_port)));
    std::fflush(stdout);

    const int poller = ::epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    event.data.fd = STDIN_FILENO;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, STDIN_FILENO, &event);

    std::unordered_map<int, std::string> partial;
    epoll_event ready[64];
    char buffer[65536];
    for (;;) {
        const int n = ::epoll_wait(poller, ready, 64, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == STDIN_FILENO) {
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                    return 0;
                continue;
            }
            if (fd == listener) {
                for (;;) {
                    const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                    if (client < 0)
                        break;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    event.data.fd = client;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, client, &event);
                    partial[client];
                }
                continue;
            }
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EAGAIN)
                    continue;
                ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                partial.erase(fd);
                continue;
            }
            std::string& pending = partial[fd];
            pending.append(buffer, std::size_t(got));
            std::size_t nul;
            while ((nul = pending.find('\0')) != std::string::npos) {
                const std::string request = pending.substr(0, nul);
                pending.erase(0, nul + 1);
                answer(fd, request);
            }
        }
    }
}
