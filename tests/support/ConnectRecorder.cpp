// A preloadable library (LD_PRELOAD) that records each IPv4 and IPv6 address
// a process and its children try to reach: every connect(), and every
// sendto()/sendmsg()/sendmmsg() that names a destination. Each is appended as one line
// to the file named by BELVANE_CONNECT_LOG:
//
//   <pid> loaded                           (once per process, at load)
//   <pid> <call> inet <a.b.c.d> <port>
//   <pid> <call> inet6 <h:h:h:h:h:h:h:h> <port>
//
// Other families (AF_UNIX for the X server and D-Bus) are not recorded. The
// call itself is left alone: the real function (dlsym RTLD_NEXT) runs with
// the same arguments and its result and errno come back untouched. Recording
// uses only open/write/close on a stack buffer with one O_APPEND write per
// line, so threads and processes writing at once never tear a line.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

char logPath[4096];

struct Line {
    char text[160];
    size_t length = 0;

    void add(const char* s)
    {
        while (*s && length < sizeof text - 1)
            text[length++] = *s++;
    }
    void addChar(char c)
    {
        if (length < sizeof text - 1)
            text[length++] = c;
    }
    void addDecimal(unsigned long value)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n)
            addChar(digits[--n]);
    }
    void addHex(unsigned value)
    {
        static const char hex[] = "0123456789abcdef";
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (value >> shift) & 0xF;
            if (nibble || started || shift == 0) {
                addChar(hex[nibble]);
                started = true;
            }
        }
    }
};

void append(const Line& line)
{
    if (!logPath[0])
        return;
    const int saved = errno;
    const int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, line.text, line.length);
        (void)ignored;
        close(fd);
    }
    errno = saved;
}

void record(const char* call, const struct sockaddr* address, socklen_t length)
{
    if (!address || length < static_cast<socklen_t>(sizeof(sa_family_t)))
        return;
    Line line;
    line.addDecimal(static_cast<unsigned long>(getpid()));
    line.addChar(' ');
    line.add(call);
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in in;
        memcpy(&in, address, sizeof in);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&in.sin_addr);
        line.add(" inet ");
        for (int i = 0; i < 4; ++i) {
            if (i)
                line.addChar('.');
            line.addDecimal(bytes[i]);
        }
        line.addChar(' ');
        line.addDecimal(ntohs(in.sin_port));
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 in6;
        memcpy(&in6, address, sizeof in6);
        const unsigned char* bytes = in6.sin6_addr.s6_addr;
        line.add(" inet6 ");
        for (int i = 0; i < 8; ++i) {
            if (i)
                line.addChar(':');
            line.addHex(static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]));
        }
        line.addChar(' ');
        line.addDecimal(ntohs(in6.sin6_port));
    } else {
        return;
    }
    line.addChar('\n');
    append(line);
}

template <typename Fn>
Fn real(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void start()
{
    const char* path = getenv("BELVANE_CONNECT_LOG");
    if (!path || strlen(path) >= sizeof logPath)
        return;
    memcpy(logPath, path, strlen(path) + 1);
    Line line;
    line.addDecimal(static_cast<unsigned long>(getpid()));
    line.add(" loaded\n");
    append(line);
}

} // namespace

extern "C" {

int connect(int fd, const struct sockaddr* address, socklen_t length)
{
    using Fn = int (*)(int, const struct sockaddr*, socklen_t);
    static Fn next = real<Fn>("connect");
    record("connect", address, length);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, address, length);
}

ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const struct sockaddr* address, socklen_t length)
{
    using Fn = ssize_t (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t);
    static Fn next = real<Fn>("sendto");
    record("sendto", address, length);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, buffer, size, flags, address, length);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    using Fn = ssize_t (*)(int, const struct msghdr*, int);
    static Fn next = real<Fn>("sendmsg");
    if (message)
        record("sendmsg", static_cast<const struct sockaddr*>(message->msg_name), message->msg_namelen);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, message, flags);
}

int sendmmsg(int fd, struct mmsghdr* messages, unsigned int count, int flags)
{
    using Fn = int (*)(int, struct mmsghdr*, unsigned int, int);
    static Fn next = real<Fn>("sendmmsg");
    for (unsigned int i = 0; messages && i < count; ++i)
        record("sendmmsg", static_cast<const struct sockaddr*>(messages[i].msg_hdr.msg_name),
               messages[i].msg_hdr.msg_namelen);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, messages, count, flags);
}

} // extern "C"
