#pragma once

// The heartbeat's ping: one ICMP echo to a projector, reported as replied or
// not replied within a bound.
//
// Stands for running the Windows "ping" program once per heartbeat
// ("ping -n 1 <address>"). Starting a program per ping costs far more than the
// ping itself, so on Linux the pinger sends the echo through an ICMP socket
// (IcmpEchoSocket) where the system grants one, and otherwise runs
// "ping -c 1 -W <seconds> -- <address>" through QProcess with an argument
// list, never a shell. Either way the outcome is the same: a reply within the
// bound is a success, anything else (no reply, a send error, a program that
// fails, cannot start or crashes) a failure.
//
// A pinger lives on one thread, which must run an event loop; pings do not
// block it and may be under way for many addresses at once. Only addresses in
// strict dotted IPv4 form (Ipv4Address.h) are pinged; any other text fails
// without reaching a socket or a program.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QProcess;
class QSocketNotifier;
class QTimer;

namespace PlatformSystem {

class IcmpEchoSocket;

class HeartbeatPinger : public QObject {
public:
    enum class Method {
        Automatic, // an ICMP socket where the system grants one, else the program
        Socket,    // an ICMP socket; the program when none is granted
        Program    // the ping program, one run per ping
    };
    using Done = std::function<void(bool replied)>;

    // The pinger of the calling thread, made on first use with method();
    // deleted when that thread finishes.
    static HeartbeatPinger* forCurrentThread();

    // The method of the pingers made from now on (Automatic unless set).
    static void setMethod(Method method);
    static Method method();

    explicit HeartbeatPinger(Method method = HeartbeatPinger::method(), QObject* parent = nullptr);
    ~HeartbeatPinger() override;

    // Socket or Program: what this pinger uses.
    Method activeMethod() const { return m_active; }
    // The program run per ping ("ping", found on PATH).
    static QString programName();

    // Pings address once and waits up to timeoutMs for the reply. done is
    // called exactly once, on this pinger's thread and never from inside
    // ping(), unless context has been destroyed by then (then never). Call on
    // the pinger's thread.
    void ping(const QString& address, int timeoutMs, QObject* context, Done done);

    // Pings still waiting for their outcome, and pings sent since construction.
    int pendingCount() const { return int(m_socketPings.size() + m_programPings.size()); }
    quint64 sentCount() const { return m_sent; }

private:
    struct Pending {
        std::uint32_t address = 0;
        qint64 deadline = 0; // ms on the monotonic clock
        QPointer<QObject> context;
        Done done;
    };

    void pingWithSocket(std::uint32_t address, int timeoutMs, Pending pending);
    void pingWithProgram(const QString& address, int timeoutMs, Pending pending);
    void readReplies();
    void expire();
    void armDeadline();
    void finishProgram(QProcess* process, bool replied);
    // Reports later, from the event loop.
    void reportLater(Pending pending, bool replied);
    static void report(Pending& pending, bool replied);

    Method m_active = Method::Program;
    std::unique_ptr<IcmpEchoSocket> m_socket;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_deadlineTimer = nullptr;
    QByteArray m_cookie; // in every request's payload; replies must carry it back
    std::uint16_t m_nextSequence = 0;
    quint64 m_sent = 0;
    std::map<std::uint16_t, Pending> m_socketPings;
    std::map<QProcess*, Pending> m_programPings;
};

} // namespace PlatformSystem
